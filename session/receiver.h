#pragma once
#include <QStringList>

namespace platform { class ChannelServer; }

namespace session {

// Takes what later starts of the program have handed over since the last
// call: the files they name, in order, into *paths. False when no message
// came; a message that names no file counts as one (it asks for the window).
bool takeHandedOverFiles(platform::ChannelServer *server, QStringList *paths);

} // namespace session
