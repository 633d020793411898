#include "platform/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace platform {

QString appDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return QDir::toNativeSeparators(base + QStringLiteral("/Quillet/"));
}

bool makeOwnerOnlyFolder(const QString &path)
{
    QDir dir(path);
    if (dir.exists())
        return true;
    const QString absolute = dir.absolutePath();
    const QString parent = QFileInfo(absolute).path();
    if (!QDir().mkpath(parent))
        return false;
    if (!QDir().mkdir(absolute))
        return QDir(absolute).exists();
    QFile::setPermissions(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace platform
