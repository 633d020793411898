// Files handed over by later starts of the program.
#include "app/frmmain.h"

#include "platform/channel.h"
#include "session/payload.h"

void TfrmMain::IPCTimerTick()
{
    bool gotMessage = false;
    platform::ChannelMessage message;
    while (FIPCServer && FIPCServer->take(&message)) {
        gotMessage = true;
        if (const auto paths = session::payloadPaths(message.payload))
            for (const QString &path : *paths)
                OpenFileOrPrompt(path);
    }
    if (!gotMessage)
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
