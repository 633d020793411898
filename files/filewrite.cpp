/*
 * Checks that a path names a file and reads one whole, reporting failure as false plus a message
 * with the path.
 */
#include "files/filewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace files {

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool readWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    const QString shown = QDir::toNativeSeparators(path);
    // Tested before opening, so a folder gets its own reason, not the system's error text.
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("Cannot open file \"%1\". It is a folder, not a file.").arg(shown);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\". %2").arg(shown, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    // readAll() cannot report failure itself: an empty result may be an empty file or an error,
    // and `bytes` may hold only part.
    if (file.error() != QFile::NoError) {
        *error = QStringLiteral("Cannot read file \"%1\". %2").arg(shown, file.errorString());
        return false;
    }
    return true;
}

} // namespace files
