#pragma once
#include <QList>
#include <QRect>
#include <QStringList>

// What the main window keeps of itself between runs, as plain rules.
namespace app {

// Whether a window whose client area is `client` can be reached on one of
// the screens (their available areas): the strip along its top, where the
// title bar is grabbed, shows on one of them for a good part of its width.
bool placeIsOnScreen(const QRect &client, const QList<QRect> &screens);

// Where a window kept at `client` comes back: there, when it can be reached
// and fits; larger than the screen it is mostly on, made to fit that screen
// and moved onto it; on no screen, centred on `primary` at a size that fits.
QRect placeOnScreens(const QRect &client, const QList<QRect> &screens, const QRect &primary);

// The list with `file` in front and no other copy of it, at most `max` long.
QStringList withRecentFile(QStringList files, const QString &file, int max);

} // namespace app
