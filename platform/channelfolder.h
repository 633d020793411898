#pragma once
#include <QString>

class QLockFile;

// Where this user's instance channel lives, and the lock that lets only one
// start at a time decide whether it becomes the running instance.
namespace platform {

// The folder for the channel endpoint and the start lock. On Unix: the runtime
// folder when it is set and private to this user; otherwise <temp>/quillet-<uid>,
// created with mode 0700. Returns an empty string, with the reason in *why,
// when that folder exists but is not a plain folder of this user closed to
// everyone else: then the channel must not be used at all.
QString channelFolder(QString *why = nullptr);

#ifndef Q_OS_WIN
// Whether `path` is a folder owned by this user that no one else can enter.
// With followLink false, a symbolic link is refused.
bool isPrivateFolder(const QString &path, bool followLink);
#endif

// Takes `lock`, waiting up to timeoutMs for another start that holds it. A
// lock left by a process that has ended is taken over.
bool takeStartLock(QLockFile &lock, int timeoutMs, QString *why);

} // namespace platform
