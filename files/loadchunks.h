#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace files {

// A large file goes into its edit in pieces of about this many bytes.
constexpr qsizetype kLoadChunk = qsizetype(1) << 18;

// Where the piece of `bytes` that starts at `from` ends: just behind the last
// LF within `size` bytes, or, when a line is longer, behind its own end, so no
// line is split (and laid out again for every piece).
inline qsizetype loadChunkEnd(QByteArrayView bytes, qsizetype from, qsizetype size = kLoadChunk)
{
    if (bytes.size() - from <= size)
        return bytes.size();
    const qsizetype lastBreak = bytes.lastIndexOf('\n', from + size - 1);
    if (lastBreak >= from)
        return lastBreak + 1;
    const qsizetype lineEnd = bytes.indexOf('\n', from + size);
    return lineEnd < 0 ? bytes.size() : lineEnd + 1;
}

// Decodes a file's bytes as decodeDocument does, a piece at a time, so a
// large file can be decoded between events: the pieces joined are exactly
// decodeDocument(bytes). UTF-8 is cut behind LF bytes, where no character
// and no ill-formed sequence can be cut in two; UTF-16 and a file that turns
// out to be in the ANSI code page come as one piece.
class PieceDecoder
{
public:
    explicit PieceDecoder(QByteArray bytes, qsizetype pieceSize = kLoadChunk);
    bool atEnd() const { return m_at >= m_bytes.size(); }
    void decodeNext();
    // The pieces, once atEnd(); the bytes are let go.
    QList<QString> takePieces();

private:
    QByteArray m_bytes;
    qsizetype m_pieceSize;
    qsizetype m_at = 0;
    bool m_unmarked = false;
    qsizetype m_multiByte = 0;
    qsizetype m_invalid = 0;
    QList<QString> m_pieces;
};

} // namespace files
