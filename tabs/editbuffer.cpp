#include "tabs/editbuffer.h"

#include <QScopedValueRollback>

#include "search/textsearch.h"
#include "tabs/editengine.h"

#include <QMetaMethod>
#include <QPlainTextEdit>

#include "tabs/memo.h"
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace {

// A copy of the text: this engine has nothing cheaper that stays put.
class CopiedSnapshot : public TextSnapshot
{
public:
    explicit CopiedSnapshot(QString text) : m_text(std::move(text)) {}
    qsizetype length() const override { return m_text.size(); }
    void forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength) const override
    {
        for (qsizetype from = 0; from < m_text.size();) {
            qsizetype to = qMin(from + qMax<qsizetype>(1, pieceLength), m_text.size());
            if (to < m_text.size() && m_text[to].isLowSurrogate() && m_text[to - 1].isHighSurrogate())
                ++to;
            take(QStringView(m_text).sliced(from, to - from));
            from = to;
        }
    }

private:
    const QString m_text;
};

} // namespace

EditBuffer::EditBuffer(TMemo *edit, QObject *parent) : TextBuffer(parent), m_edit(edit)
{
    connectDocument();
}

EditBuffer::EditBuffer(QObject *parent)
    : TextBuffer(parent), m_ownEdit(std::make_unique<TMemo>()), m_edit(m_ownEdit.get())
{
    connectDocument();
}

EditBuffer::~EditBuffer()
{
    if (m_ownEdit)
        disconnect(m_edit->document(), nullptr, this, nullptr);
}

void EditBuffer::connectDocument()
{
    QTextDocument *doc = m_edit->document();
    m_length = EditBuffer::length(); // also while constructing
    m_undoAvailable = doc->isUndoAvailable();
    m_redoAvailable = doc->isRedoAvailable();
    m_saved = !doc->isModified();
    connect(doc, &QTextDocument::contentsChange, this, [this] {
        if (!m_editing)
            m_typing = Typing::None; // the edit's own typing, an undo: the next edit starts a step
    });
    connect(doc, &QTextDocument::contentsChange, this, &EditBuffer::noteChange);
    for (auto history : {&QTextDocument::undoAvailable, &QTextDocument::redoAvailable, &QTextDocument::modificationChanged})
        connect(doc, history, this, &EditBuffer::noteHistory);
}


qsizetype EditBuffer::documentPosition(qsizetype textPosition) const
{
    return documentPositionOfText(m_edit->document(), textPosition);
}

qsizetype EditBuffer::length() const
{
    return documentTextLength(m_edit->document());
}

QString EditBuffer::text(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return QString();
    return documentText(m_edit->document(), int(documentPosition(from)), int(documentPosition(to)));
}

qsizetype EditBuffer::pieceEnd(qsizetype from, qsizetype length) const
{
    const QTextDocument *doc = m_edit->document();
    return documentTextPosition(doc, textPieceEnd(doc, documentPosition(from), length));
}

qsizetype EditBuffer::lineCount() const
{
    return documentLineCount(m_edit->document());
}

qsizetype EditBuffer::lineStart(qsizetype line) const
{
    return documentTextPosition(m_edit->document(), documentLineStart(m_edit->document(), line));
}

void EditBuffer::lineColumn(qsizetype position, qsizetype *line, qsizetype *column) const
{
    documentLineColumn(m_edit->document(), documentPosition(position), line, column);
}

// Typing joins the undo step of the typing before it, as the edit's own
// typing does; in a transaction every edit after the first joins its step.
void EditBuffer::replace(qsizetype from, qsizetype to, QStringView text)
{
    Q_ASSERT(0 <= from && from <= to && to <= length());
    if (from == to && text.isEmpty())
        return;
    auto lineOf = [this](qsizetype position) {
        qsizetype line = 0;
        qsizetype column = 0;
        lineColumn(position, &line, &column);
        return line;
    };
    Typing typing = Typing::None;
    if (from == to && !text.contains(u'\n'))
        typing = Typing::Insert;
    else if (text.isEmpty() && lineOf(from) == lineOf(to))
        typing = Typing::Remove;
    const bool joinsTyping = m_transactions == 0 && typing != Typing::None && typing == m_typing &&
                             (typing == Typing::Insert ? from == m_typedTo : to == m_typedTo || from == m_typedTo);
    const bool joins = joinsTyping || (m_transactions > 0 && m_transactionEdited);

    QTextCursor cursor(m_edit->document());
    cursor.setPosition(int(documentPosition(from)));
    cursor.setPosition(int(documentPosition(to)), QTextCursor::KeepAnchor);
    m_editing = true;
    if (joins)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    insertMemoText(cursor, text);
    cursor.endEditBlock();
    m_editing = false;

    if (m_transactions > 0) {
        m_transactionEdited = true;
        typing = Typing::None;
    }
    m_typing = typing;
    m_typedTo = from + (typing == Typing::Insert ? text.size() : 0);
}

