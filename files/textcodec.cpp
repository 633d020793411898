#include "files/textcodec.h"

#include "files/loadchunks.h"
#include "tabs/textbuffer.h"
#include "platform/ansicodepage.h"
#include "platform/asciirun.h"
#include "platform/hugepages.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace files {

QString normalizeBreaks(QString text, QByteArray *kinds)
{
    if (kinds) {
        for (const QChar *p = text.constData(), *end = p + text.size(); p < end; ++p) {
            if (*p == u'\n') {
                kinds->append(char(LineBreak::Lf));
            } else if (*p == u'\r') {
                const bool pair = p + 1 < end && p[1] == u'\n';
                kinds->append(char(pair ? LineBreak::CrLf : LineBreak::Cr));
                p += pair;
            }
        }
    }
    if (!text.contains(u'\r'))
        return text;
    // In place: the result is never longer than the input.
    QChar *out = text.data();
    const QChar *in = out;
    const QChar *const end = in + text.size();
    while (in < end) {
        if (*in == u'\r') {
            *out++ = u'\n';
            if (++in < end && *in == u'\n')
                ++in;
        } else {
            *out++ = *in++;
        }
    }
    text.truncate(out - text.constData());
    return text;
}

static bool isEditBreak(char16_t c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

namespace {

bool isUtf16(Encoding encoding)
{
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE;
}

// The encoding the file's byte-order mark names; without one, UTF-8 (which
// the content may yet show to be the ANSI code page).
Encoding markedEncoding(QByteArrayView bytes)
{
    for (Encoding marked : {Encoding::Utf8Bom, Encoding::Utf16LE, Encoding::Utf16BE})
        if (bytes.startsWith(markOf(marked)))
            return marked;
    return Encoding::Utf8;
}

struct Utf8Counts
{
    qsizetype multiByte = 0; // valid sequences of two to four bytes
    qsizetype invalid = 0;   // ill-formed sequences, each kept as escapes
};

// How far the bytes at p follow the UTF-8 form of RFC 3629 (no overlong
// forms, no surrogates, nothing beyond U+10FFFF): `length` bytes, which make
// a whole character when `complete`, else the longest ill-formed start (at
// least one byte) that is replaced as one.
struct Sequence
{
    int length;
    bool complete;
};

Sequence scanSequence(const uchar *p, const uchar *end)
{
    const uchar b = *p;
    int need = 0;
    uchar lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return {1, false};
    }
    int n = 1;
    for (; n < need && p + n < end; ++n) {
        const uchar c = p[n];
        if (c < lo || c > hi)
            break;
        lo = 0x80;
        hi = 0xBF;
    }
    return {n, n == need};
}

// The edit takes these two noncharacters for its own frame marks, and the
// paragraph separator for its own block ends, and turns them into line
// breaks; kept as their bytes, they survive a UTF-8 save.
bool editCannotHold(char32_t u)
{
    return u == 0xFDD0 || u == 0xFDD1 || u == QChar::ParagraphSeparator;
}

// UTF-8 in which every byte of an ill-formed sequence, and of a character
// the edit cannot hold, becomes a byte escape.
QString decodeUtf8(QByteArrayView bytes, Utf8Counts *counts)
{
    // Valid files, nearly all of them, take Qt's faster decoder.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString valid = strict.decode(bytes);
    if (!strict.hasError() && !valid.contains(QChar(0xFDD0)) && !valid.contains(QChar(0xFDD1)) &&
        !valid.contains(QChar::ParagraphSeparator))
        return valid;
    valid = QString();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            *d++ = *p++;
            continue;
        }
        const Sequence seq = scanSequence(p, end);
        if (!seq.complete) {
            for (int i = 0; i < seq.length; ++i)
                *d++ = char16_t(0xDC00 | *p++);
            ++counts->invalid;
            continue;
        }
        ++counts->multiByte;
        char32_t u = *p & (0x7F >> seq.length);
        for (int i = 1; i < seq.length; ++i)
            u = (u << 6) | (p[i] & 0x3F);
        if (editCannotHold(u)) {
            for (int i = 0; i < seq.length; ++i)
                *d++ = char16_t(0xDC00 | *p++);
            continue;
        }
        p += seq.length;
        if (u > 0xFFFF) {
            *d++ = QChar::highSurrogate(u);
            *d++ = QChar::lowSurrogate(u);
        } else {
            *d++ = char16_t(u);
        }
    }
    out.truncate(d - reinterpret_cast<char16_t *>(out.data()));
    return out;
}

