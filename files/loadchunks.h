#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include "files/fileform.h"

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

// The same for UTF-16 (the mark at the start of `bytes`, two bytes): just
// behind an LF code unit, never inside a character.
inline qsizetype utf16ChunkEnd(QByteArrayView bytes, qsizetype from, qsizetype size, bool bigEndian)
{
    if (bytes.size() - from <= size)
        return bytes.size();
    const char first = bigEndian ? '\0' : '\n', second = bigEndian ? '\n' : '\0';
    auto isBreak = [&](qsizetype i) { return bytes[i] == first && bytes[i + 1] == second; };
    // Units start at even offsets; `from` is one such.
    const qsizetype last = size >= 2 ? from + (size - 2) / 2 * 2 : from - 2;
    for (qsizetype i = last; i >= from; i -= 2)
        if (isBreak(i))
            return i + 2;
    for (qsizetype i = last + 2; i + 1 < bytes.size(); i += 2)
        if (isBreak(i))
            return i + 2;
    return bytes.size();
}

// Decodes a file's bytes as decodeDocument does, a piece at a time, so a
// large file can be decoded between events: the pieces joined are exactly
// decodeDocument(bytes). Pieces end behind a line feed, where no character,
// no CR LF and no ill-formed sequence can be cut in two. A file without a
// mark that turns out to be in the ANSI code page (known only at its end)
// is decoded once more from its start: position() then goes back to 0, and
// the pieces decoded before are to be dropped.
// A piece of decoded text, and the kind of each of its line breaks as it
// was read (one byte, a LineBreak, a break).
struct DecodedPiece
{
    QString text;
    QByteArray kinds;
};

class PieceDecoder
{
public:
    explicit PieceDecoder(QByteArray bytes, qsizetype pieceSize = kLoadChunk);
    bool atEnd() const { return m_at >= m_bytes.size(); }
    // How far the decoding has come, in bytes.
    qsizetype position() const { return m_at; }
    void decodeNext();
    // How the file was read, once atEnd().
    FileForm form() const;
    // The pieces decoded since the last call; at the end the bytes are let go.
    QList<DecodedPiece> takeDecoded();

private:
    QByteArray m_bytes;
    qsizetype m_pieceSize;
    qsizetype m_at = 0;
    // From the mark; a file without one is UTF-8 until its end may show
    // that it is in the ANSI code page.
    Encoding m_encoding;
    qsizetype m_multiByte = 0;
    qsizetype m_invalid = 0;
    BreakCounts m_breaks;
    std::optional<char> m_strayByte;
    QList<DecodedPiece> m_pieces;
};

} // namespace files
