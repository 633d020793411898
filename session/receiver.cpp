// Files handed over by later starts of the program.
#include "session/receiver.h"

#include "platform/channel.h"
#include "session/payload.h"

namespace session {

// The kinds of message later starts send (app/handoff.h).
constexpr qint32 kPathsMessage = 1;
constexpr qint32 kPlacedFilesMessage = 2;

bool takeHandedOverFiles(platform::ChannelServer *server, QList<files::FileAt> *files)
{
    bool gotMessage = false;
    platform::ChannelMessage message;
    while (server && server->take(&message)) {
        gotMessage = true;
        if (message.kind == kPathsMessage) {
            if (const auto named = payloadPaths(message.payload))
                for (const QString &path : *named)
                    files->append({path, 0, 0});
        } else if (message.kind == kPlacedFilesMessage) {
            if (const auto named = placedPayloadFiles(message.payload))
                *files += *named;
        }
    }
    return gotMessage;
}

} // namespace session
