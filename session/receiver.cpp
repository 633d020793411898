// Files handed over by later starts of the program.
#include "app/frmmain.h"

#include "platform/channel.h"
#include "session/payload.h"

void TfrmMain::IPCTimerTick()
{
    // A box of the restore runs this timer: the files wait in the queue, so
    // they open after the restored tabs and the window is not shown (and
    // closed) half restored.
    if (FRestoring)
        return;
    bool gotMessage = false;
    platform::ChannelMessage message;
    while (FIPCServer && FIPCServer->take(&message)) {
        gotMessage = true;
        if (const auto paths = session::payloadPaths(message.payload))
            for (const QString &path : *paths)
                OpenFileOrPrompt(path);
    }
    if (!gotMessage || FSessionClosed) // closed while a large file loaded: it stays closed
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
