#pragma once
#include <QString>
#include <QStringView>

class QPlainTextEdit;
class QTextBlock;
class QTextCursor;
class QTextDocument;

// The text engine of the edit: the text of a QTextDocument in the file's
// terms. A line far longer than a screen is held as several blocks joined
// by display breaks (tabs/displaybreaks.h), which are no part of the text;
// these functions map between the two. EditBuffer puts them behind the
// TextBuffer interface.

// The document's whole text, or characters [from, to) of it (positions in
// the document): one '\n' per line break, without display breaks.
// toPlainText() would turn U+00A0 into a space and U+2028 into a line break.
QString documentText(const QTextDocument *document);
QString documentText(const QTextDocument *document, int from, int to);
// Where a piece of the text that starts at `from` (a block's start) and
// holds about `length` characters ends: at the start of a later block, so
// that it never ends inside a line break or between the halves of a
// character; at the end of the document at the latest.
qsizetype textPieceEnd(const QTextDocument *document, qsizetype from, qsizetype length);

// The length of documentText() without copying the text.
qsizetype documentTextLength(const QTextDocument *document);
// The offset in documentText() of a position in the document.
qsizetype documentTextPosition(const QTextDocument *document, qsizetype documentPosition);
// The position in the document of an offset into the text.
qsizetype documentPositionOfText(const QTextDocument *document, qsizetype textPosition);

// The number of lines of the text (a long line held in several blocks is one).
qsizetype documentLineCount(const QTextDocument *document);
// The position in the document where the text's line (from 0) starts.
qsizetype documentLineStart(const QTextDocument *document, qsizetype line);
// The line and column in the text, both from 0, of a position in the document.
void documentLineColumn(const QTextDocument *document, qsizetype position, qsizetype *line, qsizetype *column);

// Replaces the whole text of the edit without an undo step.
void setMemoText(QPlainTextEdit *memo, const QString &text);
// Replaces the whole text of the edit as one undo step.
void replaceMemoText(QPlainTextEdit *memo, const QString &text);

// Whether the block continues the line of the block before it.
bool continuesLine(const QTextBlock &block);

// A caret at the end of a block that a continuation follows stands at the
// same place of the text as at that continuation's start: moves it there,
// or, `backward`, from such a start to the end of the block before.
void moveOverBreaks(QTextCursor &cursor, bool backward = false);

// Inserts text ('\n' between lines) in place of the cursor's selection as
// one edit step: real line breaks start blocks with a clean format, long
// lines go in as several blocks, and no block grows past the limit by it
// (the rest of the block the text went into is cut off where it would).
void insertMemoText(QTextCursor &cursor, QStringView text);

// Puts a piece of a file's text behind the edit's text, or (`restart`) in
// place of all of it; with `joinLastStep`, within the undo step before. A
// piece may go on with the line the one before ended in.
void appendMemoPiece(QPlainTextEdit *memo, QStringView text, bool restart, bool joinLastStep);
// Whether the edit keeps undo steps (not while it is being filled).
void setMemoUndoEnabled(QPlainTextEdit *memo, bool enabled);
// Takes the last undo step back, leaving nothing to redo.
void dropLastMemoStep(QPlainTextEdit *memo);

// Cuts the block `at` stands in into display breaks once typing has grown it
// well past the limit, as one undo step with that typing.
void keepBlockShort(const QTextCursor &at);

// Tells the document's index of display breaks of a change before the
// index's own notification may have come.
void forgetDisplayBreaks(const QTextDocument *document, int removed, int added);

// The length of the edit's selection in characters of the text.
int memoSelectionLength(const QPlainTextEdit *memo);
// The text selected in the edit, as documentText() would give it.
QString memoSelectedText(const QPlainTextEdit *memo);

// Offsets into the text and positions in the edit's document. They differ
// where the document holds one line of the text as several blocks.
int memoTextPosition(const QPlainTextEdit *memo, int documentPosition);
int memoDocumentPosition(const QPlainTextEdit *memo, int textPosition);
