#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace app {

inline const QString kChannelId = QStringLiteral("quillet");
constexpr qint32 kStringMessage = 1;

// The argument made absolute against cwd, separators normalised and "." and
// ".." resolved.
QString fullPathOf(const QString &arg, const QString &cwd);

// Each argument's full path in UTF-8 followed by CR LF.
QByteArray buildHandoffPayload(const QStringList &args, const QString &cwd);

// When another instance runs, hands it the arguments and returns the exit code
// for this process (0 after the running instance took them). Returns -1 when
// no instance runs: this start is the first.
int handOffToRunningInstance(const QStringList &args);

} // namespace app
