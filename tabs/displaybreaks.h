#pragma once
#include <QList>
#include <QStringView>

// A line of the text far longer than a screen is held in the edit's document
// as several blocks: Qt lays out a whole block again on every keystroke in
// it, which for a line of megabytes takes seconds. The block separator before
// a block that continues the line carries a mark in its character format;
// these display breaks are no part of the text.
namespace tabs {

// The longest piece of a line a block holds when the line is put in.
constexpr qsizetype kDisplayLineLength = 4096;

// Where a line of text (no '\n' in it) is cut into blocks: offsets in
// `line`, ascending, each the start of a continuation block. `used`
// characters already stand in the block the line begins in. A cut goes
// behind a space or punctuation near the limit where there is one, otherwise
// at the limit; never between the halves of a surrogate pair or before a
// combining mark.
QList<qsizetype> displayBreaks(QStringView line, qsizetype limit = kDisplayLineLength, qsizetype used = 0);

// Whether a block may begin at `at` in `line`: not inside a surrogate pair,
// not before a mark that belongs to the character before it.
bool mayBreakBefore(QStringView line, qsizetype at);

// Positions in the text and in the document, given the document positions
// where continuation blocks start (ascending). A text position at a display
// break maps to the start of the continuation block.
qsizetype textPosition(qsizetype documentPosition, const QList<qsizetype> &continuationStarts);
qsizetype documentPosition(qsizetype textPosition, const QList<qsizetype> &continuationStarts);

} // namespace tabs
