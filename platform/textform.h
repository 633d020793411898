#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// How a text file is encoded, as its byte-order mark tells.
enum class TextForm { Utf8, Utf8Bom, Utf16LE, Utf16BE };

struct MarkedText
{
    TextForm form = TextForm::Utf8;
    QString text;
    bool invalid = false; // the bytes were not valid in that form
};

// Tests the marks FF FE, FE FF, EF BB BF in that order; without one, UTF-8.
// The mark is not part of the text; a second mark behind it is (U+FEFF).
MarkedText decodeByMark(QByteArrayView bytes);

} // namespace platform
