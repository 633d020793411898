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

// Where a window kept at `client` comes back: there, when it is on one of
// the screens and fits on it; made no larger than the screen it is mostly on
// and moved onto it, when it is larger; centred on `primary`, no larger than
// it, when it is on none of them.
QRect fittedPlace(QRect client, const QList<QRect> &screens, const QRect &primary);

// The list with `file` in front and no other copy of it, at most `max` long.
QStringList withRecentFile(QStringList files, const QString &file, int max);

} // namespace app
