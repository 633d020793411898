#pragma once
#include <QString>

namespace platform {

// The per-user folder for local application data plus "Quillet/", always with
// a trailing separator. It is not created here.
QString appDataFolder();

// Creates the folder (and missing parents) with owner-only access, because
// it holds text the user has not saved anywhere else.
bool makeOwnerOnlyFolder(const QString &path);

// Whether the folder and everything in it belong to this user with nothing
// that other users may change; what they may only read is closed to them
// here. A folder that is not there passes (it is made owner-only). When
// not, `reason` says why.
bool claimOwnFolder(const QString &folder, QString *reason);

// Whether files can be made in the folder (made first when missing): a file
// is created there and removed again. When not, `reason` says why.
bool canWriteIn(const QString &folder, QString *reason);

} // namespace platform
