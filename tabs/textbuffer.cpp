/*
 * Builds the buffer's shared operations on its virtual methods, and lets anchors follow edits
 * through its change signal.
 */
#include "tabs/textbuffer.h"

void TextBuffer::forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength) const
{
    const qsizetype end = length();
    for (qsizetype from = 0; from < end;) {
        const qsizetype to = pieceEnd(from, pieceLength);
        Q_ASSERT(to > from);
        // The view is of a temporary string, so take must not keep it past the call.
        take(text(from, to));
        from = to;
    }
}

bool TextBuffer::undoGives(qsizetype, qsizetype, QStringView) const
{
    // False sends a caller such as TextFollower on to an ordinary edit.
    return false;
}

bool TextBuffer::redoGives(qsizetype, qsizetype, QStringView) const
{
    return false;
}

qsizetype TextBuffer::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : length();
}

TextAnchor::TextAnchor(const TextBuffer *buffer, qsizetype position, Stick stick)
    : m_position(position), m_stick(stick)
{
    // A replacement is taken as its removal, then its insertion.
    m_connection = QObject::connect(buffer, &TextBuffer::changed, [this](qsizetype from, qsizetype removed, qsizetype added) {
        // With from 4, 3 removed and 2 added, an anchor at 7 first goes to 4, then to 6 with
        // Stick::After; Stick::Before leaves it at 4.
        if (m_position >= from + removed)
            m_position -= removed;
        else if (m_position > from)
            m_position = from;
        if (m_position > from || (m_position == from && m_stick == Stick::After))
            m_position += added;
    });
}

TextAnchor::~TextAnchor()
{
    QObject::disconnect(m_connection);
}