// Code units as they are, unpaired surrogates included; a last odd byte
// becomes U+FFFD.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString out(units + bytes.size() % 2, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    if (bigEndian)
        qFromBigEndian<char16_t>(bytes.data(), units, d);
    else
        qFromLittleEndian<char16_t>(bytes.data(), units, d);
    if (bytes.size() % 2)
        d[units] = QChar::ReplacementCharacter;
    return out;
}

// A file without a mark is UTF-8 while its valid multi-byte sequences
// outnumber the ill-formed ones; else the ANSI code page.
bool readsAsAnsi(qsizetype multiByte, qsizetype invalid)
{
    return invalid > 0 && multiByte <= invalid;
}

QString decodeUnmarked(QByteArrayView bytes, Encoding *encoding)
{
    Utf8Counts counts;
    QString text = decodeUtf8(bytes, &counts);
    *encoding = Encoding::Utf8;
    if (readsAsAnsi(counts.multiByte, counts.invalid)) {
        *encoding = Encoding::Ansi;
        return platform::ansiDecode(bytes.toByteArray());
    }
    return text;
}

BreakCounts countTextBreaks(QStringView text)
{
    return files::countBreaks(text.utf16(), text.utf16() + text.size());
}

FileForm formOf(Encoding encoding, const BreakCounts &breaks)
{
    FileForm form;
    form.encoding = encoding;
    form.lineBreak = breaks.mostFrequent();
    form.fileLineBreak = form.lineBreak;
    form.mixedBreaks = breaks.mixed();
    return form;
}

} // namespace

QString decodeDocument(const QByteArray &bytes, FileForm *form, QByteArray *kinds)
{
    Utf8Counts ignored;
    Encoding encoding = markedEncoding(bytes);
    const QByteArrayView afterMark = QByteArrayView(bytes).sliced(markOf(encoding).size());
    QString text;
    std::optional<char> stray;
    if (isUtf16(encoding)) {
        QByteArrayView units = afterMark;
        if (units.size() % 2) {
            stray = units.back();
            units.chop(1);
        }
        text = decodeUtf16(units, encoding == Encoding::Utf16BE);
    } else if (encoding == Encoding::Utf8Bom) {
        text = decodeUtf8(afterMark, &ignored);
    } else {
        text = decodeUnmarked(bytes, &encoding);
    }
    if (form) {
        *form = formOf(encoding, countTextBreaks(text));
        form->strayByte = stray;
    }
    return normalizeBreaks(std::move(text), kinds);
}

BreakCounts countFileBreaks(const QByteArray &bytes)
{
    // CR and LF are single bytes in UTF-8 and in the ANSI code page.
    const Encoding encoding = markedEncoding(bytes);
    if (isUtf16(encoding))
        return countTextBreaks(decodeUtf16(QByteArrayView(bytes).sliced(2), encoding == Encoding::Utf16BE));
    return files::countBreaks(bytes.constData(), bytes.constData() + bytes.size());
}

PieceDecoder::PieceDecoder(QByteArray bytes, qsizetype pieceSize)
    : m_bytes(std::move(bytes)), m_pieceSize(pieceSize), m_encoding(markedEncoding(m_bytes))
{
    m_at = markOf(m_encoding).size();
}

