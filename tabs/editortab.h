#pragma once
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <functional>

#include "files/fileform.h"
#include "tabs/document.h"
#include "tabs/memo.h"
#include "tabs/textbuffer.h"

// A tab page: the edit that shows one Document. The tab's state is the
// document's; the accessors below read and set it, and stateChanged()
// tells of any change of it.
class TEditorTab : public QWidget
{
    Q_OBJECT
public:
    explicit TEditorTab(QWidget *parent = nullptr);

    TMemo *Memo;
    Document *doc() const { return FDocument; }
    TextBuffer *buffer() const { return FBuffer; } // its document's
    // The widget that takes the keyboard for the tab.
    QWidget *editor() const { return Memo; }

    // The Edit menu's commands on the tab's edit.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    // The selection, as positions in the text (start <= end; equal with none).
    struct Selection
    {
        qsizetype start;
        qsizetype end;
    };
    Selection selection() const;
    bool hasSelection() const;
    QString selectedText() const;
    // Selects [start, end) and scrolls it into view.
    void select(qsizetype start, qsizetype end);
    // Puts the text in place of the selection as one undo step; the caret
    // ends behind it.
    void replaceSelection(QStringView text);
    // Puts the caret at a position of the text.
    void moveCaret(qsizetype position);
    void caretLineColumn(int *line, int *column) const;
    // The length of the selection in characters of the text.
    qsizetype selectionLength() const;

    // Where the edit is scrolled to.
    QPoint scrollPosition() const;
    void setScrollPosition(QPoint position);

    void setEditorFont(const QFont &font);
    QString fontFamily() const;
    void setWordWrap(bool wrap);
    // The lines as the edit shows them: with word wrap on, a wrapped line as
    // its pieces; without, each line of the text whole. No line follows a
    // final line break.
    QStringList shownLines() const;

    bool isDirty() const { return FDocument->isModified(); }
    // The file the tab is bound to; empty for a document never saved.
    QString filePath() const { return FDocument->filePath(); }
    // The name shown on the tab and in the title.
    QString baseName() const { return FDocument->displayName(); }
    // How the document is written to disk: what it was read in, or chosen.
    const files::FileForm &form() const { return FDocument->form(); }
    // The encoding's name, as shown and stored.
    QString encoding() const { return form().encodingName(); }
    int fontSize() const { return FDocument->zoom(); }
    // The program itself is putting text into the edit (see LoadingScope).
    bool isLoading() const { return FDocument->isLoading(); }

    void setDirty(bool ADirty) { FDocument->setModified(ADirty); }
    // Binds the tab to a file and names it after the file; with `AName`,
    // names it so instead (an untitled document: an empty path and its name).
    void setFilePath(const QString &APath, const QString &AName = QString()) { FDocument->setFilePath(APath, AName); }
    void setForm(const files::FileForm &AForm) { FDocument->setForm(AForm); }
    // The edit's font takes the size too.
    void setFontSize(int ASize) { FDocument->setZoom(ASize); }

    // Counts every change of the edit's content, the program's own included,
    // so a saved copy of the text can tell whether it is still current.
    quint64 revision() const { return FDocument->revision(); }

private:
    Document *FDocument;
    TextBuffer *FBuffer;

public:
    // What the tab knows of its file on disk.
    TDiskRecord &Disk;
    // Tells tabs apart for the life of the process (pointers get reused).
    const quint64 Serial;

signals:
    // Dirty, the path or name, the form, the font size or whether the
    // program is filling the edit has changed.
    void stateChanged();
    // The edit's own events, for the window.
    void textEdited();
    void wheelTurned(QWheelEvent *event);
    void keyReleased();
    void mouseReleased();
    void filesDropped(const QStringList &names);
    // Undo, Redo or Copy may have become available or gone.
    void editCommandsChanged();
    void selectionChanged();
};

// Marks a tab as being filled by the program for as long as it lives: the
// edit's changes meanwhile are not the user's. The tab may go away while it
// lives.
class LoadingScope
{
public:
    explicit LoadingScope(TEditorTab *tab);
    ~LoadingScope();
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    // A fill given up half way: the tab stays marked, so that its partial
    // text is never saved over the file.
    void keepMarked() { m_keep = true; }

private:
    QPointer<TEditorTab> m_tab;
    bool m_was;
    bool m_keep = false;
};

// The edit's text as one string, one '\n' per line break, without the
// display breaks of long lines (tabs/displaybreaks.h). toPlainText() would
// turn U+00A0 into a space and U+2028 into a line break.
QString memoText(const QPlainTextEdit *memo);

// The document's whole text, or characters [from, to) of it (positions in
// the document), as memoText() gives them.
QString documentText(const QTextDocument *document);
QString documentText(const QTextDocument *document, int from, int to);
// Where a piece of the text that starts at `from` (a block's start) and
// holds about `length` characters ends: at the start of a later block, so
// that it never ends inside a line break or between the halves of a
// character; at the end of the document at the latest.
qsizetype textPieceEnd(const QTextDocument *document, qsizetype from, qsizetype length);

// The length of memoText() without copying the text.
qsizetype documentTextLength(const QTextDocument *document);
// The offset in memoText() of a position in the document.
qsizetype documentTextPosition(const QTextDocument *document, qsizetype documentPosition);

// Replaces the whole text of the edit without an undo step.
void setMemoText(QPlainTextEdit *memo, const QString &text);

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

// Cuts the block `at` stands in into display breaks once typing has grown it
// well past the limit, as one undo step with that typing.
void keepBlockShort(const QTextCursor &at);

// The caret's line and column in the text, both from 0.
void memoCaretLineColumn(const QPlainTextEdit *memo, int *line, int *column);
// The same of a position in the document.
void documentLineColumn(const QTextDocument *document, qsizetype position, int *line, int *column);
// Tells the document's index of display breaks of a change before the
// index's own notification may have come.
void forgetDisplayBreaks(const QTextDocument *document, int removed, int added);
// The position in the document of an offset into the text.
qsizetype documentPositionOfText(const QTextDocument *document, qsizetype textPosition);

// The number of lines of the text (a long line held in several blocks is one).
int memoLineCount(const QPlainTextEdit *memo);
// The position in the document where the text's line (from 0) starts.
int memoLineStart(const QPlainTextEdit *memo, int line);

// The length of the selection in memoText() characters.
int memoSelectionLength(const QPlainTextEdit *memo);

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
