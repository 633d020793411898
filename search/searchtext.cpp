#include "search/searchtext.h"

#include "platform/hugepages.h"
#include "search/textsearch.h"
#include "tabs/editortab.h"


namespace search {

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
    return m_serial == tab->Serial && m_matchCase == matchCase && m_buffer == tab->buffer();
}

const QString &SearchText::of(const TEditorTab *tab, bool matchCase)
{
    if (tracks(tab, matchCase)) {
        copyOn(true);
        mend();
        if (m_text.size() == m_buffer->length())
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
    m_buffer = tab->buffer();
    m_serial = tab->Serial;
    m_matchCase = matchCase;
    m_changes = QObject::connect(m_buffer, &TextBuffer::changed, m_buffer,
                                 [this](qsizetype from, qsizetype removed, qsizetype added) { noteChange(from, removed, added); });
}

// The pieces end where the text can be read on from cheaply.
void SearchText::copyOn(bool all)
{
    if (m_whole || !m_buffer)
        return;
    const qsizetype length = m_buffer->length();
    if (all && m_copied < length / 2) { // one copy of the whole is quicker than many pieces
        m_text = m_buffer->text();
        if (!m_matchCase)
            foldAsciiInPlace(m_text);
        m_copied = length;
    } else {
        if (m_copied == 0) {
            m_text.reserve(length);
            platform::adviseHugePages(m_text.data(), m_text.capacity() * qsizetype(sizeof(QChar)));
        }
        const qsizetype to = m_buffer->pieceEnd(m_copied, all ? length : m_stepLength);
        QString piece = m_buffer->text(m_copied, to);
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
// size of the text. While the copy is being taken, a change in what it holds
// already takes it back to where the change begins.
void SearchText::noteChange(qsizetype from, qsizetype removed, qsizetype added)
{
    if (!m_whole) {
        if (from < m_copied) {
            m_copied = from;
            m_text.truncate(from);
        }
        return;
    }
    const qsizetype before = m_length;
    m_length = before - removed + added;
    const qsizetype keptEnd = qMax<qsizetype>(0, before - from - removed);
    m_same = qMin(m_same, from);
    m_sameEnd = qMin(m_sameEnd, keptEnd);
    m_same = qMin(m_same, m_length);
    m_sameEnd = qMin(m_sameEnd, m_length - m_same);
}

void SearchText::mend()
{
    if (m_same == m_length && m_sameEnd == m_length)
        return;
    QString changed = m_buffer->text(m_same, m_length - m_sameEnd);
    if (!m_matchCase)
        foldAsciiInPlace(changed);
    if (m_same + m_sameEnd > m_text.size()) {
        m_text = QString(); // cannot be mended; of() copies the text again
        return;
    }
    m_text.replace(m_same, m_text.size() - m_same - m_sameEnd, changed);
    m_same = m_sameEnd = m_length;
}

void SearchText::drop()
{
    QObject::disconnect(m_changes);
    m_steps.stop();
    m_buffer = nullptr;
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
