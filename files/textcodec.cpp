#include "files/textcodec.h"

#include "platform/ansicodepage.h"
#include "platform/textform.h"

#include <QtEndian>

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

QString decodeDocument(const QByteArray &bytes)
{
    platform::MarkedText decoded = platform::decodeByMark(bytes);
    if (decoded.form == platform::TextForm::Utf8 && decoded.invalid)
        decoded.text = platform::ansiDecode(bytes);
    return normalizeBreaks(std::move(decoded.text));
}

namespace {

// UTF-8 straight from the text; with convertBreaks each line break becomes
// CR LF on the way. A lone surrogate becomes '?', as QString::toUtf8 does.
QByteArray utf8(QStringView text, bool convertBreaks, QByteArrayView mark)
{
    QByteArray out(mark.size() + 3 * text.size(), Qt::Uninitialized);
    auto *d = reinterpret_cast<uchar *>(out.data());
    for (char c : mark)
        *d++ = uchar(c);
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (convertBreaks && isEditBreak(c)) {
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
        } else if (QChar::isSurrogate(c)) {
            *d++ = '?';
        } else {
            *d++ = uchar(0xE0 | (c >> 12));
            *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *d++ = uchar(0x80 | (c & 0x3F));
        }
    }
    out.truncate(reinterpret_cast<char *>(d) - out.constData());
    return out;
}

QByteArray utf16le(QStringView text, bool convertBreaks)
{
    qsizetype breaks = 0;
    if (convertBreaks)
        for (QChar c : text)
            breaks += isEditBreak(c.unicode());
    QByteArray out(2 + 2 * (text.size() + breaks), Qt::Uninitialized);
    out[0] = '\xFF';
    out[1] = '\xFE';
    if (breaks == 0) {
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + 2);
        return out;
    }
    char *d = out.data() + 2;
    auto put = [&d](char16_t u) {
        *d++ = char(u & 0xFF);
        *d++ = char(u >> 8);
    };
    for (QChar c : text) {
        if (isEditBreak(c.unicode())) {
            put(u'\r');
            put(u'\n');
        } else {
            put(c.unicode());
        }
    }
    return out;
}

QByteArray encode(QStringView text, const QString &encoding, bool convertBreaks, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (encoding == kUtf8Bom)
        return utf8(text, convertBreaks, "\xEF\xBB\xBF");
    if (encoding == kAnsi)
        return platform::ansiEncode(convertBreaks ? toCrLf(text) : text.toString(), lossy);
    if (encoding == kUtf16LE)
        return utf16le(text, convertBreaks);
    return utf8(text, convertBreaks, {});
}

} // namespace

QByteArray encodeDocument(const QString &text, const QString &encoding, bool *lossy)
{
    return encode(text, encoding, false, lossy);
}

QByteArray encodeEditText(QStringView editText, const QString &encoding, bool *lossy)
{
    return encode(editText, encoding, true, lossy);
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
