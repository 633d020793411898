#include "files/safewrite.h"

#include "files/diskstate.h"
#include "files/fileread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

#ifdef Q_OS_WIN
#include <QSaveFile>
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace files {

namespace {

QString resolveLinks(const QString &path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops) {
        QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        info.setFile(target);
    }
    return info.filePath();
}

QString describe(const char *what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(what), QDir::toNativeSeparators(path), reason);
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, FileStamp *written)
{
    return replaceFileContent(path, bytes, FileAccess::Shared, error, written);
}

#ifndef Q_OS_WIN

namespace {

QString reason(int code)
{
    return qt_error_string(code);
}

// Makes a rename or a new name in the folder survive a power loss. A folder
// that cannot be opened (one the user may write but not list) or that the
// file system cannot flush counts as flushed.
bool syncFolder(const QString &folder, const QString &forFile)
{
    if (!mayProceed(FileOperation::FlushFolder, forFile))
        return false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    const int err = errno;
    ::close(fd);
    errno = err;
    return flushed;
}

// A file being written that is removed again unless it is kept. The
// strategies below share it, so another one (writing in place) can share the
// counting and the error texts too.
class PendingFile
{
public:
    explicit PendingFile(const QString &target) : m_target(target) {}
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd); // only after a failure: the data no longer matters
        if (!m_name.isEmpty() && mayProceed(FileOperation::Remove, m_target))
            ::unlink(m_name.constData());
    }

    // Under the name itself, replacing a leftover of that name.
    bool createAtTarget(mode_t mode)
    {
        if (!mayProceed(FileOperation::Create, m_target))
            return false;
        const QByteArray name = QFile::encodeName(m_target);
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (m_fd < 0)
            return false;
        m_name = name;
        return ::fchmod(m_fd, mode) == 0;
    }

    // Under a fresh temporary name beside the target.
    bool create(mode_t mode)
    {
        const QFileInfo info(m_target);
        const QByteArray stem = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName());
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = stem + '.' + QByteArray::number(quint32(random()), 36) + ".tmp";
            if (!mayProceed(FileOperation::Create, m_target))
                return false;
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (!mayProceed(FileOperation::Write, m_target))
                return false;
            const size_t chunk = size_t(qMin<qsizetype>(bytes.size() - done, qsizetype(1) << 30));
            const ssize_t n = ::write(m_fd, bytes.constData() + done, chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            done += n;
        }
        return true;
    }

    // A failed close can mean that written data never reached the disk.
    bool syncAndClose()
    {
        if (!mayProceed(FileOperation::Sync, m_target) || ::fsync(m_fd) != 0)
            return false;
        const int fd = std::exchange(m_fd, -1);
        if (!mayProceed(FileOperation::Close, m_target)) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        return ::close(fd) == 0;
    }

    // Puts the written file in the target's place, for good only once the
    // folder is flushed. Where the file system can swap two names, the old
    // content stays under the temporary name until then, so a failed flush
    // can still put it back; a file that did not exist is removed again.
    bool moveIntoPlace(bool targetExists)
    {
        if (!mayProceed(FileOperation::Rename, m_target))
            return false;
        const QByteArray target = QFile::encodeName(m_target);
#ifdef RENAME_EXCHANGE
        if (targetExists && ::renameat2(AT_FDCWD, m_name.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0)
            return settle(Placed::Swapped);
        if (targetExists && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;
#endif
        if (::rename(m_name.constData(), target.constData()) != 0)
            return false;
        m_name.clear();
        return settle(targetExists ? Placed::Replaced : Placed::New);
    }

    void keep() { m_name.clear(); }

    int fd() const { return m_fd; }

private:
    enum class Placed { Swapped, New, Replaced };

    bool settle(Placed placed)
    {
        if (syncFolder(QFileInfo(m_target).absolutePath(), m_target)) {
            if (placed == Placed::Swapped) // tidying only: the new content is in place for good
                ::unlink(m_name.constData());
            m_name.clear();
            return true;
        }
        const int err = errno;
        const QByteArray target = QFile::encodeName(m_target);
#ifdef RENAME_EXCHANGE
        if (placed == Placed::Swapped && mayProceed(FileOperation::Rename, m_target))
            ::renameat2(AT_FDCWD, m_name.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
#endif
        if (placed == Placed::New && mayProceed(FileOperation::Remove, m_target))
            ::unlink(target.constData());
        // Replaced: the old content is gone; the failure is still reported.
        errno = err;
        return false;
    }

    QString m_target;
    QByteArray m_name;
    int m_fd = -1;
};

// Temporary files of an earlier write of `target` that a crash left beside
// it (".NAME.<random>.tmp", this user's, regular files) are removed.
void removeLeftovers(const QString &target)
{
    const QFileInfo info(target);
    const QDir dir = info.absoluteDir();
    const QString stem = u'.' + info.fileName() + u'.';
    const QRegularExpression ours(u'^' + QRegularExpression::escape(stem) + QStringLiteral("[0-9a-z]{1,7}\\.tmp$"));
    for (const QString &name : dir.entryList({stem + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st{};
        if (ours.match(name).hasMatch() && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid() && mayProceed(FileOperation::Remove, target))
            ::unlink(path.constData());
    }
}

// Gives the new file the extended attributes of the old one, its access
// control list among them. Best effort: an attribute the file system or the
// user's rights refuse (security.*, trusted.*) stays behind.
void copyAttributes(const QString &from, int to)
{
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(from);
    QByteArray names(1024, Qt::Uninitialized);
    ssize_t size;
    while ((size = ::listxattr(name.constData(), names.data(), size_t(names.size()))) < 0 && errno == ERANGE) {
        const ssize_t needed = ::listxattr(name.constData(), nullptr, 0);
        if (needed <= 0)
            return;
        names.resize(needed);
    }
    if (size <= 0)
        return;
    names.truncate(size);
    QByteArray value;
    for (const QByteArray &attribute : names.split('\0')) {
        if (attribute.isEmpty())
            continue;
        const ssize_t length = ::getxattr(name.constData(), attribute.constData(), nullptr, 0);
        if (length < 0)
            continue;
        value.resize(length);
        const ssize_t got = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        if (got >= 0)
            ::fsetxattr(to, attribute.constData(), value.constData(), size_t(got), 0);
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

} // namespace

bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess access, QString *error,
                        FileStamp *written)
{
    const QString target = resolveLinks(path);
    struct stat old{};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        *error = describe("Cannot write file", path, QStringLiteral("It is a folder, not a file."));
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        // A replace would put a regular file where the pipe, socket or
        // device was (as root even in /dev).
        *error = notRegular(QStringLiteral("write"), QDir::toNativeSeparators(path), old.st_mode);
        return false;
    }
    removeLeftovers(target);
    PendingFile temp(target);
    if (!temp.create(0600)) {
        *error = describe("Cannot create file", path, reason(errno));
        return false;
    }
    if (access == FileAccess::Shared) {
        mode_t mode = 0666;
        if (exists) {
            mode = old.st_mode & 07777;
            [[maybe_unused]] int ignored = ::fchown(temp.fd(), old.st_uid, old.st_gid); // root keeps the owner
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
        ::fchmod(temp.fd(), mode);
        if (exists)
            copyAttributes(target, temp.fd());
    }
    if (!temp.writeAll(bytes)) {
        *error = describe("Cannot write file", path, reason(errno));
        return false;
    }
    const FileStamp stamp = stampOfOpenFile(temp.fd());
    if (!temp.syncAndClose() || !temp.moveIntoPlace(exists)) {
        *error = describe("Cannot write file", path, reason(errno));
        return false;
    }
    if (written)
        *written = stamp;
    return true;
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    PendingFile file(path);
    if (!file.createAtTarget(0600)) {
        *error = describe("Cannot create file", path, reason(errno));
        return false;
    }
    if (!file.writeAll(bytes) || !file.syncAndClose()) {
        *error = describe("Cannot write file", path, reason(errno));
        return false;
    }
    file.keep();
    return true;
}

bool flushFolder(const QString &folder, QString *error)
{
    if (syncFolder(folder, folder))
        return true;
    *error = describe("Cannot flush folder", folder, reason(errno));
    return false;
}

bool renameFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed(FileOperation::Rename, to)
        || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = describe("Cannot rename file", from, reason(errno));
        return false;
    }
    return true;
}

bool linkFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed(FileOperation::Link, to)
        || ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = describe("Cannot link file", from, reason(errno));
        return false;
    }
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    if (!mayProceed(FileOperation::Remove, path)
        || (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)) {
        *error = describe("Cannot remove file", path, reason(errno));
        return false;
    }
    return true;
}

