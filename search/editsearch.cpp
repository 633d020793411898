#include "search/editsearch.h"

#include "platform/asciicase.h"
#include "search/textsearch.h"
#include "tabs/editortab.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace search {

namespace {

QString searchedNeedle(const Query &query)
{
    return query.matchCase ? query.find : platform::foldAscii(query.find);
}

// The selection as offsets into the edit's text.
struct Span
{
    int start;
    int end;
};

Span selection(const QPlainTextEdit *edit)
{
    const QTextCursor cursor = edit->textCursor();
    return {memoTextPosition(edit, cursor.selectionStart()), memoTextPosition(edit, cursor.selectionEnd())};
}

void select(QPlainTextEdit *edit, int start, int length)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(memoDocumentPosition(edit, start));
    cursor.setPosition(memoDocumentPosition(edit, start + length), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

} // namespace

bool findNext(QPlainTextEdit *edit, const Query &query, Direction direction, const SearchedText &searched)
{
    if (query.find.isEmpty())
        return false;
    const bool forward = direction == Direction::Forward;
    const Span current = selection(edit);
    const int found = findPrepared(searched(edit, query.matchCase), searchedNeedle(query),
                                   forward ? current.end : current.start, forward);
    if (found <= 0)
        return false;
    select(edit, found - 1, int(query.find.size()));
    return true;
}

bool replace(QPlainTextEdit *edit, const Query &query, const SearchedText &searched)
{
    const Span current = selection(edit);
    if (!query.find.isEmpty() && current.end - current.start == query.find.size()
        && occursAt(searched(edit, query.matchCase), searchedNeedle(query), current.start)) {
        QTextCursor cursor = edit->textCursor();
        cursor.insertText(query.replacement);
        edit->setTextCursor(cursor);
    }
    return findNext(edit, query, Direction::Forward, searched);
}

int replaceAll(QPlainTextEdit *edit, const Query &query, const PutText &put)
{
    const ReplaceResult result = replaceAllText(memoText(edit), query.find, query.replacement, query.matchCase);
    if (result.count == 0)
        return 0;
    put(edit, result.text);
    return result.count;
}

} // namespace search
