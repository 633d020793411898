#pragma once
#include <QString>

namespace platform {

// Why this process cannot write the file at `path`, in a few words ("you
// have no permission to change it"); empty when it can, or when there is no
// such file. Asks the system as the process is: root may write where others
// may not, but not on a read-only file system.
QString whyReadOnly(const QString &path);

} // namespace platform
