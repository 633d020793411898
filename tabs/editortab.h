#pragma once
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include "tabs/memo.h"

// One document: a page of the tab control holding its edit and the state
// that describes the document.
class TEditorTab : public QWidget
{
    Q_OBJECT
public:
    explicit TEditorTab(QWidget *parent = nullptr);

    TMemo *Memo;
    QString FilePath;
    QString BaseName;
    bool Dirty = false;
    bool IsLoading = false;
    int FontSize = 11;
    QString Encoding = QStringLiteral("UTF-8");

    // Counts every change of the edit's content, the program's own included,
    // so a saved copy of the text can tell whether it is still current.
    quint64 Revision = 0;
    // Tells tabs apart for the life of the process (pointers get reused).
    const quint64 Serial;
};

// The edit's text as one string, one '\n' per line break, without the
// display breaks of long lines (tabs/displaybreaks.h). toPlainText() would
// turn U+00A0 into a space and U+2028 into a line break.
QString memoText(const QPlainTextEdit *memo);

// Characters [from, to) of the document (positions in it) as memoText()
// gives them.
QString documentText(const QTextDocument *document, int from, int to);
// The length of memoText() without copying the text.
qsizetype documentTextLength(const QTextDocument *document);
// The offset in memoText() of a position in the document.
qsizetype documentTextPosition(const QTextDocument *document, qsizetype documentPosition);

// Replaces the whole text of the edit without an undo step.
void setMemoText(QPlainTextEdit *memo, const QString &text);

// Whether the block continues the line of the block before it.
bool continuesLine(const QTextBlock &block);

// Inserts text ('\n' between lines) in place of the cursor's selection as
// one edit step: real line breaks start blocks with a clean format, long
// lines go in as several blocks, and no block grows past the limit by it
// (the rest of the block the text went into is cut off where it would).
void insertMemoText(QTextCursor &cursor, QStringView text);

// The caret's line and column in the text, both from 0.
void memoCaretLineColumn(const QPlainTextEdit *memo, int *line, int *column);

// The text selected in the edit, as memoText() would give it.
QString memoSelectedText(const QPlainTextEdit *memo);

// Offsets into memoText() and positions in the edit's document. They differ
// where the document holds one line of the text as several blocks.
int memoTextPosition(const QPlainTextEdit *memo, int documentPosition);
int memoDocumentPosition(const QPlainTextEdit *memo, int textPosition);

// Replaces the whole text of the edit as one undo step.
void replaceMemoText(QPlainTextEdit *memo, const QString &text);

// True when the edit holds no text at all.
bool memoIsEmpty(const QPlainTextEdit *memo);
