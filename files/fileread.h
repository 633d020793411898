#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace files {

#ifndef Q_OS_WIN
// The error for a path that is no regular file: "Cannot <action> file ...
// It is not a regular file but a named pipe." (a socket, a device).
QString notRegular(const QString &action, const QString &shown, quint32 mode);

// Reads an open file from where it stands to its end, after making sure it
// is a regular file this program can hold; errors name `shown`.
bool readOpenFile(int fd, const QString &shown, QByteArray *bytes, QString *error,
                  const std::function<bool()> &goOn = {});
#endif

// A file (not a folder) exists at path; a symbolic link counts by its target.
bool fileExists(const QString &path);

// A name that came from bytes that are not valid UTF-8: Qt gives such a name
// with U+FFFD in place of the bytes, and it names no file. It can be neither
// opened nor created under the name the user meant.
bool nameNotValidUtf8(const QString &path);
inline const QString kNameNotValidUtf8 = QStringLiteral("The file name is not valid UTF-8.");

// The largest file a document may be read from (its UTF-16 text is never
// longer than its bytes), and the most blocks (lines, and pieces of long
// lines) a document may have: what the edit can hold, with room to spare.
qint64 maxDocumentBytes();
qint64 maxDocumentBlocks();
// How many blocks a document made of these bytes may have at most.
qint64 documentBlocks(QByteArrayView bytes);
// The lines of the bytes as a user counts them: a last line without a
// break counts, an empty one after the last break does not.
qint64 documentLines(QByteArrayView bytes);
// Whether the memory left holds the document these bytes make, its text and
// its blocks: asked of the allocator before any of it goes into an edit,
// since under a limit on the process's memory (ulimit -v) the edit would
// run out half way, which Qt's document does not survive.
bool roomForDocument(QByteArrayView bytes);
// Whether a document made of these bytes fits the edit; if not, the error
// names `shown`.
bool fitsDocument(QByteArrayView bytes, const QString &shown, QString *error);

// Reads a whole regular file; on failure returns false and a description.
// Never waits on or reads from a named pipe, socket or device, and refuses a
// file too large to hold as a document. A large file is read kReadStep
// bytes at a time; `goOn` is asked after each step, and false stops the
// read (false returned, no error).
// The error of a file whose text does not fit into the memory left.
QString notEnoughMemory(const QString &path);

// What readWholeFile would refuse before reading a byte: the same errors.
bool mayReadFile(const QString &path, QString *error);
constexpr qint64 kReadStep = qint64(4) << 20;
bool readWholeFile(const QString &path, QByteArray *bytes, QString *error,
                   const std::function<bool()> &goOn = {});

#ifdef QUILLET_TEST_SEAMS
// Runs after each step of a read of a whole file, with the file's name as
// errors show it: lets tests change the file while it is being read. Built
// only with the tests.
inline std::function<void(const QString &shown)> readStepSeam;
#endif

} // namespace files
