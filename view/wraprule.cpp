#include "view/wraprule.h"

#include <QTextBoundaryFinder>

namespace view {

// Qt's layout also breaks after any white space, even where the line
// breaker would not (after "( ", or at a no-break space).
static bool hasLongRunBetweenSpaces(QStringView piece, qsizetype limit)
{
    qsizetype run = 0;
    for (QChar c : piece) {
        if (c.isSpace())
            run = 0;
        else if (++run >= limit)
            return true;
    }
    return false;
}

// The line break opportunities of one paragraph, found by the rules Qt's
// text layout uses (a hyphen, for one, is no opportunity before a digit or
// another hyphen).
static bool paragraphHasLongRun(QStringView paragraph, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph.data(), paragraph.size());
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        if (at - last >= limit && hasLongRunBetweenSpaces(paragraph.sliced(last, at - last), limit))
            return true;
        last = at;
    }
    return false;
}

bool hasLongUnbrokenRun(QStringView text, qsizetype limit)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start >= limit && paragraphHasLongRun(text.sliced(start, end - start), limit))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace view
