/*
 * The text of a tab lives twice, in the QTextDocument of Memo, which FEditBuffer wraps, and in the
 * document's own buffer; FFollower ties the two together. Methods that give both sides their new
 * text themselves pause the follower first. Edit commands go straight to Memo, whose undo history
 * is also FEditBuffer's. Positions cross the interface as offsets into the text and are converted
 * here, since the edit may hold one long line as several blocks.
 */
#include "tabs/editortab.h"

#include "tabs/editbuffer.h"
#include "tabs/editengine.h"
#include "tabs/piecetable.h"
#include "tabs/textfollower.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

TEditorTab::TEditorTab(Document *document, QWidget *parent)
    : QWidget(parent), Memo(new TMemo(this)), FDocument(document), FEditBuffer(new EditBuffer(Memo, this)),
      Serial(FDocument->serial())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
    // Each block holds at most a few thousand characters (see
    // tabs/displaybreaks.h), so laying out a run without break
    // opportunities, slow as it is, stays short.
    Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Filled before the follower exists and before textChanged is connected, so this first text
    // sets off neither. It leaves no undo step and a clear modified flag: the edit starts out as
    // saved.
    if (!FDocument->buffer()->isEmpty())
        setMemoText(Memo, FDocument->buffer()->text());
    FFollower = std::make_unique<TextFollower>(FEditBuffer, FDocument->buffer());
    // Undo or redo back to the text on disk: nothing is left to save.
    connect(FEditBuffer, &TextBuffer::savedChanged, this, [this](bool saved) {
        if (saved && !isLoading())
            setDirty(false);
    });
    connect(FDocument, &Document::zoomChanged, this, [this](int size) {
        QFont font = Memo->font();
        font.setPointSize(size);
        Memo->setFont(font);
    });
    for (auto change : {&Document::pathChanged, &Document::formChanged})
        connect(FDocument, change, this, &TEditorTab::stateChanged);
    connect(FDocument, &Document::modifiedChanged, this, &TEditorTab::stateChanged);
    connect(FDocument, &Document::zoomChanged, this, &TEditorTab::stateChanged);
    connect(FDocument, &Document::loadingChanged, this, &TEditorTab::stateChanged);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TEditorTab::textEdited);
    connect(Memo, &TMemo::wheelTurned, this, &TEditorTab::wheelTurned);
    connect(Memo, &TMemo::keyReleased, this, &TEditorTab::keyReleased);
    connect(Memo, &TMemo::mouseReleased, this, &TEditorTab::mouseReleased);
    connect(Memo, &TMemo::filesDropped, this, &TEditorTab::filesDropped);
    for (auto available : {&QPlainTextEdit::undoAvailable, &QPlainTextEdit::redoAvailable, &QPlainTextEdit::copyAvailable})
        connect(Memo, available, this, &TEditorTab::editCommandsChanged);
    connect(Memo, &QPlainTextEdit::selectionChanged, this, &TEditorTab::selectionChanged);
}

// The buffer goes before the edit it reads, and with it the document's
// reference to it.
TEditorTab::~TEditorTab()
{
    // The follower was given FEditBuffer by pointer, so it goes first. The buffer is deleted by
    // hand because, left to the parent's clean-up, Memo could go before it.
    FFollower.reset();
    delete FEditBuffer;
}

void TEditorTab::takeText(std::vector<pieces::TextContent> parts, bool asUndoStep)
{
    // Both sides get the text below, so the follower must not carry either change across again;
    // the pause lasts until the method returns.
    const FollowerPause pause(*FFollower);
    QString text;
    for (const pieces::TextContent &part : parts)
        text += part.text();
    // The parts are moved away here, so their text has to be joined before this call.
    FDocument->buffer()->setContent(std::move(parts), asUndoStep);
    if (asUndoStep)
        FEditBuffer->replaceText(text);
    else
        FEditBuffer->setText(text);
}

void TEditorTab::forgetSavedText()
{
    // This can emit savedChanged(false) at most, which the constructor's connection ignores, so
    // the dirty state has to be set separately.
    FEditBuffer->markUnsaved();
    setDirty(true);
}

void TEditorTab::replaceEach(const QList<qsizetype> &positions, qsizetype length, QStringView replacement)
{
    // Each in its place in the document, so the rest of the text stays as it
    // was read; the edit, which is slow to take many edits, takes the new
    // text whole. One step in both, so an undo in the edit is the document's.
    PieceTable *text = FDocument->buffer();
    const FollowerPause pause(*FFollower);
    text->beginTransaction();
    // Needs ascending positions that do not overlap, each match `length` long. With matches of 3
    // at 2 and 10 and a replacement of 5, going forwards would push the second match to 12; from
    // the back, 2 is still right after 10 is done.
    for (auto at = positions.crbegin(); at != positions.crend(); ++at) // the ones before stay where they are
        text->replace(*at, *at + length, replacement);
    text->endTransaction();
    FEditBuffer->replaceText(text->text());
}

