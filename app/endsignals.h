#pragma once
#include <functional>

// Calls `onEnd` once, on the UI thread, when the desktop session ends or (on
// Unix) SIGTERM, SIGINT or SIGHUP arrives.
void installEndHandlers(std::function<void()> onEnd);
