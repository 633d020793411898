#include "app/handoff.h"

#include "platform/channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <cstdio>

namespace app {

QString fullPathOf(const QString &arg, const QString &cwd)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(cwd).absoluteFilePath(arg)));
}

// A hand-off's names end at line breaks.
static bool canHandOver(const QString &arg)
{
    return !arg.contains(u'\n') && !arg.contains(u'\r');
}

QByteArray buildHandoffPayload(const QStringList &args, const QString &cwd)
{
    QByteArray payload;
    for (const QString &arg : args)
        if (canHandOver(arg))
            payload += fullPathOf(arg, cwd).toUtf8() + "\r\n";
    return payload;
}

QByteArray buildPlacedPayload(const QList<files::FileAt> &files, const QString &cwd)
{
    QByteArray payload;
    for (const files::FileAt &file : files)
        if (canHandOver(file.path))
            payload += QByteArray::number(file.line) + ':' + QByteArray::number(file.column) + ':'
                       + fullPathOf(file.path, cwd).toUtf8() + "\r\n";
    return payload;
}

// Names the files the running instance could not be given; 1 if any.
static int reportNotHandedOver(const QList<files::FileAt> &files)
{
    int code = 0;
    for (const files::FileAt &file : files)
        if (!canHandOver(file.path)) {
            std::fprintf(stderr, "quillet: cannot hand \"%s\" to the running instance: its name holds a line break\n",
                         qPrintable(file.path));
            code = 1;
        }
    return code;
}

int handOffOrBecomeInstance(const QList<files::FileAt> &files)
{
    QStringList names;
    bool placed = false;
    for (const files::FileAt &file : files) {
        names.append(file.path);
        placed = placed || file.line > 0;
    }
    const qint32 kind = placed ? kPlacedFilesMessage : kStringMessage;
    const QByteArray payload = placed ? buildPlacedPayload(files, QDir::currentPath())
                                      : buildHandoffPayload(names, QDir::currentPath());
    QString why;
    // One deadline for the whole hand-off, so a running window that does not
    // answer (stopped, or stuck) keeps this start waiting only so long.
    const QDeadlineTimer handOff(kHandOffMs);
    // An instance that ends between the connection and its answer is gone
    // and took nothing: the next round finds its successor or becomes it.
    for (int round = 0; round < 3 && !handOff.hasExpired(); ++round) {
        platform::ChannelClient client;
        switch (platform::claimChannel(kChannelId, &client, &why)) {
        case platform::StartRole::Serve:
            return -1;
        case platform::StartRole::Alone:
            std::fprintf(stderr, "quillet: %s; this window runs on its own and later starts cannot reach it\n",
                         qPrintable(why));
            return -1;
        case platform::StartRole::HandOff:
            if (client.send(kind, payload, &why, int(qMax<qint64>(1, handOff.remainingTime()))))
                return reportNotHandedOver(files);
            if (!client.receiverLeft()) {
                // Its frame is dropped if the window wakes up later: sending
                // it again could only open the files twice.
                std::fprintf(stderr, "quillet: the running window does not answer; the files were not handed over\n");
                return 1;
            }
            break;
        }
    }
    std::fprintf(stderr, "quillet: could not hand the files to the running instance: %s\n", qPrintable(why));
    return 1;
}

} // namespace app
