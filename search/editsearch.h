#pragma once
#include <QString>
#include <functional>

class QPlainTextEdit;

// Find, Replace and Replace All on one edit. The caller gathers what to
// search for; the edit's selection is where a search starts and what it
// leaves behind. Messages are the caller's.
namespace search {

struct Query
{
    QString find;
    QString replacement;
    bool matchCase = false;
};

enum class Direction { Forward, Backward };

// Gives the text a search runs over: the edit's text as memoText() gives it,
// ASCII-folded unless the search matches case (see SearchText, which keeps
// such a copy current).
using SearchedText = std::function<QString(const QPlainTextEdit *edit, bool matchCase)>;

// Puts a whole new text into the edit as one undo step (see replaceMemoText).
using PutText = std::function<void(QPlainTextEdit *edit, const QString &text)>;

// Selects the next occurrence after the selection (forward) or the last one
// beginning before it (backward), wrapping around the text. False, with the
// selection untouched, when the text holds no occurrence at all or the find
// text is empty.
bool findNext(QPlainTextEdit *edit, const Query &query, Direction direction, const SearchedText &searched);

// Replaces the selection when it is exactly an occurrence, then finds the
// next one forward; returns what that find returns.
bool replace(QPlainTextEdit *edit, const Query &query, const SearchedText &searched);

// Replaces every occurrence from the start of the text, never searching a
// replacement again, and puts the result in as one undo step. Returns the
// count; with none, the edit is left alone.
int replaceAll(QPlainTextEdit *edit, const Query &query, const PutText &put);

} // namespace search
