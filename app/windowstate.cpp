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

QStringList withRecentFile(QStringList files, const QString &file, int max)
{
    files.removeIf([&](const QString &f) { return platform::samePath(f, file); });
    files.prepend(file);
    while (files.size() > max)
        files.removeLast();
    return files;
}

} // namespace app
