#include "search/searchtext.h"

#include "search/textsearch.h"
#include "tabs/editortab.h"

#include <QTextCursor>
#include <QTextDocument>

namespace search {

static qsizetype documentLength(const QTextDocument *document)
{
    return document->characterCount() - 1; // without the final block's end
}

// Characters [from, to) of the document, one '\n' per line break.
static QString documentPart(const QTextDocument *document, qsizetype from, qsizetype to)
{
    QTextCursor range(const_cast<QTextDocument *>(document));
    range.setPosition(int(from));
    range.setPosition(int(to), QTextCursor::KeepAnchor);
    QString part = range.selectedText();
    part.replace(QChar::ParagraphSeparator, u'\n');
    return part;
}

SearchText::~SearchText()
{
    QObject::disconnect(m_changes);
}

const QString &SearchText::of(const TEditorTab *tab, bool matchCase)
{
    if (m_serial == tab->Serial && m_matchCase == matchCase && m_document == tab->Memo->document()) {
        mend();
        if (m_text.size() == documentLength(m_document))
            return m_text;
    }
    track(tab, matchCase); // first search in this tab, or a change went unnoticed
    return m_text;
}

void SearchText::track(const TEditorTab *tab, bool matchCase)
{
    drop();
    m_document = tab->Memo->document();
    m_text = memoText(tab->Memo);
    if (!matchCase)
        foldAsciiInPlace(m_text);
    m_serial = tab->Serial;
    m_matchCase = matchCase;
    m_length = m_same = m_sameEnd = m_text.size();
    m_changes = QObject::connect(m_document, &QTextDocument::contentsChange, m_document,
                                 [this](int pos, int removed, int) { noteChange(pos, removed); });
}

// Only narrows the unchanged ends: typing costs nothing here, whatever the
// size of the text. The count of removed characters may include the final
// block's end, which no copy holds; the ends are measured so that it does
// not matter.
void SearchText::noteChange(int pos, int removed)
{
    const qsizetype before = m_length;
    m_length = documentLength(m_document);
    const qsizetype keptEnd = qMax<qsizetype>(0, before - pos - removed);
    m_same = qMin<qsizetype>(m_same, pos);
    m_sameEnd = qMin(m_sameEnd, keptEnd);
    m_same = qMin(m_same, m_length);
    m_sameEnd = qMin(m_sameEnd, m_length - m_same);
}

void SearchText::mend()
{
    if (m_same == m_text.size() && m_same == m_length)
        return;
    QString changed = documentPart(m_document, m_same, m_length - m_sameEnd);
    if (!m_matchCase)
        foldAsciiInPlace(changed);
    m_text.replace(m_same, m_text.size() - m_same - m_sameEnd, changed);
    m_same = m_sameEnd = m_text.size();
}

void SearchText::drop()
{
    QObject::disconnect(m_changes);
    m_document = nullptr;
    m_serial = 0;
    m_text = QString();
}

void SearchText::forget(const TEditorTab *tab)
{
    if (tab->Serial == m_serial)
        drop();
}

} // namespace search
