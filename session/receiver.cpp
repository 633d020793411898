// Files handed over by later starts of the program.
#include "session/receiver.h"

#include "platform/channel.h"
#include "session/payload.h"

namespace session {

bool takeHandedOverFiles(platform::ChannelServer *server, QStringList *paths)
{
    bool gotMessage = false;
    platform::ChannelMessage message;
    while (server && server->take(&message)) {
        gotMessage = true;
        if (const auto named = payloadPaths(message.payload))
            *paths += *named;
    }
    return gotMessage;
}

} // namespace session