void EditBuffer::setText(const QString &text)
{
    m_typing = Typing::None;
    {
        const QScopedValueRollback quiet(m_quiet, true); // unsaved throughout, so told once
        setMemoText(m_edit, text);
        m_edit->document()->setModified(true); // the file's text only when told so (markSaved)
    }
    noteHistory();
}

void EditBuffer::beginTransaction()
{
    if (m_transactions++ == 0)
        m_transactionEdited = false;
}

void EditBuffer::endTransaction()
{
    Q_ASSERT(m_transactions > 0);
    if (--m_transactions == 0)
        m_typing = Typing::None;
}

void EditBuffer::breakUndoGroup()
{
    m_typing = Typing::None;
}

void EditBuffer::undo()
{
    m_edit->document()->undo();
    noteHistory();
}

void EditBuffer::redo()
{
    m_edit->document()->redo();
    noteHistory();
}

bool EditBuffer::isUndoAvailable() const
{
    return m_edit->document()->isUndoAvailable();
}

bool EditBuffer::isRedoAvailable() const
{
    return m_edit->document()->isRedoAvailable();
}

// Typing after this starts a step of its own, so that undo and redo can
// come back to this state.
void EditBuffer::markSaved()
{
    m_typing = Typing::None;
    m_edit->document()->setModified(false);
    noteHistory();
}

void EditBuffer::markUnsaved()
{
    // The document remembers where it was saved until told anew; through
    // saved and back, so that undo finds that place no more.
    {
        const QScopedValueRollback quiet(m_quiet, true);
        m_edit->document()->setModified(false);
        m_edit->document()->setModified(true);
    }
    noteHistory();
}

bool EditBuffer::isSaved() const
{
    return !m_edit->document()->isModified();
}

qsizetype EditBuffer::find(QStringView needle, qsizetype from, bool matchCase, bool backward) const
{
    if (needle.isEmpty())
        return -1;
    QString hay = text();
    QString sought = needle.toString();
    if (!matchCase) {
        search::foldAsciiInPlace(hay);
        search::foldAsciiInPlace(sought);
    }
    return search::occurrenceFrom(hay, sought, from, backward);
}

std::shared_ptr<const TextSnapshot> EditBuffer::snapshot() const
{
    return std::make_shared<CopiedSnapshot>(text());
}

void EditBuffer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TextBuffer::changed))
        m_length = length();
}

// The document reports a change in its own positions, display breaks
// included. What lies before `position` and after the characters added is
// unchanged, so the change in the text is found from those two ends. Working
// that out costs a walk over the blocks after some changes: with no one
// listening there is no one to tell.
void EditBuffer::noteChange(int position, int removed, int added)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TextBuffer::changed)))
        return;
    const QTextDocument *doc = m_edit->document();
    forgetDisplayBreaks(doc, removed, added); // this may be heard before the index hears it
    const qsizetype lengthNow = length();
    const qsizetype end = qMin<qsizetype>(position + added, doc->characterCount() - 1);
    const qsizetype from = documentTextPosition(doc, position);
    const qsizetype keptEnd = lengthNow - documentTextPosition(doc, end);
    const qsizetype before = m_length;
    m_length = lengthNow;
    emit changed(from, qMax<qsizetype>(0, before - from - keptEnd), qMax<qsizetype>(0, lengthNow - from - keptEnd));
}

void EditBuffer::noteHistory()
{
    if (m_quiet)
        return;
    const bool undo = isUndoAvailable();
    const bool redo = isRedoAvailable();
    const bool saved = isSaved();
    if (std::exchange(m_undoAvailable, undo) != undo)
        emit undoAvailable(undo);
    if (std::exchange(m_redoAvailable, redo) != redo)
        emit redoAvailable(redo);
    if (std::exchange(m_saved, saved) != saved)
        emit savedChanged(saved);
}

std::unique_ptr<TextBuffer> makeEditBuffer()
{
    return std::make_unique<EditBuffer>();
}
