#pragma once
#include <QStringView>

namespace files {

// A large text goes into its edit in pieces of about this many characters.
constexpr qsizetype kLoadChunk = qsizetype(1) << 18;

// Where the piece of `text` that starts at `from` ends: just behind the last
// line break within kLoadChunk characters, or, when a line is longer, behind
// its own end, so no line is laid out again for every piece.
inline qsizetype loadChunkEnd(QStringView text, qsizetype from)
{
    if (text.size() - from <= kLoadChunk)
        return text.size();
    const qsizetype lastBreak = text.lastIndexOf(u'\n', from + kLoadChunk - 1);
    if (lastBreak >= from)
        return lastBreak + 1;
    const qsizetype lineEnd = text.indexOf(u'\n', from + kLoadChunk);
    return lineEnd < 0 ? text.size() : lineEnd + 1;
}

} // namespace files
