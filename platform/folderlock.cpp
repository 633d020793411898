/*
 * Takes a folder's lock without waiting and keeps it as an open resource: a lock file on Windows,
 * a flock() on the folder's descriptor elsewhere. m_file or m_fd stays set after tryLock() only
 * when the lock was taken, and the destructor lets go of it.
 */
#include "platform/folderlock.h"

#include <QFile>
#include <QLockFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

FolderLock::FolderLock() = default;

#ifdef Q_OS_WIN

FolderLock::~FolderLock() = default;

FolderLock::Result FolderLock::tryLock(const QString &folder)
{
    m_file = std::make_unique<QLockFile>(folder + QStringLiteral("/session.lock"));
    m_file->setStaleLockTime(0);
    if (m_file->tryLock(0))
        return Result::Locked;
    const bool held = m_file->error() == QLockFile::LockFailedError;
    m_file.reset();
    return held ? Result::HeldElsewhere : Result::Unavailable;
}

bool FolderLock::isLocked() const
{
    return m_file && m_file->isLocked();
}

#else

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The lock sits on the folder itself, so it needs no file of its own.
FolderLock::Result FolderLock::tryLock(const QString &folder)
{
    if (m_fd >= 0)
        return Result::Locked;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
    // the lock beyond this object's life.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Locked;
}

bool FolderLock::isLocked() const
{
    return m_fd >= 0;
}

#endif

} // namespace platform
