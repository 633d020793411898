#include "files/fileread.h"

#include <QDir>

#include <cstdlib>
#include <limits>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {

#ifndef Q_OS_WIN
// What a path is when it is no regular file, for the error text.
QString notRegular(const QString &action, const QString &shown, quint32 mode)
{
    const char *kind = S_ISFIFO(mode)                    ? "a named pipe"
                       : S_ISSOCK(mode)                  ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                         : "a special file";
    return QStringLiteral("Cannot %1 file \"%2\". It is not a regular file but %3.")
        .arg(action, shown, QLatin1String(kind));
}
#endif

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool nameNotValidUtf8(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

// What a document may hold. The edit counts characters in 32-bit positions
// and keeps every text put into a document (an edit, a Replace All) until it
// tidies up, so a file gets at most half of that range: a file of just under
// 2 GiB crashed Qt's layout. A line takes a block of about 430 bytes in the
// edit, so a file of short lines runs out of memory long before that.
constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;
constexpr qint64 kBlockMemory = 512;

// An eighth of the computer's memory, for the text and for the blocks.
static qint64 documentMemory()
{
    qint64 memory = qint64(16) << 30;
#ifndef Q_OS_WIN
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        memory = qint64(pages) * pageSize;
#endif
    return memory / 8;
}

qint64 maxDocumentBytes()
{
    return qMin(kMaxDocumentBytes, documentMemory());
}

qint64 maxDocumentBlocks()
{
    return documentMemory() / kBlockMemory;
}

static qint64 lineBreaks(QByteArrayView bytes)
{
    qint64 breaks = 0;
    const char *data = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        breaks += data[i] == '\n' || (data[i] == '\r' && (i + 1 == bytes.size() || data[i + 1] != '\n'));
    return breaks;
}

qint64 documentBlocks(QByteArrayView bytes)
{
    // A line longer than a screen is held in blocks of up to 4096
    // characters, cut near that length.
    return lineBreaks(bytes) + 1 + bytes.size() / 2048;
}

qint64 documentLines(QByteArrayView bytes)
{
    const bool lastLineEnded = bytes.isEmpty() || bytes.back() == '\n' || bytes.back() == '\r';
    return lineBreaks(bytes) + (lastLineEnded ? 0 : 1);
}

bool roomForDocument(QByteArrayView bytes)
{
    const qint64 size = 2 * qint64(bytes.size()) + documentBlocks(bytes) * kBlockMemory;
    if (quint64(size) > std::numeric_limits<size_t>::max())
        return false;
    void *room = std::malloc(size_t(size)); // asked for, never touched
    std::free(room);
    return room != nullptr;
}

bool fitsDocument(QByteArrayView bytes, const QString &shown, QString *error)
{
    const qint64 blocks = documentBlocks(bytes);
    if (blocks <= maxDocumentBlocks())
        return true;
    *error = QStringLiteral("Cannot open file \"%1\". It is too large to open (about %2 lines; this computer can open up to %3).")
                 .arg(shown)
                 .arg(documentLines(bytes))
                 .arg(maxDocumentBlocks());
    return false;
}

QString notEnoughMemory(const QString &path)
{
    return QStringLiteral("Cannot open file \"%1\". There is not enough memory to open it.")
        .arg(QDir::toNativeSeparators(path));
}

static QString tooLarge(const QString &shown, qint64 size)
{
    const qint64 mb = qint64(1024) * 1024;
    return QStringLiteral("Cannot open file \"%1\". It is too large to open (%2 MB; this computer can open up to %3 MB).")
        .arg(shown)
        .arg((size + mb - 1) / mb)
        .arg(maxDocumentBytes() / mb);
}

static QString folder(const QString &shown)
{
    return QStringLiteral("Cannot open file \"%1\". It is a folder, not a file.").arg(shown);
}

#ifdef Q_OS_WIN

// Opens a file to be read whole: what is no regular file, or too large,
// is refused before a byte is read.
static bool openToRead(const QString &path, QFile *file, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = folder(shown);
        return false;
    }
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(shown);
        return false;
    }
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\". %2").arg(shown, file->errorString());
        return false;
    }
    if (file->size() > maxDocumentBytes()) {
        *error = tooLarge(shown, file->size());
        return false;
    }
    return true;
}

bool mayReadFile(const QString &path, QString *error)
{
    QFile file;
    return openToRead(path, &file, error);
}

// Read in one go here.
bool readWholeFile(const QString &path, QByteArray *bytes, QString *error, const std::function<bool()> &)
{
    QFile file;
    if (!openToRead(path, &file, error))
        return false;
    *bytes = file.readAll();
    if (file.error() != QFile::NoError) {
        *error = QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

#else

namespace {
struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};
} // namespace

// Opens without waiting (a named pipe without a writer would block) and
// looks at what was opened before reading a byte of it, in case the path
// changed since it was looked at: a pipe, socket or device could block
// forever or never end. -1 with the error when it may not be read.
static int openToRead(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // Opening alone can have effects: a pipe's waiting writer goes on, a
    // tape rewinds. What is no regular file is refused unopened.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        *error = notRegular(QStringLiteral("open"), shown, st.st_mode);
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        *error = QStringLiteral("Cannot open file \"%1\". %2").arg(shown, QString::fromLocal8Bit(strerror(err)));
        return -1;
    }
    return fd;
}

bool readWholeFile(const QString &path, QByteArray *bytes, QString *error, const std::function<bool()> &goOn)
{
    const int fd = openToRead(path, error);
    if (fd < 0)
        return false;
    const Descriptor guard{fd};
    return readOpenFile(fd, QDir::toNativeSeparators(path), bytes, error, goOn);
}

// What readOpenFile refuses before reading.
static bool mayReadOpenFile(int fd, const QString &shown, QString *error)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? folder(shown) : notRegular(QStringLiteral("open"), shown, st.st_mode);
        return false;
    }
    if (st.st_size > maxDocumentBytes()) {
        *error = tooLarge(shown, st.st_size);
        return false;
    }
    return true;
}

bool mayReadFile(const QString &path, QString *error)
{
    const int fd = openToRead(path, error);
    if (fd < 0)
        return false;
    const Descriptor guard{fd};
    return mayReadOpenFile(fd, QDir::toNativeSeparators(path), error);
}

bool readOpenFile(int fd, const QString &shown, QByteArray *bytes, QString *error, const std::function<bool()> &goOn)
{
    if (!mayReadOpenFile(fd, shown, error))
        return false;
    struct stat st;
    ::fstat(fd, &st);
    const qint64 limit = maxDocumentBytes();
    // The size is a hint only: the file may grow while it is read, and some
    // system files tell 0.
    QByteArray data(qMax<qint64>(st.st_size, 4096) + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > limit) {
                *error = tooLarge(shown, got);
                return false;
            }
            data.resize(qMin(qMax<qint64>(got * 2, 4096), limit + 1));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(qMin(data.size() - got, kReadStep)));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QStringLiteral("Cannot read file \"%1\". %2").arg(shown, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        got += n;
#ifdef QUILLET_TEST_SEAMS
        if (readStepSeam)
            readStepSeam(shown);
#endif
        if (goOn && got < data.size() && !goOn())
            return false;
    }
    if (got > limit) {
        *error = tooLarge(shown, got);
        return false;
    }
    data.truncate(got);
    *bytes = std::move(data);
    return true;
}

#endif

} // namespace files
