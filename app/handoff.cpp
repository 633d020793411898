#include "app/handoff.h"

#include "platform/channel.h"

#include <QDir>
#include <cstdio>

namespace app {

QString fullPathOf(const QString &arg, const QString &cwd)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(cwd).absoluteFilePath(arg)));
}

QByteArray buildHandoffPayload(const QStringList &args, const QString &cwd)
{
    QByteArray payload;
    for (const QString &arg : args)
        payload += fullPathOf(arg, cwd).toUtf8() + "\r\n";
    return payload;
}

int handOffToRunningInstance(const QStringList &args)
{
    platform::ChannelClient client;
    if (!client.connectTo(kChannelId))
        return -1;
    QString error;
    if (client.send(kStringMessage, buildHandoffPayload(args, QDir::currentPath()), &error))
        return 0;
    std::fprintf(stderr, "quillet: could not hand the files to the running instance: %s\n", qPrintable(error));
    return 1;
}

} // namespace app
