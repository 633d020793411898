#include "platform/channelfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef Q_OS_WIN
bool isPrivateFolder(const QString &path, bool followLink)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if ((followLink ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0
        && (st.st_mode & 0700) == 0700;
}

QString channelFolder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, true))
        return QDir::cleanPath(runtime);
    QString folder = QDir::tempPath() + QStringLiteral("/quillet-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    // chmod makes the mode independent of the umask; a folder that was there
    // already is only checked, never changed.
    if (::mkdir(native.constData(), 0700) == 0)
        ::chmod(native.constData(), 0700);
    else if (errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!isPrivateFolder(folder, false)) {
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user closed to others").arg(folder);
        return QString();
    }
    return folder;
}
#else
QString channelFolder(QString *)
{
    return QDir::tempPath(); // a folder of the user's own profile
}
#endif

bool takeStartLock(QLockFile &lock, int timeoutMs, QString *why)
{
    // Only a holder that has ended is replaced, however long a live one takes.
    lock.setStaleLockTime(0);
    QDeadlineTimer deadline(timeoutMs);
    // QLockFile's own waiting doubles its pause from 100 ms; starts that
    // queue behind one another are served sooner by polling briefly.
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) {
            if (why)
                *why = QStringLiteral("cannot create %1").arg(lock.fileName());
            return false;
        }
        if (deadline.hasExpired()) {
            if (why)
                *why = QStringLiteral("another start has held %1 for too long").arg(lock.fileName());
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

} // namespace platform
