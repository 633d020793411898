#include "search/textsearch.h"

#include "platform/asciicase.h"

namespace search {

void foldAsciiInPlace(QString &text)
{
    for (QChar &c : text)
        c = platform::foldAsciiChar(c);
}

int LastPosBefore(QStringView needle, QStringView hay, int beforePos)
{
    // An occurrence at position p < beforePos starts at offset <= beforePos - 2.
    const qsizetype from = qMin<qsizetype>(qsizetype(beforePos) - 2, hay.size() - needle.size());
    if (needle.isEmpty() || from < 0)
        return 0;
    return int(hay.lastIndexOf(needle, from)) + 1;
}

int findPrepared(QStringView hay, QStringView needle, int startPos, bool forward)
{
    if (needle.isEmpty())
        return 0;
    if (forward) {
        if (startPos >= 0 && startPos <= hay.size()) {
            const qsizetype at = hay.indexOf(needle, startPos);
            if (at >= 0)
                return int(at) + 1;
        }
        return int(hay.indexOf(needle)) + 1;
    }
    const int r = LastPosBefore(needle, hay, startPos + 1);
    return r ? r : LastPosBefore(needle, hay, int(hay.size()) + 1);
}

int FindInText(const QString &hay, const QString &needle, int startPos, bool forward, bool matchCase)
{
    if (needle.isEmpty())
        return 0;
    if (matchCase)
        return findPrepared(hay, needle, startPos, forward);
    return findPrepared(platform::foldAscii(hay), platform::foldAscii(needle), startPos, forward);
}

ReplaceResult replaceAllText(const QString &hay, const QString &find, const QString &replacement, bool matchCase)
{
    ReplaceResult result;
    if (find.isEmpty())
        return result;
    const QString folded = matchCase ? QString() : platform::foldAscii(hay);
    const QStringView searched = matchCase ? QStringView(hay) : QStringView(folded);
    const QString needle = matchCase ? find : platform::foldAscii(find);
    qsizetype from = 0;
    qsizetype at = searched.indexOf(needle, from);
    if (at < 0) {
        result.text = hay;
        return result;
    }
    result.text.reserve(hay.size());
    while (at >= 0) {
        result.text.append(QStringView(hay).mid(from, at - from));
        result.text.append(replacement);
        ++result.count;
        from = at + needle.size();
        at = searched.indexOf(needle, from);
    }
    result.text.append(QStringView(hay).mid(from));
    return result;
}

} // namespace search
