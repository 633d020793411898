#include "files/textcodec.h"

#include "platform/ansicodepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

QString normalizeBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString toCrLf(const QString &editText)
{
    QString out = editText;
    out.replace(u'\n', QStringLiteral("\r\n"));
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
    return normalizeBreaks(text);
}

QByteArray encodeDocument(const QString &text, const QString &encoding, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (encoding == kUtf8Bom)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (encoding == kAnsi)
        return platform::ansiEncode(text, lossy);
    if (encoding == kUtf16LE)
        return QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    return text.toUtf8();
}

} // namespace files
