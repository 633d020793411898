#include "files/textcodec.h"

#include "platform/ansicodepage.h"

#include <QStringDecoder>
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

QString toCrLf(const QString &editText)
{
    const auto isBreak = [](QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator; };
    qsizetype breaks = 0;
    for (QChar c : editText)
        breaks += isBreak(c);
    if (breaks == 0)
        return editText;
    QString out(editText.size() + breaks, Qt::Uninitialized);
    QChar *d = out.data();
    for (QChar c : editText) {
        if (isBreak(c)) {
            *d++ = u'\r';
            *d++ = u'\n';
        } else {
            *d++ = c;
        }
    }
    return out;
}

static QString decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool *error = nullptr)
{
    // A second mark after the one we removed is text (U+FEFF) and must stay.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (error)
        *error = decoder.hasError();
    return text;
}

QString decodeDocument(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = decodeWith(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodeWith(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = decodeWith(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3));
    } else {
        bool invalid = false;
        text = decodeWith(QStringDecoder::Utf8, bytes, &invalid);
        if (invalid)
            text = platform::ansiDecode(bytes);
    }
    return normalizeBreaks(std::move(text));
}

QByteArray encodeDocument(const QString &text, const QString &encoding, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (encoding == kUtf8Bom)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (encoding == kAnsi)
        return platform::ansiEncode(text, lossy);
    if (encoding == kUtf16LE) {
        QByteArray out(2 + 2 * text.size(), Qt::Uninitialized);
        out[0] = '\xFF';
        out[1] = '\xFE';
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + 2);
        return out;
    }
    return text.toUtf8();
}

} // namespace files