void PieceDecoder::decodeNext()
{
    if (atEnd())
        return;
    const bool utf16 = isUtf16(m_encoding);
    const qsizetype end = utf16 ? utf16ChunkEnd(m_bytes, m_at, m_pieceSize, m_encoding == Encoding::Utf16BE)
                                : loadChunkEnd(m_bytes, m_at, m_pieceSize);
    QByteArrayView piece = QByteArrayView(m_bytes).sliced(m_at, end - m_at);
    m_at = end;
    if (utf16 && atEnd() && piece.size() % 2) {
        m_strayByte = piece.back();
        piece.chop(1);
    }
    auto append = [this](QString text) {
        m_breaks += countTextBreaks(text);
        DecodedPiece piece;
        piece.text = normalizeBreaks(std::move(text), &piece.kinds);
        m_pieces.append(std::move(piece));
    };
    if (utf16) {
        append(decodeUtf16(piece, m_encoding == Encoding::Utf16BE));
        return;
    }
    if (m_encoding == Encoding::Ansi) {
        append(platform::ansiDecode(QByteArray::fromRawData(piece.data(), piece.size())));
        return;
    }
    Utf8Counts counts;
    append(decodeUtf8(piece, &counts));
    if (counts.invalid == 0) // valid: the fast decoder counted nothing
        counts.multiByte = std::count_if(piece.begin(), piece.end(), [](char c) { return uchar(c) >= 0xC0; });
    m_multiByte += counts.multiByte;
    m_invalid += counts.invalid;
    // decodeUnmarked's choice, from the counts of the whole file: in the
    // ANSI code page, the pieces are decoded again from the start.
    if (atEnd() && m_encoding == Encoding::Utf8 && readsAsAnsi(m_multiByte, m_invalid)) {
        m_pieces.clear(); // the breaks counted stay: they are the same bytes
        m_encoding = Encoding::Ansi;
        m_at = 0;
    }
}

FileForm PieceDecoder::form() const
{
    FileForm form = formOf(m_encoding, m_breaks);
    form.strayByte = m_strayByte;
    return form;
}

QList<DecodedPiece> PieceDecoder::takeDecoded()
{
    if (atEnd())
        m_bytes = QByteArray();
    return std::exchange(m_pieces, {});
}

