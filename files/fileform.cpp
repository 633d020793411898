/*
 * Turns encodings and line breaks into the names shown and stored, and back again, and works out
 * which form a document keeps. Conversions from text give nullopt for a name they don't know,
 * while those from a menu tag fall back to a default. The enum values double as indexes and loop
 * counters, so the enums, their counts and the name table must change together.
 */
#include "files/fileform.h"

#include <QByteArrayView>

#include <array>

namespace files {

namespace {

const std::array<QString, kEncodingCount> &encodingNames()
{
    // Indexed by the enum's value, so the order here must be that of Encoding.
    static const std::array<QString, kEncodingCount> names{
        QStringLiteral("UTF-8"), QStringLiteral("UTF-8 BOM"), QStringLiteral("ANSI"), QStringLiteral("UTF-16 LE"),
        QStringLiteral("UTF-16 BE")};
    return names;
}

} // namespace

QString encodingName(Encoding encoding)
{
    return encodingNames()[size_t(encoding)];
}

std::optional<Encoding> encodingNamed(const QString &name)
{
    for (int i = 0; i < kEncodingCount; ++i)
        if (encodingNames()[size_t(i)] == name)
            return Encoding(i);
    return std::nullopt;
}

Encoding encodingForTag(int tag)
{
    return tag >= 0 && tag < kEncodingCount ? Encoding(tag) : Encoding::Utf8;
}

QByteArrayView markOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF";
    case Encoding::Utf16LE:
        return "\xFF\xFE";
    case Encoding::Utf16BE:
        return "\xFE\xFF";
    case Encoding::Utf8:
    case Encoding::Ansi:
        break;
    }
    return {};
}

QString lineBreakName(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::CrLf:
        return QStringLiteral("CR LF");
    case LineBreak::Lf:
        return QStringLiteral("LF");
    case LineBreak::Cr:
        return QStringLiteral("CR");
    }
    return {};
}

QString lineBreakKey(LineBreak lineBreak)
{
    // Only CR LF differs from its shown name: the key has no space.
    return lineBreak == LineBreak::CrLf ? QStringLiteral("CRLF") : lineBreakName(lineBreak);
}

std::optional<LineBreak> lineBreakKeyed(const QString &key)
{
    for (int i = 0; i < kLineBreakCount; ++i)
        if (lineBreakKey(LineBreak(i)) == key)
            return LineBreak(i);
    return std::nullopt;
}

LineBreak lineBreakForTag(int tag)
{
    return tag >= 0 && tag < kLineBreakCount ? LineBreak(tag) : kPlatformLineBreak;
}

QStringView lineBreakText(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::CrLf:
        return u"\r\n";
    case LineBreak::Lf:
        return u"\n";
    case LineBreak::Cr:
        return u"\r";
    }
    return {};
}

BreakCounts &BreakCounts::operator+=(const BreakCounts &other)
{
    crLf += other.crLf;
    lf += other.lf;
    cr += other.cr;
    return *this;
}

LineBreak BreakCounts::mostFrequent() const
{
    auto count = [this](LineBreak b) {
        return b == LineBreak::CrLf ? crLf : b == LineBreak::Lf ? lf : cr;
    };
    const qsizetype most = qMax(crLf, qMax(lf, cr));
    // Tested first so that ties and a text without breaks (all counts 0) give the platform's
    // break. With crLf 3, lf 3, cr 1 the answer is LF where that is the platform's break.
    if (count(kPlatformLineBreak) == most)
        return kPlatformLineBreak;
    return crLf == most ? LineBreak::CrLf : lf == most ? LineBreak::Lf : LineBreak::Cr;
}

bool BreakCounts::mixed() const
{
    return (crLf > 0) + (lf > 0) + (cr > 0) > 1;
}

QString FileForm::encodingName() const
{
    return unknownEncoding.isEmpty() ? files::encodingName(encoding) : unknownEncoding;
}

QString FileForm::storedLineBreak() const
{
    // A CR LF file switched to LF where LF is the platform's break must still store "LF"; an empty
    // result would lose the unsaved choice.
    const bool chosenForTheFile = fileLineBreak && *fileLineBreak != lineBreak;
    return lineBreak != kPlatformLineBreak || chosenForTheFile ? lineBreakKey(lineBreak) : QString();
}

void FileForm::setEncodingName(const QString &name)
{
    const std::optional<Encoding> known = encodingNamed(name);
    // An unknown name leaves encoding at UTF-8, so unknownEncoding alone tells the two apart.
    encoding = known.value_or(Encoding::Utf8);
    unknownEncoding = known ? QString() : name;
}

FileForm withChoicesMadeMeanwhile(FileForm read, const FileForm &before, const FileForm &now)
{
    // Both fields are compared: going from an unknown name to UTF-8 changes only unknownEncoding.
    if (now.encoding != before.encoding || now.unknownEncoding != before.unknownEncoding) {
        read.encoding = now.encoding;
        read.unknownEncoding = now.unknownEncoding;
    }
    // Judged apart from the encoding; fileLineBreak, mixedBreaks and strayByte stay as read.
    if (now.lineBreak != before.lineBreak)
        read.lineBreak = now.lineBreak;
    return read;
}

FileForm withChoice(FileForm form, const FormChoice &choice)
{
    form.setEncodingName(choice.encoding);
    // Without a stored break the form keeps its own.
    if (choice.lineBreak)
        form.lineBreak = *choice.lineBreak;
    return form;
}

} // namespace files
