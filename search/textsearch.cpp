/*
 * Finds and replaces plain text by UTF-16 code unit. Each search goes through a check that refuses
 * matches cutting a surrogate pair, so stepping, replacing and testing a position agree on what an
 * occurrence is. Case is ignored by folding both text and needle beforehand: replaceAllText() does
 * so itself, the other functions expect it done.
 */
#include "search/textsearch.h"

#include "platform/asciicase.h"

namespace search {

void foldAsciiInPlace(QString &text)
{
    // One unit is replaced by one unit, so offsets found in the folded text also hold in the
    // original.
    for (QChar &c : text)
        c = platform::foldAsciiChar(c);
}

namespace {

// A match must not take half of a surrogate pair: a needle that begins or
// ends with an unpaired surrogate (a byte escape, say) does not match inside
// a character beyond U+FFFF.
bool splitsPair(QStringView hay, qsizetype at, qsizetype length)
{
    auto cutBefore = [hay](qsizetype i) {
        return i > 0 && i < hay.size() && hay[i].isLowSurrogate() && hay[i - 1].isHighSurrogate();
    };
    // Both edges count. In the units a, D83D, DE00, needle DE00 at 2 fails at its start, and
    // needle a, D83D at 0 fails at its end.
    return cutBefore(at) || cutBefore(at + length);
}

qsizetype indexFrom(QStringView hay, QStringView needle, qsizetype from)
{
    qsizetype at = hay.indexOf(needle, from);
    while (at >= 0 && splitsPair(hay, at, needle.size()))
        at = hay.indexOf(needle, at + 1);
    return at;
}

qsizetype lastIndexFrom(QStringView hay, QStringView needle, qsizetype from)
{
    qsizetype at = hay.lastIndexOf(needle, from);
    while (at >= 0 && splitsPair(hay, at, needle.size()))
        at = at > 0 ? hay.lastIndexOf(needle, at - 1) : -1;
    return at;
}

} // namespace

int LastPosBefore(QStringView needle, QStringView hay, int beforePos)
{
    // An occurrence at position p < beforePos starts at offset <= beforePos - 2.
    const qsizetype from = qMin<qsizetype>(qsizetype(beforePos) - 2, hay.size() - needle.size());
    // `from` is also negative when the needle is longer than the text.
    if (needle.isEmpty() || from < 0)
        return 0;
    return int(lastIndexFrom(hay, needle, from)) + 1;
}

int findPrepared(QStringView hay, QStringView needle, int startPos, bool forward)
{
    if (needle.isEmpty())
        return 0;
    if (forward) {
        if (startPos >= 0 && startPos <= hay.size()) {
            const qsizetype at = indexFrom(hay, needle, startPos);
            if (at >= 0)
                return int(at) + 1;
        }
        return int(indexFrom(hay, needle, 0)) + 1;
    }
    // The offset becomes a 1-based position: startPos 3 gives beforePos 4, so the match begins at
    // offset 2 or earlier.
    const int r = LastPosBefore(needle, hay, startPos + 1);
    return r ? r : LastPosBefore(needle, hay, int(hay.size()) + 1);
}

qsizetype occurrenceFrom(QStringView hay, QStringView needle, qsizetype from, bool backward)
{
    if (needle.isEmpty())
        return -1;
    if (backward) {
        const qsizetype last = qMin(from - 1, hay.size() - needle.size());
        return last < 0 ? -1 : lastIndexFrom(hay, needle, last);
    }
    return from > hay.size() ? -1 : indexFrom(hay, needle, qMax<qsizetype>(0, from));
}

bool occursAt(QStringView hay, QStringView needle, qsizetype at)
{
    // The length test must come first, as sliced() requires a range inside the text.
    return !needle.isEmpty() && at >= 0 && at <= hay.size() - needle.size()
           && hay.sliced(at, needle.size()) == needle && !splitsPair(hay, at, needle.size());
}

ReplaceResult replaceAllText(const QString &hay, const QString &find, const QString &replacement, bool matchCase)
{
    ReplaceResult result;
    // Here the text stays empty, whereas a find text that does not occur returns `hay`; the count
    // is 0 in both cases.
    if (find.isEmpty())
        return result;
    const QString folded = matchCase ? QString() : platform::foldAscii(hay);
    const QStringView searched = matchCase ? QStringView(hay) : QStringView(folded);
    const QString needle = matchCase ? find : platform::foldAscii(find);
    qsizetype from = 0;
    qsizetype at = indexFrom(searched, needle, from);
    if (at < 0) {
        result.text = hay;
        return result;
    }
    result.text.reserve(hay.size());
    while (at >= 0) {
        // Copied from `hay`, not the folded text, to keep its case: "Foo BAR foo" with "foo"
        // replaced by "x" gives "x BAR x", count 2.
        result.text.append(QStringView(hay).mid(from, at - from));
        result.text.append(replacement);
        ++result.count;
        // Matches do not overlap: "aa" in "aaa" is replaced once, and the last "a" is appended
        // after the loop.
        from = at + needle.size();
        at = indexFrom(searched, needle, from);
    }
    result.text.append(QStringView(hay).mid(from));
    return result;
}

} // namespace search
