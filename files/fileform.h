#pragma once
#include <QByteArrayView>
#include <QString>

#include <optional>

// How a document sits on disk: its encoding (which tells whether a
// byte-order mark leads it) and its line break. A file keeps the form it
// was read in: a save writes it back the same way.
namespace files {

// In the order of the Format > Encoding items.
enum class Encoding { Utf8, Utf8Bom, Ansi, Utf16LE, Utf16BE };
// In the order of the Format > Line Breaks items.
enum class LineBreak { CrLf, Lf, Cr };

constexpr int kEncodingCount = 5;
constexpr int kLineBreakCount = 3;

// The names session.ini stores and the status bar shows: "UTF-8",
// "UTF-8 BOM", "ANSI", "UTF-16 LE", "UTF-16 BE".
QString encodingName(Encoding encoding);
// Exact names only; nullopt for any other text.
std::optional<Encoding> encodingNamed(const QString &name);
// A menu item's tag; outside the items, UTF-8.
Encoding encodingForTag(int tag);
// The byte-order mark a save writes first; empty for none.
QByteArrayView markOf(Encoding encoding);

// As the status bar shows them: "CR LF", "LF", "CR".
QString lineBreakName(LineBreak lineBreak);
// As session.ini stores them: "CRLF", "LF", "CR".
QString lineBreakKey(LineBreak lineBreak);
std::optional<LineBreak> lineBreakKeyed(const QString &key);
// A menu item's tag; outside the items, the platform's break.
LineBreak lineBreakForTag(int tag);
// The characters of a break in the text a save writes.
QStringView lineBreakText(LineBreak lineBreak);

// The break of new text: CR LF on Windows, LF elsewhere.
constexpr LineBreak kPlatformLineBreak =
#ifdef Q_OS_WIN
    LineBreak::CrLf;
#else
    LineBreak::Lf;
#endif

// How many breaks of each kind a text holds.
struct BreakCounts
{
    qsizetype crLf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;

    BreakCounts &operator+=(const BreakCounts &other);
    // Which one the text has most of; without any, the platform's. A tie
    // goes to the platform's break when it is among the most frequent, else
    // in the order CR LF, LF, CR.
    LineBreak mostFrequent() const;
    // More than one kind.
    bool mixed() const;
};

// Counts the breaks of text whose units are chars (bytes of an 8-bit
// encoding) or char16_t: CR LF, then lone LF and lone CR.
template <typename Unit>
BreakCounts countBreaks(const Unit *p, const Unit *end)
{
    BreakCounts counts;
    for (; p < end; ++p) {
        if (*p == Unit('\n')) {
            ++counts.lf;
        } else if (*p == Unit('\r')) {
            if (p + 1 < end && p[1] == Unit('\n')) {
                ++counts.crLf;
                ++p;
            } else {
                ++counts.cr;
            }
        }
    }
    return counts;
}

struct FileForm
{
    Encoding encoding = Encoding::Utf8;
    LineBreak lineBreak = kPlatformLineBreak;
    // The break the file holds most of, as last read or written; unknown
    // when the file was not read.
    std::optional<LineBreak> fileLineBreak;
    // The file held more than one kind of break; its next save writes them
    // all as lineBreak.
    bool mixedBreaks = false;
    // A name that no encoding bears (from a session file edited by hand):
    // shown and stored as it is; the text saves as UTF-8.
    QString unknownEncoding;
    // The last byte of a UTF-16 file of odd length, which no code unit
    // holds: written back after the text while the file stays UTF-16.
    std::optional<char> strayByte;

    // The encoding's name as shown and stored.
    QString encodingName() const;
    // Whether `e` is the encoding the file saves in and names.
    bool isEncoding(Encoding e) const { return unknownEncoding.isEmpty() && encoding == e; }
    void setEncoding(Encoding e)
    {
        encoding = e;
        unknownEncoding.clear();
    }
    // Any text: a name no encoding bears is kept as unknownEncoding.
    void setEncodingName(const QString &name);

    // The break session.ini keeps for the tab: one that is not the break of
    // new text, or that is not its file's (a choice not saved yet); empty
    // for none.
    QString storedLineBreak() const;

    friend bool operator==(const FileForm &, const FileForm &) = default;
};

// The form a file was read in, except where the encoding or the break was
// chosen (from `before` to `now`) while it was read and filled in: the
// choice wins.
FileForm withChoicesMadeMeanwhile(FileForm read, const FileForm &before, const FileForm &now);

// A document's form as the session stored it: the encoding always, the line
// break where stored.
struct FormChoice
{
    QString encoding;
    std::optional<LineBreak> lineBreak;
};
FileForm withChoice(FileForm form, const FormChoice &choice);

} // namespace files
