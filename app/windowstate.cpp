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
        if (seen.width() >= wanted && seen.height() == strip.height())
            return true;
    }
    return false;
}

QRect placeOnScreens(const QRect &client, const QList<QRect> &screens, const QRect &primary)
{
    QRect place = client;
    if (!placeIsOnScreen(client, screens)) {
        place.setSize(place.size().boundedTo(primary.size()));
        place.moveCenter(primary.center());
        return place;
    }
    QRect screen;
    qint64 most = -1;
    for (const QRect &each : screens) {
        const QRect seen = client.intersected(each);
        const qint64 area = qint64(seen.width()) * seen.height();
        if (area > most) {
            most = area;
            screen = each;
        }
    }
    if (place.width() <= screen.width() && place.height() <= screen.height())
        return place;
    place.setSize(place.size().boundedTo(screen.size()));
    place.moveLeft(qBound(screen.left(), place.left(), screen.right() - place.width() + 1));
    place.moveTop(qBound(screen.top(), place.top(), screen.bottom() - place.height() + 1));
    return place;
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
