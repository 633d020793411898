#pragma once
#include <functional>

// Calls `onEnd` once, on the UI thread, when the desktop session ends or (on
// Unix) SIGTERM, SIGINT or SIGHUP arrives; again at the next of these when
// it returned false (the program did not end).
void installEndHandlers(std::function<bool()> onEnd);