// In a cache file of the present form an unpaired surrogate is written as
// the three bytes ED A0..BF 80..BF, which decodeUtf8() takes for three byte
// escapes, and no byte is ever written bare: each such triple is the unit.
static void joinSurrogates(QString &text)
{
    char16_t *d = reinterpret_cast<char16_t *>(text.data());
    const char16_t *p = d;
    const char16_t *const end = p + text.size();
    auto isEscapeOf = [](char16_t c, uchar low, uchar high) { return c >= (0xDC00 | low) && c <= (0xDC00 | high); };
    while (p < end) {
        if (*p == 0xDCED && end - p >= 3 && isEscapeOf(p[1], 0xA0, 0xBF) && isEscapeOf(p[2], 0x80, 0xBF)) {
            *d++ = char16_t(0xD000 | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            *d++ = *p++;
        }
    }
    text.truncate(d - reinterpret_cast<const char16_t *>(text.constData()));
}

QString decodeCache(const QByteArray &bytes)
{
    Utf8Counts ignored;
    if (!bytes.startsWith(kCacheMarker))
        return normalizeBreaks(decodeUtf8(bytes, &ignored));
    QString text = decodeUtf8(QByteArrayView(bytes).sliced(kCacheMarker.size()), &ignored);
    joinSurrogates(text);
    return normalizeBreaks(std::move(text));
}

namespace {

// UTF-8 straight from the text to `d`; each line break becomes `lineBreak`
// on the way. A byte escape becomes its byte again, any other unpaired
// surrogate U+FFFD; with `surrogatesAsUnits` (a cache file) every unpaired
// surrogate gets the three-byte form of its unit instead. Returns the end
// of what was written.
uchar *utf8(QStringView text, QByteArrayView lineBreak, uchar *d, bool surrogatesAsUnits = false)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        quint64 units;
        if (end - p >= 4 && platform::isPlainAsciiQuad(p, &units)) {
            qToLittleEndian(platform::packAsciiQuad(units), d);
            d += 4;
            p += 4;
            continue;
        }
        const char16_t c = *p++;
        if (isEditBreak(c)) {
            for (char b : lineBreak)
                *d++ = uchar(b);
        } else if (c < 0x80) {
            *d++ = uchar(c);
        } else if (c < 0x800) {
            *d++ = uchar(0xC0 | (c >> 6));
            *d++ = uchar(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *d++ = uchar(0xF0 | (u >> 18));
            *d++ = uchar(0x80 | ((u >> 12) & 0x3F));
            *d++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *d++ = uchar(0x80 | (u & 0x3F));
        } else if (isByteEscape(c) && !surrogatesAsUnits) {
            *d++ = uchar(c & 0xFF);
        } else if (QChar::isSurrogate(c) && !surrogatesAsUnits) {
            *d++ = 0xEF;
            *d++ = 0xBF;
            *d++ = 0xBD;
        } else {
            *d++ = uchar(0xE0 | (c >> 12));
            *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *d++ = uchar(0x80 | (c & 0x3F));
        }
    }
    return d;
}

// UTF-16 to `d`, in one pass. A byte escape that is not the low half of a
// pair has no UTF-16 form of its own and becomes U+FFFD; *before is the
// unit before the text, and the last unit of it afterwards.
uchar *utf16(QStringView text, bool bigEndian, QStringView lineBreak, uchar *d, char16_t *before)
{
    auto put = [&d, bigEndian](char16_t u) {
        if (bigEndian)
            qToBigEndian(u, d);
        else
            qToLittleEndian(u, d);
        d += 2;
    };
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        quint64 units;
        if (end - p >= 4 && platform::isPlainAsciiQuad(p, &units)) {
            if (bigEndian)
                qToBigEndian<char16_t>(p, 4, d);
            else
                qToLittleEndian<char16_t>(p, 4, d);
            d += 8;
            p += 4;
            *before = 0;
            continue;
        }
        const char16_t c = *p++;
        if (isEditBreak(c)) {
            for (QChar b : lineBreak)
                put(b.unicode());
        } else {
            put(isByteEscape(c) && !QChar::isHighSurrogate(*before) ? char16_t(QChar::ReplacementCharacter) : c);
        }
        *before = c;
    }
    return d;
}

QByteArrayView lineBreakBytes(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::CrLf:
        return "\r\n";
    case LineBreak::Lf:
        return "\n";
    case LineBreak::Cr:
        return "\r";
    }
    return {};
}

} // namespace

TextEncoder::TextEncoder(Encoding encoding, LineBreak lineBreak, qsizetype textLength)
    : m_encoding(encoding), m_lineBreak(lineBreak)
{
    const QByteArrayView mark = isUtf16(encoding) ? QByteArrayView() : markOf(encoding);
    makeRoom(mark.size() + 2 + worstBytes(textLength));
    std::copy(mark.begin(), mark.end(), m_bytes.data());
    m_used = mark.size();
    if (isUtf16(encoding)) {
        m_bytes[0] = encoding == Encoding::Utf16BE ? '\xFE' : '\xFF';
        m_bytes[1] = encoding == Encoding::Utf16BE ? '\xFF' : '\xFE';
        m_used = 2;
    }
}

TextEncoder::TextEncoder(const FileForm &form, qsizetype textLength) : TextEncoder(form.encoding, form.lineBreak, textLength)
{
    if (form.strayByte && isUtf16(form.encoding))
        m_strayByte = form.strayByte;
}

// What `units` of text take at most: UTF-8 three bytes a unit (a line
// break no more), UTF-16 two and a break two units, ANSI one and a break two.
qsizetype TextEncoder::worstBytes(qsizetype units) const
{
    switch (m_encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return 3 * units;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return 4 * units;
    case Encoding::Ansi:
        return 2 * units;
    }
    return 4 * units;
}

