/*
 * Picks the encoding from the mark at the start of the bytes, then decodes what follows the mark
 * in a single call.
 */
#include "platform/textform.h"

#include <QStringDecoder>

namespace platform {

MarkedText decodeByMark(QByteArrayView bytes)
{
    MarkedText result;
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype mark = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        result.form = TextForm::Utf16LE;
        encoding = QStringDecoder::Utf16LE;
        mark = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        result.form = TextForm::Utf16BE;
        encoding = QStringDecoder::Utf16BE;
        mark = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.form = TextForm::Utf8Bom;
        mark = 3;
    }
    // ConvertInitialBom keeps a second mark as U+FEFF in the text; Stateless makes a sequence cut
    // short at the end count as an error.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    result.text = decoder.decode(bytes.sliced(mark));
    result.invalid = decoder.hasError();
    return result;
}

} // namespace platform
