#include "files/textcodec.h"

#include "files/loadchunks.h"
#include "platform/ansicodepage.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace files {

const QStringList &encodingNames()
{
    static const QStringList names{kUtf8, kUtf8Bom, kAnsi, kUtf16LE};
    return names;
}

QString encodingForTag(int tag)
{
    return tag >= 0 && tag < encodingNames().size() ? encodingNames()[tag] : kUtf8;
}

QString normalizeBreaks(QString text)
{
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

QString toCrLf(QStringView editText)
{
    qsizetype breaks = 0;
    for (QChar c : editText)
        breaks += isEditBreak(c.unicode());
    if (breaks == 0)
        return editText.toString();
    QString out(editText.size() + breaks, Qt::Uninitialized);
    QChar *d = out.data();
    for (QChar c : editText) {
        if (isEditBreak(c.unicode())) {
            *d++ = u'\r';
            *d++ = u'\n';
        } else {
            *d++ = c;
        }
    }
    return out;
}

namespace {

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

// The edit takes these two noncharacters for its own frame marks and turns
// them into line breaks; kept as their bytes, they survive a UTF-8 save.
bool editCannotHold(char32_t u)
{
    return u == 0xFDD0 || u == 0xFDD1;
}

// UTF-8 in which every byte of an ill-formed sequence, and of a character
// the edit cannot hold, becomes a byte escape.
QString decodeUtf8(QByteArrayView bytes, Utf8Counts *counts)
{
    // Valid files, nearly all of them, take Qt's faster decoder.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString valid = strict.decode(bytes);
    if (!strict.hasError() && !valid.contains(QChar(0xFDD0)) && !valid.contains(QChar(0xFDD1)))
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

QString decodeUnmarked(QByteArrayView bytes)
{
    Utf8Counts counts;
    QString text = decodeUtf8(bytes, &counts);
    if (readsAsAnsi(counts.multiByte, counts.invalid))
        return platform::ansiDecode(bytes.toByteArray());
    return text;
}

} // namespace

QString decodeDocument(const QByteArray &bytes)
{
    Utf8Counts ignored;
    if (bytes.startsWith("\xFF\xFE"))
        return normalizeBreaks(decodeUtf16(QByteArrayView(bytes).sliced(2), false));
    if (bytes.startsWith("\xFE\xFF"))
        return normalizeBreaks(decodeUtf16(QByteArrayView(bytes).sliced(2), true));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return normalizeBreaks(decodeUtf8(QByteArrayView(bytes).sliced(3), &ignored));
    return normalizeBreaks(decodeUnmarked(bytes));
}

PieceDecoder::PieceDecoder(QByteArray bytes, qsizetype pieceSize) : m_bytes(std::move(bytes)), m_pieceSize(pieceSize)
{
    if (m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF")) {
        m_pieces.append(decodeDocument(m_bytes));
        m_at = m_bytes.size();
    } else if (m_bytes.startsWith("\xEF\xBB\xBF")) {
        m_at = 3;
    } else {
        m_unmarked = true;
    }
}

void PieceDecoder::decodeNext()
{
    if (atEnd())
        return;
    const qsizetype end = loadChunkEnd(m_bytes, m_at, m_pieceSize);
    const QByteArrayView piece = QByteArrayView(m_bytes).sliced(m_at, end - m_at);
    Utf8Counts counts;
    m_pieces.append(normalizeBreaks(decodeUtf8(piece, &counts)));
    if (counts.invalid == 0) // valid: the fast decoder counted nothing
        counts.multiByte = std::count_if(piece.begin(), piece.end(), [](char c) { return uchar(c) >= 0xC0; });
    m_multiByte += counts.multiByte;
    m_invalid += counts.invalid;
    m_at = end;
    // decodeUnmarked's choice, from the counts of the whole file
    if (atEnd() && m_unmarked && readsAsAnsi(m_multiByte, m_invalid))
        m_pieces = {normalizeBreaks(platform::ansiDecode(m_bytes))};
}

QList<QString> PieceDecoder::takePieces()
{
    m_bytes = QByteArray();
    return std::exchange(m_pieces, {});
}

QString decodeCache(const QByteArray &bytes)
{
    Utf8Counts ignored;
    return normalizeBreaks(decodeUtf8(bytes, &ignored));
}

namespace {

// UTF-8 straight from the text; each line break becomes CR LF on the way. A byte escape becomes its byte again, any other unpaired
// surrogate U+FFFD.
QByteArray utf8(QStringView text, QByteArrayView mark)
{
    QByteArray out(mark.size() + 3 * text.size(), Qt::Uninitialized);
    auto *d = reinterpret_cast<uchar *>(out.data());
    for (char c : mark)
        *d++ = uchar(c);
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (isEditBreak(c)) {
            *d++ = '\r';
            *d++ = '\n';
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
        } else if (isByteEscape(c)) {
            *d++ = uchar(c & 0xFF);
        } else if (QChar::isSurrogate(c)) {
            *d++ = 0xEF;
            *d++ = 0xBF;
            *d++ = 0xBD;
        } else {
            *d++ = uchar(0xE0 | (c >> 12));
            *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *d++ = uchar(0x80 | (c & 0x3F));
        }
    }
    out.truncate(reinterpret_cast<char *>(d) - out.constData());
    return out;
}

// A byte escape (not the low half of a pair) has no UTF-16 form of its own.
bool isLoneByteEscape(QStringView text, qsizetype i)
{
    return isByteEscape(text[i].unicode()) && !(i > 0 && text[i - 1].isHighSurrogate());
}

QByteArray utf16le(QStringView text)
{
    qsizetype breaks = 0;
    bool escapes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        breaks += isEditBreak(text[i].unicode());
        escapes = escapes || isLoneByteEscape(text, i);
    }
    QByteArray out(2 + 2 * (text.size() + breaks), Qt::Uninitialized);
    out[0] = '\xFF';
    out[1] = '\xFE';
    if (breaks == 0 && !escapes) {
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + 2);
        return out;
    }
    char *d = out.data() + 2;
    auto put = [&d](char16_t u) {
        *d++ = char(u & 0xFF);
        *d++ = char(u >> 8);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isEditBreak(c)) {
            put(u'\r');
            put(u'\n');
        } else {
            put(isLoneByteEscape(text, i) ? char16_t(QChar::ReplacementCharacter) : c);
        }
    }
    return out;
}

} // namespace

QByteArray encodeEditText(QStringView editText, const QString &encoding, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (encoding == kUtf8Bom)
        return utf8(editText, "\xEF\xBB\xBF");
    if (encoding == kAnsi)
        return platform::ansiEncode(toCrLf(editText), lossy);
    if (encoding == kUtf16LE)
        return utf16le(editText);
    return utf8(editText, {});
}

bool fitsAnsi(QStringView editText)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= editText.size(); ++i)
        if (i == editText.size() || isEditBreak(editText[i].unicode())) {
            if (!platform::ansiRepresentable(editText.mid(start, i - start)))
                return false;
            start = i + 1;
        }
    return true;
}

} // namespace files
