/*
 * Turns the system's answer on write access into a short phrase for the user, without opening or
 * changing the file.
 */
#include "platform/writable.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

QString whyReadOnly(const QString &path)
{
    if (path.isEmpty())
        return QString();
#ifdef Q_OS_UNIX
    // AT_EACCESS asks with the effective user and group, as a real write would; plain access()
    // would use the real ones.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
        return QString();
    switch (errno) {
    case EACCES:
    case EPERM:
        return QStringLiteral("you have no permission to change it");
    case EROFS:
        return QStringLiteral("its file system is read-only");
    case ETXTBSY:
        return QStringLiteral("it is a program that is running");
    default:
        return QString(); // gone, or unknown: a save says what is wrong
    }
#else
    const QFileInfo file(path);
    return file.exists() && !file.isWritable() ? QStringLiteral("it is marked read-only") : QString();
#endif
}

} // namespace platform