#else // Windows: QSaveFile flushes and replaces through the system's own calls.

bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess, QString *error, FileStamp *written)
{
    QSaveFile file(resolveLinks(path));
    if (!mayProceed(FileOperation::Create, path) || !file.open(QIODevice::WriteOnly)) {
        *error = describe("Cannot create file", path, file.errorString());
        return false;
    }
    bool ok = mayProceed(FileOperation::Write, path) && file.write(bytes) == bytes.size() && file.flush();
    ok = ok && mayProceed(FileOperation::Sync, path) && mayProceed(FileOperation::Close, path)
         && mayProceed(FileOperation::Rename, path) && file.commit();
    if (!ok) {
        *error = describe("Cannot write file", path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (written)
        *written = {}; // the caller stamps the file as it finds it
    return true;
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!mayProceed(FileOperation::Create, path) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = describe("Cannot create file", path, file.errorString());
        return false;
    }
    const bool ok = mayProceed(FileOperation::Write, path) && file.write(bytes) == bytes.size() && file.flush()
                    && mayProceed(FileOperation::Sync, path) && FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
    file.close();
    if (!ok || !mayProceed(FileOperation::Close, path) || file.error() != QFile::NoError) {
        *error = describe("Cannot write file", path, file.errorString());
        file.remove();
        return false;
    }
    return true;
}

bool flushFolder(const QString &folder, QString *error)
{
    // Renames are written through already.
    if (mayProceed(FileOperation::FlushFolder, folder))
        return true;
    *error = describe("Cannot flush folder", folder, QStringLiteral("The device is not ready."));
    return false;
}

bool renameFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed(FileOperation::Rename, to)
        || !MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = describe("Cannot rename file", from, qt_error_string(int(GetLastError())));
        return false;
    }
    return true;
}

bool linkFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed(FileOperation::Link, to)
        || !CreateHardLinkW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                            reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()), nullptr)) {
        *error = describe("Cannot link file", from, qt_error_string(int(GetLastError())));
        return false;
    }
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    if (!mayProceed(FileOperation::Remove, path) || (!QFile::remove(path) && QFileInfo::exists(path))) {
        *error = describe("Cannot remove file", path, QStringLiteral("Access is denied."));
        return false;
    }
    return true;
}

#endif

} // namespace files
