#pragma once
#include <QStringView>

namespace view {

// Qt lays out a wrapped run without break opportunities in time that grows
// with the square of its length (a 2 MB minified line takes minutes). Text
// with such a run is wrapped at any character instead.
constexpr qsizetype kLongRun = 5000;

inline bool hasLongUnbrokenRun(QStringView text, qsizetype limit = kLongRun)
{
    qsizetype run = 0;
    for (QChar c : text) {
        if (c.isSpace() || c == u'-') {
            run = 0;
        } else if (++run >= limit) {
            return true;
        }
    }
    return false;
}

} // namespace view
