/*
 * Decides where a saved window reappears and keeps the recent files list, working only on the
 * values passed in. fittedPlace relies on placeIsOnScreen to choose between centring the window
 * and fitting it to a screen.
 */
#include "app/windowstate.h"

#include "platform/asciicase.h"

namespace app {

bool placeIsOnScreen(const QRect &client, const QList<QRect> &screens)
{
    constexpr int kStrip = 30;
    constexpr int kReachable = 100;
    if (client.isEmpty())
        return false;
    const QRect strip(client.x(), client.y(), client.width(), qMin(kStrip, client.height()));
    const int wanted = qMin(kReachable, client.width());
    for (const QRect &screen : screens) {
        const QRect seen = strip.intersected(screen);
        // The strip must show in full height: an 800 wide client with 80 columns on screen fails,
        // as 100 are wanted.
        if (seen.width() >= wanted && seen.height() == strip.height())
            return true;
    }
    return false;
}

QRect fittedPlace(QRect client, const QList<QRect> &screens, const QRect &primary)
{
    if (client.isEmpty() || primary.isEmpty())
        return client;
    if (!placeIsOnScreen(client, screens)) {
        client.setSize(client.size().boundedTo(primary.size()));
        client.moveCenter(primary.center());
        return client;
    }
    QRect home = primary;
    qint64 most = -1;
    for (const QRect &screen : screens) {
        const QRect shared = client.intersected(screen);
        const qint64 area = qint64(shared.width()) * shared.height();
        // Screens that share nothing have area 0, which would beat the initial -1, so they are
        // excluded; a tie keeps the earlier screen.
        if (!shared.isEmpty() && area > most) {
            most = area;
            home = screen;
        }
    }
    if (client.width() <= home.width() && client.height() <= home.height())
        return client;
    // Shrinking comes first, so no move pushes the opposite edge out: 2000 wide at x 100 on a 1920
    // wide screen at 0 becomes 1920 at x 0.
    client.setSize(client.size().boundedTo(home.size()));
    if (client.right() > home.right())
        client.moveRight(home.right());
    if (client.bottom() > home.bottom())
        client.moveBottom(home.bottom());
    if (client.left() < home.left())
        client.moveLeft(home.left());
    if (client.top() < home.top())
        client.moveTop(home.top());
    return client;
}

QStringList withRecentFile(QStringList files, const QString &file, int max)
{
    files.removeIf([&](const QString &f) { return platform::samePath(f, file); });
    files.prepend(file);
    while (files.size() > max)
        files.removeLast();
    return files;
}

} // namespace app
