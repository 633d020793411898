#pragma once
#include <QByteArray>
#include <QString>

// The writer behind every write of a document or of the session store, and
// the seam through which the tests, in their builds, inject faults into it.
namespace files {

struct FileStamp;

// New files made by a write get these permission bits (an existing file
// keeps its own, except that OwnerOnly always ends owner-only).
enum class FileAccess { Shared, OwnerOnly };

// Replaces the file with the complete new bytes, flushed to the disk, or
// reports failure and leaves the old file untouched. A symbolic link is
// written through to its target and stays a link. The error names `path`.
// `written`, when given, gets the stamp of the file written, taken before it
// took the file's place (unknown where that cannot be asked), so that
// whatever writes there afterwards differs from it.
bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess access, QString *error,
                        FileStamp *written = nullptr);

// Replaces the file's content as a whole: the bytes go to a temporary file
// that takes the file's place only when everything was written, so a failed
// write leaves the old file as it was. A symbolic link is written through to
// its target and stays a link; an existing file keeps its permissions.
// On failure returns false and a description that names the file.
// `written` as for replaceFileContent().
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, FileStamp *written = nullptr);

// Writes a file under a name nothing refers to yet (a leftover of that name
// is replaced): created owner-only, written and flushed, or removed again on
// failure. Its name in the folder is durable only after flushFolder().
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

// Makes new names and renames in the folder survive a power loss. A folder
// this file system cannot flush counts as flushed; a failed flush does not.
bool flushFolder(const QString &folder, QString *error);

// Renames within one folder, replacing `to`; durable after flushFolder().
bool renameFile(const QString &from, const QString &to, QString *error);

// Gives a file a second name in the same folder (a hard link; `to` must not
// exist); durable after flushFolder().
bool linkFile(const QString &from, const QString &to, QString *error);

// Removes a file; a missing file counts as removed.
bool removeFile(const QString &path, QString *error);

// The operations of the functions above and of the in-place save, as the
// fault seam sees them.
enum class FileOperation { Create, Write, Sync, Close, Rename, Link, Remove, FlushFolder };

#ifdef QUILLET_TEST_SEAMS
// The fault seam, built only with the tests, which set it. It is asked before
// each operation, with the file the operation serves (a folder flush names the
// file whose name it makes durable, or the folder); false makes the operation
// fail, with the errno it set, without touching the disk.
inline bool (*fileOperationHook)(FileOperation operation, const QString &file) = nullptr;

inline bool mayProceed(FileOperation operation, const QString &file)
{
    return !fileOperationHook || fileOperationHook(operation, file);
}
#else
// Without the tests every operation proceeds; a macro, so that nothing of the
// seam is left in the executable, whatever the optimisation.
#define mayProceed(operation, file) (static_cast<void>(file), true)
#endif

} // namespace files
