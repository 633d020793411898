#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

#include "files/fileform.h"

// Turning file bytes into editor text and back. Editor text uses one '\n' per
// line break (the edit's own unit); a file's bytes use the break of its form.
class TextSnapshot;

namespace files {

// A byte that is not valid UTF-8 is kept in the text as one lone low
// surrogate, U+DC80..U+DCFF for the bytes 0x80..0xFF. No real text holds
// lone surrogates, so a UTF-8 save can write exactly the byte that was read.
constexpr char16_t kFirstByteEscape = 0xDC80;
constexpr char16_t kLastByteEscape = 0xDCFF;
inline bool isByteEscape(char16_t c)
{
    return c >= kFirstByteEscape && c <= kLastByteEscape;
}

// Decodes by the byte-order mark (FF FE, FE FF, EF BB BF, in that order).
// Without a mark, UTF-8 is chosen when the bytes are valid UTF-8 or mostly
// so (more valid multi-byte sequences than ill-formed ones), else the ANSI
// code page. Invalid UTF-8 bytes become byte escapes, and so do the bytes
// of U+FDD0 and U+FDD1, which the edit would turn into line breaks;
// unpaired surrogates of a UTF-16 file stay as they are. Every CR LF, lone
// CR and lone LF becomes '\n'. *form tells how the file was read: the
// encoding (a mark's, else UTF-8 or ANSI) and its most frequent break.
// With `kinds`, each line break's kind as it was read, one byte a break
// (a LineBreak), in order.
QString decodeDocument(const QByteArray &bytes, FileForm *form = nullptr, QByteArray *kinds = nullptr);

// The breaks of a file's bytes, counted as decodeDocument counts them.
BreakCounts countFileBreaks(const QByteArray &bytes);

// A session cache file holds an edit's text: UTF-8 with CR LF breaks and
// byte escapes written as their bytes, as earlier versions wrote every
// cache file. A text with an unpaired surrogate that is no byte escape (kept
// from a UTF-16 file) has no such form: its file begins with kCacheMarker,
// and every unpaired surrogate in it, byte escapes too, has the three-byte
// form of its code unit, so the text comes back unit for unit.
constexpr QByteArrayView kCacheMarker = "\xEF\xBF\xBEQuillet cache 2\n";

// The text of a cache file of either form.
QString decodeCache(const QByteArray &bytes);

// The cache file's bytes for an edit's text.
QByteArray encodeCache(QStringView editText);
// The same, the text read a piece at a time.
QByteArray encodeCache(const TextSnapshot &text);

// Whether a text (or a piece of it) needs the marked form.
bool needsMarkedCache(QStringView text);

// The same as encodeCache() for a text given in pieces (a piece must not end
// between the halves of a surrogate pair); `marked` from needsMarkedCache()
// of the whole text.
class CacheEncoder
{
public:
    explicit CacheEncoder(bool marked, qsizetype textLength = 0);
    void add(QStringView piece);
    // The bytes, the marker first when marked. The encoder is used up.
    QByteArray take();

private:
    bool m_marked;
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// Lone CR and CR LF become '\n'; with `kinds`, each break's kind is
// appended to it, one byte (a LineBreak) a break.
QString normalizeBreaks(QString text, QByteArray *kinds = nullptr);

// The bytes a save writes for the edit's text in `encoding`, mark included.
// Its line breaks ('\n' or U+2029) are written as `lineBreak`, without an
// intermediate copy of the whole text. UTF-8 writes a byte escape as its
// byte and any other unpaired surrogate as U+FFFD; UTF-16 writes an
// unpaired surrogate as it is but a byte escape as U+FFFD; ANSI writes both
// as '?'. *lossy tells whether the ANSI code page had to replace characters
// by '?'.
QByteArray encodeEditText(QStringView editText, Encoding encoding, LineBreak lineBreak, bool *lossy = nullptr);

// The same for a text given in pieces, so that no copy of the whole text is
// needed: the bytes grow as each piece is added. A piece must not end
// between the halves of a surrogate pair. With a form, a UTF-16 form's
// stray byte goes last.
class TextEncoder
{
public:
    // `textLength`: how long the whole text is, so that room is made once.
    TextEncoder(Encoding encoding, LineBreak lineBreak, qsizetype textLength = 0);
    TextEncoder(const FileForm &form, qsizetype textLength = 0);
    void add(QStringView piece);
    // One line break of the given kind, whatever the encoder's own.
    void addBreak(LineBreak lineBreak);
    // The bytes, mark first. The encoder is used up.
    QByteArray take(bool *lossy = nullptr);

private:
    qsizetype worstBytes(qsizetype units) const;
    void makeRoom(qsizetype bytes);

    Encoding m_encoding;
    LineBreak m_lineBreak;
    std::optional<char> m_strayByte;
    QByteArray m_bytes;
    qsizetype m_used = 0;
    bool m_lossy = false;
    char16_t m_before = 0;
};

inline QByteArray encodeEditText(QStringView editText, const FileForm &form, bool *lossy = nullptr)
{
    TextEncoder encoder(form, editText.size());
    encoder.add(editText);
    return encoder.take(lossy);
}

} // namespace files
