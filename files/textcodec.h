#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Turning file bytes into editor text and back. Editor text uses one '\n' per
// line break (the edit's own unit); documents on disk use CR LF.
namespace files {

inline const QString kUtf8 = QStringLiteral("UTF-8");
inline const QString kUtf8Bom = QStringLiteral("UTF-8 BOM");
inline const QString kAnsi = QStringLiteral("ANSI");
inline const QString kUtf16LE = QStringLiteral("UTF-16 LE");

// The encoding names in menu order; a tag outside 0..3 means "UTF-8".
QString encodingForTag(int tag);
const QStringList &encodingNames();

// Decodes by the byte-order mark (FF FE, FE FF, EF BB BF, in that order).
// Without a mark, valid UTF-8 is UTF-8 and anything else the ANSI code page.
// Every CR LF, lone CR and lone LF becomes '\n'.
QString decodeDocument(const QByteArray &bytes);

// Lone CR and CR LF become '\n'.
QString normalizeBreaks(QString text);

// Each line break ('\n', or the edit's own block separator U+2029) becomes
// CR LF.
QString toCrLf(QStringView editText);

// The bytes a save writes for `text` (taken as it stands) under `encoding`;
// an unknown name saves as UTF-8. *lossy tells whether the ANSI code page had
// to replace characters by '?'.
QByteArray encodeDocument(const QString &text, const QString &encoding, bool *lossy = nullptr);

// The same for the edit's text, whose line breaks ('\n' or U+2029) are
// written as CR LF, without an intermediate copy of the whole text.
QByteArray encodeEditText(QStringView editText, const QString &encoding, bool *lossy = nullptr);

// Whether the edit's text saves as ANSI without question marks.
bool fitsAnsi(QStringView editText);

} // namespace files
