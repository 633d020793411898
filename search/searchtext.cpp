#include "search/searchtext.h"

#include "platform/hugepages.h"
#include "search/textsearch.h"
#include "tabs/editortab.h"

#include <QTextBlock>
#include <QTextDocument>

namespace search {

static qsizetype documentLength(const QTextDocument *document)
{
    return document->characterCount() - 1; // without the final block's end
}

SearchText::SearchText(qsizetype stepLength) : m_stepLength(stepLength)
{
    m_steps.setSingleShot(true);
    QObject::connect(&m_steps, &QTimer::timeout, [this] { copyOn(false); });
}

SearchText::~SearchText()
{
    QObject::disconnect(m_changes);
}

bool SearchText::tracks(const TEditorTab *tab, bool matchCase) const
{
    return m_serial == tab->Serial && m_matchCase == matchCase && m_document == tab->Memo->document();
}

const QString &SearchText::of(const TEditorTab *tab, bool matchCase)
{
    if (tracks(tab, matchCase)) {
        copyOn(true);
        mend();
        if (m_text.size() == documentTextLength(m_document))
            return m_text;
    }
    track(tab, matchCase); // first search in this tab, or a change went unnoticed
    copyOn(true);
    return m_text;
}

void SearchText::prepare(const TEditorTab *tab, bool matchCase)
{
    // A copy whole before a large change (the tab was filled in, say) would
    // be mended at the search by copying all that changed at once.
    const bool current = tracks(tab, matchCase) && (!m_whole || m_length - m_same - m_sameEnd <= m_stepLength);
    if (tab->isLoading() || current)
        return;
    track(tab, matchCase);
    m_steps.start(0);
}

void SearchText::track(const TEditorTab *tab, bool matchCase)
{
    drop();
    m_document = tab->Memo->document();
    m_serial = tab->Serial;
    m_matchCase = matchCase;
    m_changes = QObject::connect(m_document, &QTextDocument::contentsChange, m_document,
                                 [this](int pos, int removed, int) { noteChange(pos, removed); });
}

// The pieces end at block starts (textPieceEnd), where the copy's length is
// known from the document alone.
void SearchText::copyOn(bool all)
{
    if (m_whole || !m_document)
        return;
    const qsizetype length = documentLength(m_document);
    if (all && m_copied < length / 2) { // one copy of the whole is quicker than many pieces
        m_text = documentText(m_document);
        if (!m_matchCase)
            foldAsciiInPlace(m_text);
        m_copied = length;
    } else {
        if (m_copied == 0) {
            m_text.reserve(documentTextLength(m_document));
            platform::adviseHugePages(m_text.data(), m_text.capacity() * qsizetype(sizeof(QChar)));
        }
        const qsizetype to = textPieceEnd(m_document, m_copied, all ? length : m_stepLength);
        QString piece = documentText(m_document, int(m_copied), int(to));
        if (!m_matchCase)
            foldAsciiInPlace(piece);
        m_text.append(piece);
        m_copied = to;
        if (m_copied < length) {
            m_steps.start(0);
            return;
        }
    }
    m_whole = true;
    m_length = m_same = m_sameEnd = length;
}

// Only narrows the unchanged ends: typing costs nothing here, whatever the
// size of the text. The count of removed characters may include the final
// block's end, which no copy holds; the ends are measured so that it does
// not matter. While the copy is being taken, a change in what it holds
// already takes it back to the start of the block the change begins in.
void SearchText::noteChange(int pos, int removed)
{
    if (!m_whole) {
        if (pos < m_copied) {
            m_copied = m_document->findBlock(pos).position();
            m_text.truncate(documentTextPosition(m_document, m_copied));
        }
        return;
    }
    const qsizetype before = m_length;
    m_length = documentLength(m_document);
    const qsizetype keptEnd = qMax<qsizetype>(0, before - pos - removed);
    m_same = qMin<qsizetype>(m_same, pos);
    m_sameEnd = qMin(m_sameEnd, keptEnd);
    m_same = qMin(m_same, m_length);
    m_sameEnd = qMin(m_sameEnd, m_length - m_same);
}

// The unchanged ends are known as document positions; the text leaves out
// display breaks, so they are measured again in the text.
void SearchText::mend()
{
    if (m_same == m_length && m_sameEnd == m_length)
        return;
    const qsizetype from = documentTextPosition(m_document, m_same);
    const qsizetype keptEnd = documentTextLength(m_document) - documentTextPosition(m_document, m_length - m_sameEnd);
    QString changed = documentText(m_document, int(m_same), int(m_length - m_sameEnd));
    if (!m_matchCase)
        foldAsciiInPlace(changed);
    if (from + keptEnd > m_text.size()) {
        m_text = QString(); // cannot be mended; of() copies the text again
        return;
    }
    m_text.replace(from, m_text.size() - from - keptEnd, changed);
    m_same = m_sameEnd = m_length;
}

void SearchText::drop()
{
    QObject::disconnect(m_changes);
    m_steps.stop();
    m_document = nullptr;
    m_serial = 0;
    m_text = QString();
    m_whole = false;
    m_copied = 0;
}

void SearchText::forget(const TEditorTab *tab)
{
    if (tab->Serial == m_serial)
        drop();
}

} // namespace search
