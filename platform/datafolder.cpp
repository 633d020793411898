/*
 * Gives the path of the application's data folder, makes folders that only their owner can enter,
 * and tests whether a folder may be used. appDataFolder() only builds a path; canWriteIn() makes
 * the folder through makeOwnerOnlyFolder() before it probes, while claimOwnFolder() lets a missing
 * folder pass and so can run first. On failure both tests write through `reason` without a null
 * check, so it must point to a string.
 */
#include "platform/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

QString appDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return QDir::toNativeSeparators(base + QStringLiteral("/Quillet/"));
}

bool makeOwnerOnlyFolder(const QString &path)
{
#ifndef Q_OS_WIN
    // Each level is made owner-only by mkdir itself: made open and narrowed
    // afterwards (a umask of 000), it could be entered or replaced meanwhile.
    const QString absolute = QDir(path).absolutePath();
    QStringList missing;
    // Walks up to the nearest ancestor that exists, prepending so that parents are made before
    // children: with only /a there, /a/b/c gives /a/b, then /a/b/c. The root is its own path(),
    // which ends the walk.
    for (QString level = absolute; !QFileInfo::exists(level) && level != QFileInfo(level).path();
         level = QFileInfo(level).path())
        missing.prepend(level);
    // EEXIST is accepted because another process may make a level meanwhile; it may also stand for
    // a file, hence the isDir() test at the end.
    for (const QString &level : std::as_const(missing))
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return QFileInfo(absolute).isDir();
#else
    QDir dir(path);
    if (dir.exists())
        return true;
    const QString absolute = dir.absolutePath();
    const QString parent = QFileInfo(absolute).path();
    if (!QDir().mkpath(parent))
        return false;
    if (!QDir().mkdir(absolute))
        return QDir(absolute).exists();
    QFile::setPermissions(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
#endif
}

bool claimOwnFolder(const QString &folder, QString *reason)
{
#ifndef Q_OS_WIN
    const QString path = QDir::cleanPath(folder);
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true; // nothing there, or what canWriteIn() tells of
    // Checks one entry (links not followed); narrows what others may read.
    auto claim = [reason](const QString &name, const struct stat &st) {
        const QString shown = QDir::toNativeSeparators(name);
        if (st.st_uid != ::geteuid()) {
            *reason = QStringLiteral("%1 belongs to another user.").arg(shown);
            return false;
        }
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 022)) {
            *reason = QStringLiteral("%1 can be changed by other users.").arg(shown);
            return false;
        }
        // Write bits were refused above, so only read and execute bits are left to drop: 0644
        // becomes 0600 and 0755 becomes 0700.
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 077))
            ::chmod(QFile::encodeName(name).constData(), st.st_mode & 07700);
        return true;
    };
    if (!claim(path, st))
        return false;
    const QDir dir(path);
    // Subfolders are checked themselves but not entered. System adds broken links and special
    // files to the list.
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = dir.filePath(entry);
        struct stat each{};
        if (::lstat(QFile::encodeName(name).constData(), &each) == 0 && !claim(name, each))
            return false;
    }
    return true;
#else
    Q_UNUSED(folder);
    Q_UNUSED(reason);
    return true;
#endif
}

bool canWriteIn(const QString &folder, QString *reason)
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.exists() && !info.isDir()) {
        *reason = QStringLiteral("\"%1\" is a file, not a folder.").arg(shown);
        return false;
    }
#ifndef Q_OS_WIN
    // Cleared so that the message cannot show an error left by an earlier call; if it is still 0
    // after a failure, ENOTDIR stands in.
    errno = 0;
    if (!makeOwnerOnlyFolder(folder)) {
        *reason = QStringLiteral("\"%1\" cannot be made: %2.").arg(shown, QString::fromLocal8Bit(std::strerror(errno ? errno : ENOTDIR)));
        return false;
    }
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".probe-XXXXXX")));
    // mkstemp() writes the real name over the X's, so it needs a writable buffer, which then names
    // the file to unlink.
    QByteArray name = probe;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *reason = QStringLiteral("\"%1\": %2.").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(fd);
    ::unlink(name.constData());
    return true;
#else
    if (!makeOwnerOnlyFolder(folder)) {
        *reason = QStringLiteral("\"%1\" cannot be made.").arg(shown);
        return false;
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".probe-XXXXXX")));
    if (!probe.open()) {
        *reason = QStringLiteral("\"%1\": %2").arg(shown, probe.errorString());
        return false;
    }
    return true;
#endif
}

} // namespace platform
