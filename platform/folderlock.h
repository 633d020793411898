#pragma once
#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// An exclusive hold on a folder for the life of this object, released by the
// system when the process ends in any way, a crash or kill -9 included.
class FolderLock
{
public:
    FolderLock();
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class Result { Locked, HeldElsewhere, Unavailable };
    // Unavailable: the folder cannot be opened (missing, or not a folder).
    Result tryLock(const QString &folder);
    bool isLocked() const;

private:
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_file;
#else
    int m_fd = -1;
#endif
};

} // namespace platform
