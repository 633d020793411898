/*
 * Walks a text in pieces, finds line ends and moves anchors with edits, through the buffer's
 * virtual methods and its change signal.
 */
#include "tabs/textbuffer_new.h"

void TextBuffer::forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength) const
{
    const qsizetype end = length();
    for (qsizetype from = 0; from < end;) {
        // Must lie beyond from, or the loop would never end.
        const qsizetype to = pieceEnd(from, pieceLength);
        take(text(from, to));
        from = to;
    }
}

qsizetype TextBuffer::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : length();
}

TextAnchor::TextAnchor(const TextBuffer *buffer, qsizetype position, Stick stick)
    : m_position(position), m_stick(stick)
{
    m_connection = QObject::connect(buffer, &TextBuffer::changed, [this](qsizetype from, qsizetype removed, qsizetype added) {
        if (m_position > from + removed || (m_position == from + removed && removed == 0 && m_stick == Stick::After && added))
            m_position += added - removed;
        else if (m_position > from)
            m_position = m_stick == Stick::After ? from + added : from;
    });
}

TextAnchor::~TextAnchor()
{
    // The lambda holds this, so the connection must not outlive the anchor.
    QObject::disconnect(m_connection);
}
