#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Saving into the existing file itself, for files that a replace by rename
// would change: another owner, several hard links, or a folder the user may
// not write.
namespace files {

struct FileStamp;

// Whether `target` (a file, links already resolved) has to be written in
// place. False for a file that does not exist yet, and always on Windows.
bool mustWriteInPlace(const QString &target);

// Overwrites `target` with `bytes`. A complete copy of the old content is
// first written into `asideFolder` and removed only after the new content is
// on disk; when the write fails the old content is put back. If even that
// fails, the copy stays and the error names it. `written`, when given, gets
// the file's stamp as this write left it, taken from the open file.
bool writeInPlace(const QString &target, const QByteArray &bytes, const QString &asideFolder, QString *error,
                  FileStamp *written = nullptr);

// Copies left in `asideFolder` by saves that were interrupted.
QStringList leftAsideCopies(const QString &asideFolder);

} // namespace files
