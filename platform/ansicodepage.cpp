/*
 * Converts text to and from an 8-bit code page, with one of two implementations chosen at compile
 * time. On Windows the system's conversion functions do the work, called once to measure and once
 * to fill. Elsewhere bytes map to the code point of the same value, except for a 32-entry table
 * that serves both directions. Encoding with line breaks goes through a converted string on
 * Windows and through a single pass elsewhere.
 */
#include "platform/ansicodepage.h"
#include "platform/asciirun.h"

#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

QString ansiDecode(const QByteArray &bytes)
{
    // The system call reports a length of 0 as an error, so empty input is answered here.
    if (bytes.isEmpty())
        return {};
    // The length is passed explicitly, so n counts no terminating zero and is exactly the size of
    // the result.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString out(n, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(out.data()), n);
    return out;
}

QByteArray ansiEncode(const QString &text, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (text.isEmpty())
        return {};
    const auto *w = reinterpret_cast<const wchar_t *>(text.utf16());
    const int n = WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), nullptr, 0, "?", nullptr);
    QByteArray out(n, Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), out.data(), n, "?", &usedDefault);
    if (lossy)
        *lossy = usedDefault != FALSE;
    return out;
}

QByteArray ansiEncodeLines(QStringView text, QByteArrayView lineBreak, bool *lossy)
{
    const QString breakText = QString::fromLatin1(lineBreak);
    QString converted;
    // A break already counts as one unit in the text, so just its extra length is added: "a\nb"
    // with CR LF needs 3 + 1 = 4 units.
    converted.reserve(text.size() + (breakText.size() - 1) * (text.count(u'\n') + text.count(QChar::ParagraphSeparator)));
    for (QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator)
            converted += breakText;
        else
            converted += c;
    }
    return ansiEncode(converted, lossy);
}

#else

namespace {

// Windows-1252, bytes 0x80..0x9F. The five bytes Windows leaves undefined map
// to the C1 control of the same value, as Windows itself decodes them, so any
// byte sequence survives a decode and encode unchanged.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns the byte for c, or -1 if there is none. U+20AC is entry 0 of the table and gives 0x80;
// U+0080 is not in the table and gives -1.
int encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QString ansiDecode(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (char b : bytes) {
        // A plain char may be signed, which would make bytes from 0x80 up negative and spoil both
        // the range test and the index.
        const auto u = static_cast<unsigned char>(b);
        *d++ = QChar(u >= 0x80 && u < 0xA0 ? kHigh[u - 0x80] : char16_t(u));
    }
    return out;
}

namespace {

// With a `lineBreak`, each '\n' and U+2029 becomes it on the way.
QByteArray encode(QStringView text, std::optional<QByteArrayView> lineBreak, bool *lossy)
{
    qsizetype breaks = 0;
    if (lineBreak)
        breaks = std::count_if(text.begin(), text.end(),
                               [](QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator; });
    bool lost = false;
    // This is an upper bound: a unit gives at most one byte, and a break gives the length of
    // lineBreak.
    QByteArray out(text.size() + breaks * (lineBreak ? lineBreak->size() - 1 : 0), Qt::Uninitialized);
    char *d = out.data();
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        quint64 units;
        // A quad holding a line feed fails this test and goes through the single-unit path below,
        // so breaks are still replaced. The length check keeps the read inside the text.
        if (end - p >= 4 && isPlainAsciiQuad(p, &units)) {
            for (int i = 0; i < 4; ++i)
                *d++ = char(units >> (16 * i));
            p += 4;
            continue;
        }
        const char16_t c = *p++;
        if (lineBreak && (c == u'\n' || c == QChar::ParagraphSeparator)) {
            for (char b : *lineBreak)
                *d++ = b;
            continue;
        }
        const int b = encodeChar(c);
        if (b >= 0) {
            *d++ = char(b);
            continue;
        }
        lost = true;
        *d++ = '?';
        // A character beyond U+FFFF is one character: one question mark.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            ++p;
    }
    // A surrogate pair takes two units of room but writes one '?', so the end may be unused.
    out.truncate(d - out.constData());
    if (lossy)
        *lossy = lost;
    return out;
}

} // namespace

QByteArray ansiEncode(const QString &text, bool *lossy)
{
    return encode(text, std::nullopt, lossy);
}

QByteArray ansiEncodeLines(QStringView text, QByteArrayView lineBreak, bool *lossy)
{
    return encode(text, lineBreak, lossy);
}

#endif

} // namespace platform