void TextEncoder::makeRoom(qsizetype bytes)
{
    if (m_bytes.size() - m_used >= bytes)
        return;
    m_bytes.resize(qMax(m_used + bytes, m_bytes.size() + m_bytes.size() / 2));
    platform::adviseHugePages(m_bytes.data(), m_bytes.size());
}

void TextEncoder::add(QStringView piece)
{
    if (m_encoding == Encoding::Ansi) {
        bool lossy = false;
        const QByteArray bytes = platform::ansiEncodeLines(piece, lineBreakBytes(m_lineBreak), &lossy);
        m_lossy = m_lossy || lossy;
        makeRoom(bytes.size());
        std::copy(bytes.begin(), bytes.end(), m_bytes.data() + m_used);
        m_used += bytes.size();
        return;
    }
    makeRoom(worstBytes(piece.size()));
    auto *d = reinterpret_cast<uchar *>(m_bytes.data()) + m_used;
    const uchar *end = isUtf16(m_encoding)
                           ? utf16(piece, m_encoding == Encoding::Utf16BE, lineBreakText(m_lineBreak), d, &m_before)
                           : utf8(piece, lineBreakBytes(m_lineBreak), d);
    m_used += end - d;
}

void TextEncoder::addBreak(LineBreak lineBreak)
{
    const LineBreak own = std::exchange(m_lineBreak, lineBreak);
    add(u"\n");
    m_lineBreak = own;
}

QByteArray TextEncoder::take(bool *lossy)
{
    if (lossy)
        *lossy = m_lossy;
    m_bytes.truncate(m_used);
    if (m_strayByte)
        m_bytes += *m_strayByte;
    return std::exchange(m_bytes, {});
}

QByteArray encodeEditText(QStringView editText, Encoding encoding, LineBreak lineBreak, bool *lossy)
{
    TextEncoder encoder(encoding, lineBreak, editText.size());
    encoder.add(editText);
    return encoder.take(lossy);
}

bool needsMarkedCache(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        if (!QChar::isSurrogate(*p))
            continue;
        if (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            ++p;
        else if (!isByteEscape(*p))
            return true;
    }
    return false;
}

CacheEncoder::CacheEncoder(bool marked, qsizetype textLength)
    : m_marked(marked), m_bytes(kCacheMarker.size() + 3 * textLength, Qt::Uninitialized)
{
    if (!marked)
        return;
    std::copy(kCacheMarker.begin(), kCacheMarker.end(), m_bytes.data());
    m_used = kCacheMarker.size();
}

void CacheEncoder::add(QStringView piece)
{
    const qsizetype room = 3 * piece.size(); // a CR LF in place of one unit, a pair's four bytes for two
    if (m_bytes.size() - m_used < room)
        m_bytes.resize(qMax(m_used + room, m_bytes.size() + m_bytes.size() / 2));
    auto *d = reinterpret_cast<uchar *>(m_bytes.data()) + m_used;
    m_used += utf8(piece, "\r\n", d, m_marked) - d;
}

QByteArray CacheEncoder::take()
{
    m_bytes.truncate(m_used);
    return std::exchange(m_bytes, {});
}

QByteArray encodeCache(QStringView editText)
{
    CacheEncoder encoder(needsMarkedCache(editText), editText.size());
    encoder.add(editText);
    return encoder.take();
}

QByteArray encodeCache(const TextSnapshot &text)
{
    bool marked = false; // no piece ends inside a pair, so each can tell
    text.forEachPiece([&marked](QStringView piece) { marked = marked || needsMarkedCache(piece); });
    CacheEncoder encoder(marked, text.length());
    text.forEachPiece([&encoder](QStringView piece) { encoder.add(piece); });
    return encoder.take();
}

} // namespace files
