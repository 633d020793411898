#pragma once
#include <QByteArray>
#include <QString>

// The system's ANSI code page: the active code page on Windows, Windows-1252
// elsewhere.
namespace platform {

QString ansiDecode(const QByteArray &bytes);

// Characters the code page cannot represent become '?'; *lossy tells whether
// that happened.
QByteArray ansiEncode(const QString &text, bool *lossy = nullptr);

// The same for an edit's text, whose line breaks ('\n' and U+2029) are
// written as `lineBreak` (CR LF, LF or CR), without a converted copy of the
// whole text.
QByteArray ansiEncodeLines(QStringView text, QByteArrayView lineBreak, bool *lossy = nullptr);

} // namespace platform
