#pragma once
#include <QStringView>

namespace view {

// Qt lays out a wrapped run without break opportunities in time that grows
// with the square of its length (a 2 MB minified line takes minutes). Text
// with such a run is wrapped at any character instead.
constexpr qsizetype kLongRun = 5000;

// Whether some line of `text` ('\n' between lines) holds `limit` or more
// characters between two places where Qt's line breaker may break it. Only
// lines of at least `limit` characters are looked at closely, so ordinary
// text costs one scan for line breaks.
bool hasLongUnbrokenRun(QStringView text, qsizetype limit = kLongRun);

} // namespace view
