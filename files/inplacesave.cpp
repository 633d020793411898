#include "files/inplacesave.h"

#include "files/diskstate.h"
#include "files/fileread.h"
#include "files/safewrite.h"
#include "platform/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {

static const QString kCopySuffix = QStringLiteral(".before-save");

#ifdef Q_OS_UNIX

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Closes the descriptor on every path out.
struct Fd
{
    int fd;
    explicit Fd(int d) : fd(d) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool close()
    {
        const int d = fd;
        fd = -1;
        return ::close(d) == 0;
    }
};

bool writeAllAt(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file's name, shortened where needed so that the copy's name with its
// number and suffix still fits the file system's limit of 255 bytes.
QString copyName(QString name)
{
    while (QFile::encodeName(name).size() > 200) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

// Puts the old content aside as a file of its own, complete and on disk
// before the original is touched. Returns the copy's path, empty on failure.
QString keepCopy(const QString &target, const QByteArray &old, const QString &asideFolder, QString *error)
{
    const QString failed = QStringLiteral("Cannot keep a copy of the old content in \"%1\".").arg(shown(asideFolder));
    if (!platform::makeOwnerOnlyFolder(asideFolder)) {
        *error = failed;
        return {};
    }
    const QString base = QDir(asideFolder).filePath(copyName(QFileInfo(target).fileName()));
    QString copy = base + kCopySuffix;
    for (int attempt = 1; QFileInfo::exists(copy); ++attempt)
        copy = base + QStringLiteral(".%1").arg(attempt) + kCopySuffix;
    // Written whole under a name no start points out (and the store's tidying
    // removes), and only then given the copy's name: a copy cut short by a
    // crash is never offered as the previous content.
    const QString partial = QDir(asideFolder).filePath(u'.' + QFileInfo(copy).fileName() + QStringLiteral(".tmp"));
    QString why;
    if (!files::writeNewFile(partial, old, &why) || !files::renameFile(partial, copy, &why)
        || !files::flushFolder(asideFolder, &why)) {
        QString ignored;
        files::removeFile(partial, &ignored);
        files::removeFile(copy, &ignored);
        *error = failed + u' ' + why;
        return {};
    }
    return copy;
}

// Tidying after the save: a copy that stays is pointed out at the next start.
void dropCopy(const QString &copy)
{
    QString ignored;
    if (files::removeFile(copy, &ignored))
        files::flushFolder(QFileInfo(copy).absolutePath(), &ignored);
}

bool replaceContent(int fd, const QString &target, const QByteArray &bytes)
{
    return mayProceed(FileOperation::Write, target) && writeAllAt(fd, bytes)
           && ::ftruncate(fd, off_t(bytes.size())) == 0 && mayProceed(FileOperation::Sync, target) && ::fsync(fd) == 0;
}

// Closes the descriptor; a failed close can mean that written data never
// reached the disk.
bool closeWritten(Fd &fd, const QString &target)
{
    if (mayProceed(FileOperation::Close, target))
        return fd.close();
    const int err = errno;
    fd.close();
    errno = err;
    return false;
}

// Writes the old content back after a failed save: through the descriptor
// still open, or through a new one when closing it failed.
bool putBack(Fd &fd, const QString &target, const QByteArray &old)
{
    if (fd.fd < 0)
        fd.fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    return fd.fd >= 0 && replaceContent(fd.fd, target, old) && closeWritten(fd, target);
}

} // namespace

bool mustWriteInPlace(const QString &target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_nlink > 1 || st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        return true;
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0;
}

bool writeInPlace(const QString &target, const QByteArray &bytes, const QString &asideFolder, QString *error,
                  FileStamp *written)
{
    const QByteArray name = QFile::encodeName(target);
    Fd fd(::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd < 0) {
        *error = QStringLiteral("Cannot open file \"%1\". %2").arg(shown(target), systemError(errno));
        return false;
    }
    QByteArray old; // checked to be a regular file first: a device could give bytes without end
    if (!readOpenFile(fd.fd, shown(target), &old, error))
        return false;
    const QString copy = keepCopy(target, old, asideFolder, error);
    if (copy.isEmpty())
        return false;
    const bool ok = replaceContent(fd.fd, target, bytes);
    const FileStamp stamp = ok ? stampOfOpenFile(fd.fd) : FileStamp();
    if (ok && closeWritten(fd, target)) {
        if (written)
            *written = stamp;
        dropCopy(copy);
        return true;
    }
    const QString reason = systemError(errno);
    if (putBack(fd, target, old)) {
        dropCopy(copy);
        *error = QStringLiteral("Cannot write file \"%1\". %2").arg(shown(target), reason);
    } else {
        *error = QStringLiteral("Cannot write file \"%1\". %2\r\nIts previous content is kept in \"%3\".")
                     .arg(shown(target), reason, shown(copy));
    }
    return false;
}

#else

bool mustWriteInPlace(const QString &)
{
    return false; // a replace there keeps owner, links and attributes
}

bool writeInPlace(const QString &target, const QByteArray &, const QString &, QString *error, FileStamp *)
{
    *error = QStringLiteral("Cannot write file \"%1\" in place.").arg(QDir::toNativeSeparators(target));
    return false;
}

#endif

QStringList leftAsideCopies(const QString &asideFolder)
{
    QStringList copies;
    const QDir dir(asideFolder);
    for (const QString &name : dir.entryList({QStringLiteral("*") + kCopySuffix}, QDir::Files, QDir::Name))
        copies.append(QDir::toNativeSeparators(dir.filePath(name)));
    return copies;
}

} // namespace files
