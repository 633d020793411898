#include "files/safewrite.h"

#include "files/filewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <QSaveFile>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {

namespace {

std::atomic<FaultKind> g_faultKind{FaultKind::None};
std::atomic<int> g_faultAt{0};
std::atomic<int> g_operations{0};

// Counts one file operation; false (with errno set) when it must not happen.
bool mayProceed()
{
    const int n = ++g_operations;
    const FaultKind kind = g_faultKind;
    if (kind == FaultKind::StopAfter && n > g_faultAt) {
        errno = EIO;
        return false;
    }
    if (kind == FaultKind::FailAt && n == g_faultAt) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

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

void injectFault(FaultKind kind, int k)
{
    g_faultKind = kind;
    g_faultAt = k;
    g_operations = 0;
}

int fileOperationCount()
{
    return g_operations;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    return replaceFileContent(path, bytes, FileAccess::Shared, error);
}

#ifndef Q_OS_WIN

namespace {

QString reason(int code)
{
    return qt_error_string(code);
}

// Makes a rename or a new name in the folder survive a power loss.
void syncFolder(const QString &folder)
{
    if (!mayProceed())
        return;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // some file systems cannot flush a folder; the data itself is flushed
    ::close(fd);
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
        if (!m_name.isEmpty() && mayProceed())
            ::unlink(m_name.constData());
    }

    // Under the name itself, replacing a leftover of that name.
    bool createAtTarget(mode_t mode)
    {
        if (!mayProceed())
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
            if (!mayProceed())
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
            if (!mayProceed())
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

    bool syncAndClose()
    {
        if (!mayProceed() || ::fsync(m_fd) != 0)
            return false;
        const bool allowed = mayProceed();
        const int fd = m_fd;
        m_fd = -1;
        if (!allowed) {
            ::close(fd);
            errno = EIO;
            return false;
        }
        return ::close(fd) == 0;
    }

    bool moveIntoPlace()
    {
        if (!mayProceed() || ::rename(m_name.constData(), QFile::encodeName(m_target).constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

    void keep() { m_name.clear(); }

    int fd() const { return m_fd; }

private:
    QString m_target;
    QByteArray m_name;
    int m_fd = -1;
};

} // namespace

bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess access, QString *error)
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
    }
    if (!temp.writeAll(bytes) || !temp.syncAndClose() || !temp.moveIntoPlace()) {
        *error = describe("Cannot write file", path, reason(errno));
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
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

void flushFolder(const QString &folder)
{
    syncFolder(folder);
}

bool renameFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed() || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = describe("Cannot rename file", from, reason(errno));
        return false;
    }
    return true;
}

bool linkFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed() || ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = describe("Cannot link file", from, reason(errno));
        return false;
    }
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    if (!mayProceed() || (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)) {
        *error = describe("Cannot remove file", path, reason(errno));
        return false;
    }
    return true;
}

#else // Windows: QSaveFile flushes and replaces through the system's own calls.

bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess, QString *error)
{
    QSaveFile file(resolveLinks(path));
    if (!mayProceed() || !file.open(QIODevice::WriteOnly)) {
        *error = describe("Cannot create file", path, file.errorString());
        return false;
    }
    bool ok = mayProceed() && file.write(bytes) == bytes.size() && file.flush();
    ok = ok && mayProceed() && mayProceed() && mayProceed() && file.commit();
    if (!ok) {
        *error = describe("Cannot write file", path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!mayProceed() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = describe("Cannot create file", path, file.errorString());
        return false;
    }
    const bool ok = mayProceed() && file.write(bytes) == bytes.size() && file.flush() && mayProceed()
                    && FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
    file.close();
    if (!ok || !mayProceed() || file.error() != QFile::NoError) {
        *error = describe("Cannot write file", path, file.errorString());
        file.remove();
        return false;
    }
    return true;
}

void flushFolder(const QString &)
{
    mayProceed(); // renames are written through already
}

bool renameFile(const QString &from, const QString &to, QString *error)
{
    if (!mayProceed()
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
    if (!mayProceed()
        || !CreateHardLinkW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                            reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()), nullptr)) {
        *error = describe("Cannot link file", from, qt_error_string(int(GetLastError())));
        return false;
    }
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    if (!mayProceed() || (!QFile::remove(path) && QFileInfo::exists(path))) {
        *error = describe("Cannot remove file", path, QStringLiteral("Access is denied."));
        return false;
    }
    return true;
}

#endif

} // namespace files
