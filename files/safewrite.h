#pragma once
#include <QByteArray>
#include <QString>

// The writer behind every write of a document or of the session store, and
// the seam through which tests inject faults into it.
namespace files {

// New files made by a write get these permission bits (an existing file
// keeps its own, except that OwnerOnly always ends owner-only).
enum class FileAccess { Shared, OwnerOnly };

// Replaces the file with the complete new bytes, flushed to the disk, or
// reports failure and leaves the old file untouched. A symbolic link is
// written through to its target and stays a link. The error names `path`.
bool replaceFileContent(const QString &path, const QByteArray &bytes, FileAccess access, QString *error);

// Writes a file under a name nothing refers to yet (a leftover of that name
// is replaced): created owner-only, written and flushed, or removed again on
// failure. Its name in the folder is durable only after flushFolder().
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

// Makes new names and renames in the folder survive a power loss.
void flushFolder(const QString &folder);

// Renames within one folder, replacing `to`; durable after flushFolder().
bool renameFile(const QString &from, const QString &to, QString *error);

// Gives a file a second name in the same folder (a hard link; `to` must not
// exist); durable after flushFolder().
bool linkFile(const QString &from, const QString &to, QString *error);

// Removes a file; a missing file counts as removed.
bool removeFile(const QString &path, QString *error);

// Fault injection for tests. Every file operation of the functions above
// (open/create, write, flush, close, rename, remove) is counted. StopAfter
// lets the first k operations happen and makes every later one fail without
// touching the disk, as if the process had died there; FailAt makes only
// the k-th operation fail (no space left), the rest go on as usual.
enum class FaultKind { None, StopAfter, FailAt };
void injectFault(FaultKind kind, int k);
int fileOperationCount();

} // namespace files