void TEditorTab::markSaved()
{
    // If the edit was unsaved, this emits savedChanged(true), which outside a load calls
    // setDirty(false) before the document's buffer is marked.
    FEditBuffer->markSaved();
    FDocument->buffer()->markSaved();
}

void TEditorTab::undo()
{
    Memo->undo();
}

void TEditorTab::redo()
{
    Memo->redo();
}

void TEditorTab::cut()
{
    Memo->cut();
}

void TEditorTab::copy()
{
    Memo->copy();
}

void TEditorTab::paste()
{
    Memo->paste();
}

void TEditorTab::deleteSelection()
{
    Memo->deleteSelection();
}

void TEditorTab::selectAll()
{
    Memo->selectAll();
}

bool TEditorTab::isReadOnly() const
{
    return Memo->isReadOnly();
}

void TEditorTab::setReadOnly(bool readOnly)
{
    Memo->setReadOnly(readOnly);
}

TEditorTab::Selection TEditorTab::selection() const
{
    const QTextCursor cursor = Memo->textCursor();
    // Each display break before a position takes one off it: with a single one ahead, 5000 to 5010
    // in the edit comes back as 4999 to 5009.
    return {memoTextPosition(Memo, cursor.selectionStart()), memoTextPosition(Memo, cursor.selectionEnd())};
}

bool TEditorTab::hasSelection() const
{
    return Memo->textCursor().hasSelection();
}

QString TEditorTab::selectedText() const
{
    return memoSelectedText(Memo);
}

void TEditorTab::select(qsizetype start, qsizetype end)
{
    QTextCursor cursor = Memo->textCursor();
    // `start` becomes the anchor and `end` the caret, so a start behind the end selects backwards.
    cursor.setPosition(memoDocumentPosition(Memo, int(start)));
    cursor.setPosition(memoDocumentPosition(Memo, int(end)), QTextCursor::KeepAnchor);
    Memo->setTextCursor(cursor);
    Memo->ensureCursorVisible();
}

void TEditorTab::replaceSelection(QStringView text)
{
    QTextCursor cursor = Memo->textCursor();
    // Only the edit has this change, so the follower is not paused. The cursor, a copy, ends up
    // behind the new text, and setting it back puts the caret there.
    insertMemoText(cursor, text);
    Memo->setTextCursor(cursor);
}

void TEditorTab::moveCaret(qsizetype position)
{
    QTextCursor cursor = Memo->textCursor();
    cursor.setPosition(memoDocumentPosition(Memo, int(position)));
    Memo->setTextCursor(cursor);
}

void TEditorTab::caretLineColumn(qsizetype *line, qsizetype *column) const
{
    documentLineColumn(Memo->document(), Memo->textCursor().position(), line, column);
}

qsizetype TEditorTab::selectionLength() const
{
    return memoSelectionLength(Memo);
}

QPoint TEditorTab::scrollPosition() const
{
    return {Memo->horizontalScrollBar()->value(), Memo->verticalScrollBar()->value()};
}

void TEditorTab::setScrollPosition(QPoint position)
{
    Memo->verticalScrollBar()->setValue(position.y());
    Memo->horizontalScrollBar()->setValue(position.x());
}

void TEditorTab::setEditorFont(const QFont &font)
{
    Memo->setFont(font);
}

QString TEditorTab::fontFamily() const
{
    return Memo->font().family();
}

void TEditorTab::setWordWrap(bool wrap)
{
    Memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// A long line held as several blocks comes as the pieces of each.
QStringList TEditorTab::shownLines() const
{
    QStringList lines;
    QTextDocument *doc = Memo->document();
    if (doc->isEmpty())
        return lines;
    const bool wrapped = Memo->lineWrapMode() != QPlainTextEdit::NoWrap;
    if (!wrapped) {
        lines = documentText(doc).split(u'\n');
        // A final line feed leaves one empty string behind it, which is no line: "a\nb\n" gives
        // two lines. The wrapped branch skips an empty last block likewise.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!block.next().isValid() && text.isEmpty())
            break;
        QTextLayout *layout = block.layout();
        // A block not laid out yet has no lines, and without this it would be taken whole below
        // instead of as it wraps.
        if (layout && layout->lineCount() == 0)
            doc->documentLayout()->blockBoundingRect(block); // lays the block out
        if (!layout || layout->lineCount() <= 1) {
            lines.append(text);
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

LoadingScope::LoadingScope(TEditorTab *tab) : m_tab(tab), m_was(tab->isLoading())
{
    // The state from before was read in the initialiser list, so a scope inside another puts back
    // true and the outer one ends the loading. With m_keep set, the destructor leaves the state as
    // it is.
    tab->doc()->setLoading(true);
}

LoadingScope::~LoadingScope()
{
    if (m_tab && !m_keep)
        m_tab->doc()->setLoading(m_was);
}
