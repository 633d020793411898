#pragma once
#include <QList>

#include "files/fileat.h"

namespace platform { class ChannelServer; }

namespace session {

// Takes what later starts of the program have handed over since the last
// call: the files they name, in order, with the places to open them at, into
// *files. False when no message came; a message that names no file counts as
// one (it asks for the window), and so does one of a kind not known here.
bool takeHandedOverFiles(platform::ChannelServer *server, QList<files::FileAt> *files);

} // namespace session
