#pragma once
#include <QString>
#include <QStringView>

// Plain-text search over an edit's text. Offsets are 0-based, results 1-based
// (0: no occurrence), all in UTF-16 code units, the edit's own unit.
namespace search {

// The last occurrence of needle in hay that begins before 1-based position
// beforePos, or 0. Overlapping occurrences count.
int LastPosBefore(QStringView needle, QStringView hay, int beforePos);

// Forward: the first occurrence at offset startPos or later, else the first in
// the whole text. Backward: the last occurrence beginning before startPos,
// else the last in the whole text. A search that ignores case gets a text and
// needle the caller folded (foldAsciiInPlace), so a large text is not copied
// again.
int findPrepared(QStringView hay, QStringView needle, int startPos, bool forward);

// The first occurrence of needle at offset `from` or later (backward: the
// last one that begins before `from`), or -1; none wraps round. Overlapping
// occurrences count.
qsizetype occurrenceFrom(QStringView hay, QStringView needle, qsizetype from, bool backward);

// Whether an occurrence of needle, as the search above counts one, begins at
// offset at.
bool occursAt(QStringView hay, QStringView needle, qsizetype at);

struct ReplaceResult
{
    QString text;
    int count = 0;
};

// Replaces every occurrence left to right, resuming behind each replacement:
// replaced text is never searched again. Runs in one pass.
ReplaceResult replaceAllText(const QString &hay, const QString &find, const QString &replacement, bool matchCase);

void foldAsciiInPlace(QString &text);

} // namespace search
