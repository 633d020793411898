#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "files/fileat.h"

namespace app {

inline const QString kChannelId = QStringLiteral("quillet");
constexpr qint32 kStringMessage = 1;
// Files with the place to open them at: for each, its line, ":", its column,
// ":" and its full path in UTF-8, then CR LF; line and column count from 1,
// both 0 for a file without a place.
constexpr qint32 kPlacedFilesMessage = 2;
// How long a later start gives the running window to take its files.
constexpr int kHandOffMs = 4000;

// The argument made absolute against cwd, separators normalised and "." and
// ".." resolved.
QString fullPathOf(const QString &arg, const QString &cwd);

// Each argument's full path in UTF-8 followed by CR LF. A name with a line
// break is left out: split there, it would name other files.
QByteArray buildHandoffPayload(const QStringList &args, const QString &cwd);

// The payload of a kPlacedFilesMessage; names with a line break are left
// out as above.
QByteArray buildPlacedPayload(const QList<files::FileAt> &files, const QString &cwd);

// Decides under the start lock whether this start hands its arguments to the
// running instance of this user or becomes it. After a hand-off returns the
// exit code for this process (0 once the running instance took them all,
// 1 when a name could not be handed over, or the running window did not
// take them within kHandOffMs).
// Returns -1 when this process must open its window: as the running instance,
// or, when the channel cannot be trusted, on its own after saying so on stderr.
// Files without a place go as a kStringMessage, which every window takes.
int handOffOrBecomeInstance(const QList<files::FileAt> &files);

} // namespace app
