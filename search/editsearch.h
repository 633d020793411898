#pragma once
#include <QString>
#include <functional>

class TEditorTab;

// Find, Replace and Replace All in one tab. The caller gathers what to
// search for; the tab's selection is where a search starts and what it
// leaves behind. Messages are the caller's.
namespace search {

struct Query
{
    QString find;
    QString replacement;
    bool matchCase = false;
};

enum class Direction { Forward, Backward };

// Selects the next occurrence after the selection (forward) or the last one
// beginning before it (backward), wrapping around the text. False, with the
// selection untouched, when the text holds no occurrence at all or the find
// text is empty.
bool findNext(TEditorTab *tab, const Query &query, Direction direction);

// Replaces the selection when it is exactly an occurrence, then finds the
// next one forward; returns what that find returns.
bool replace(TEditorTab *tab, const Query &query);

// Replaces every occurrence from the start of the text, never searching a
// replacement again, each in its place, all as one undo step. Returns the
// count; with none, the tab is left alone.
int replaceAll(TEditorTab *tab, const Query &query);

} // namespace search
