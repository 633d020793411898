#pragma once
#include <QStringView>

namespace platform {

// Empty or only characters 0..32 (blanks, tabs, control characters).
inline bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

// Calls f with each line of text, cut at CR LF, lone CR and lone LF. A break
// at the very end does not make an empty last line.
template <typename F>
void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        f(text.mid(start, end - start));
        start = end;
        if (start < n && text[start] == u'\r')
            ++start;
        if (start < n && text[start] == u'\n')
            ++start;
    }
}

} // namespace platform
