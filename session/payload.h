#pragma once
#include <QByteArray>
#include <QStringList>
#include <optional>

#include "files/fileat.h"

namespace session {

// The file names in a hand-off message: lines split at CR LF, lone CR and lone
// LF; lines of only characters 0..32 are dropped, the others kept untrimmed.
// A payload that is not valid UTF-8 or holds a NUL is refused whole.
std::optional<QStringList> payloadPaths(const QByteArray &payload);

// The files of a message that gives each its place: lines as above, each
// "LINE:COLUMN:PATH" with decimal numbers (0 for no place). Refused whole
// like the above, and when a line has another form.
std::optional<QList<files::FileAt>> placedPayloadFiles(const QByteArray &payload);

} // namespace session
