#include "tabs/displaybreaks.h"

#include <QString>

#include <algorithm>

namespace tabs {

static bool isBreakAfter(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\t': case u',': case u';': case u'.': case u':': case u'!': case u'?':
    case u')': case u']': case u'}': case u'>': case u'-': case u'/': case u'|': case u'&':
        return true;
    default:
        return false;
    }
}

bool mayBreakBefore(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return true;
    const QChar c = line[at];
    if (c.isLowSurrogate() && (at == 0 || line[at - 1].isHighSurrogate()))
        return false;
    return !c.isMark() && c != QChar(0x200D);
}

// A cut for a block starting at `start` with `room` characters left.
static qsizetype nextCut(QStringView line, qsizetype start, qsizetype room)
{
    const qsizetype limit = start + room;
    qsizetype cut = limit;
    for (qsizetype at = limit; at > start + room / 2; --at)
        if (isBreakAfter(line[at - 1]) && !line[at].isSpace()) {
            cut = at;
            break;
        }
    // The first block of a continued line may start at once; any other must
    // hold a character, or no cut would make progress.
    const qsizetype lowest = start == 0 && room <= 0 ? 0 : start + 1;
    qsizetype back = cut;
    while (back > lowest && !mayBreakBefore(line, back))
        --back;
    if (mayBreakBefore(line, back) && back >= lowest)
        return back;
    qsizetype ahead = cut;
    while (ahead < line.size() && !mayBreakBefore(line, ahead))
        ++ahead;
    return ahead;
}

QList<qsizetype> displayBreaks(QStringView line, qsizetype limit, qsizetype used)
{
    QList<qsizetype> breaks;
    qsizetype start = 0;
    qsizetype room = qMax<qsizetype>(0, limit - used);
    while (line.size() - start > room) {
        const qsizetype cut = nextCut(line, start, room);
        if (cut >= line.size())
            break;
        breaks.append(cut);
        start = cut;
        room = limit;
    }
    return breaks;
}

qsizetype textPosition(qsizetype documentPosition, const QList<qsizetype> &continuationStarts)
{
    const auto behind = std::upper_bound(continuationStarts.cbegin(), continuationStarts.cend(), documentPosition);
    return documentPosition - (behind - continuationStarts.cbegin());
}

// The break before the i-th start (from 0) lies at text position
// start - i - 1, and these rise with i: the breaks at or before the text
// position are found by halving.
qsizetype documentPosition(qsizetype textPosition, const QList<qsizetype> &continuationStarts)
{
    qsizetype low = 0;
    qsizetype high = continuationStarts.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (continuationStarts[middle] - middle - 1 <= textPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return textPosition + low;
}

} // namespace tabs
