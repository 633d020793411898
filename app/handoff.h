#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace app {

inline const QString kChannelId = QStringLiteral("quillet");
constexpr qint32 kStringMessage = 1;
// How long a later start gives the running window to take its files.
constexpr int kHandOffMs = 4000;

// The argument made absolute against cwd, separators normalised and "." and
// ".." resolved.
QString fullPathOf(const QString &arg, const QString &cwd);

// Each argument's full path in UTF-8 followed by CR LF. A name with a line
// break is left out: split there, it would name other files.
QByteArray buildHandoffPayload(const QStringList &args, const QString &cwd);

// Decides under the start lock whether this start hands its arguments to the
// running instance of this user or becomes it. After a hand-off returns the
// exit code for this process (0 once the running instance took them all,
// 1 when a name could not be handed over, or the running window did not
// take them within kHandOffMs).
// Returns -1 when this process must open its window: as the running instance,
// or, when the channel cannot be trusted, on its own after saying so on stderr.
int handOffOrBecomeInstance(const QStringList &args);

} // namespace app
