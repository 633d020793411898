#pragma once
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace session {

// The file names in a hand-off message: lines split at CR LF, lone CR and lone
// LF; lines of only characters 0..32 are dropped, the others kept untrimmed.
// A payload that is not valid UTF-8 or holds a NUL is refused whole.
std::optional<QStringList> payloadPaths(const QByteArray &payload);

} // namespace session
