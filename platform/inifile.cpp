/*
 * Reads INI bytes into a list of sections with their lines, and writes that list back in the same
 * text form. parse() decodes by the byte-order mark and drops empty lines; toBytes() puts line
 * ends and section gaps back, so the output is normalized rather than a copy of the input. Readers
 * go through find() and fall back to the caller's default; the typed writers go through
 * writeString(). Where a section name occurs twice, lookups and changes use the first.
 */
#include "platform/inifile.h"

#include "platform/asciicase.h"
#include "platform/textform.h"
#include "platform/textlines.h"

#include <QStringEncoder>

namespace platform {

namespace {

QString trimControls(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b).toString();
}

} // namespace

IniFile IniFile::parse(const QByteArray &bytes)
{
    IniFile ini;
    const MarkedText decoded = decodeByMark(bytes);
    ini.m_form = decoded.form;
    const QString &text = decoded.text;
    // Points into m_sections, whose storage an append may move, so it is set anew after each
    // append.
    Section *current = nullptr;
    forEachLine(text, [&](QStringView raw) {
        const QString line = trimControls(raw);
        if (line.isEmpty())
            return;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            ini.m_sections.append(Section{trimControls(QStringView(line).mid(1, line.size() - 2)), true, {}});
            current = &ini.m_sections.last();
            return;
        }
        // Lines before the first header go into one nameless section, which therefore stands first
        // in the list.
        if (!current) {
            ini.m_sections.append(Section{QString(), false, {}});
            current = &ini.m_sections.last();
        }
        Line l;
        const qsizetype eq = line.indexOf(u'=');
        // Splits at the first '=': "a=b=c" is entry a with value b=c. A line such as "=x", with no
        // name, is kept as text.
        if (!line.startsWith(u';') && eq > 0) {
            l.isEntry = true;
            l.name = trimControls(QStringView(line).left(eq));
            l.value = trimControls(QStringView(line).mid(eq + 1));
        } else {
            l.text = line;
        }
        current->lines.append(l);
    });
    return ini;
}

QByteArray IniFile::toBytes() const
{
    QString text;
    bool first = true;
    for (const Section &s : m_sections) {
        if (!s.hasHeader && s.lines.isEmpty())
            continue;
        if (!first)
            text += QStringLiteral("\r\n");
        first = false;
        if (s.hasHeader)
            text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Line &l : s.lines)
            text += (l.isEntry ? l.name + u'=' + l.value : l.text) + QStringLiteral("\r\n");
    }
    // decodeByMark() cut the mark off, so it is put back here by hand.
    switch (m_form) {
    case TextForm::Utf8:
        return text.toUtf8();
    case TextForm::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextForm::Utf16LE:
        return QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    case TextForm::Utf16BE:
        return QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE).encode(text);
    }
    return {};
}

bool IniFile::hasSection(const QString &section) const
{
    for (const Section &s : m_sections)
        if (s.hasHeader && sameTextAscii(s.name, section))
            return true;
    return false;
}

// The pointer leads into the stored line, so it is good only until the file is changed. Of
// duplicate entries the first counts, and a later section of the same name is not searched.
const QString *IniFile::find(const QString &section, const QString &name) const
{
    for (const Section &s : m_sections) {
        if (!s.hasHeader || !sameTextAscii(s.name, section))
            continue;
        for (const Line &l : s.lines)
            if (l.isEntry && sameTextAscii(l.name, name))
                return &l.value;
        return nullptr;
    }
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &name, const QString &def) const
{
    const QString *v = find(section, name);
    return v ? *v : def;
}

bool parseIniInteger(const QString &text, int *value)
{
    if (text.isEmpty())
        return false;
    qsizetype i = text[0] == u'-' ? 1 : 0;
    if (i == text.size())
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
        // Checked after each digit, so n cannot overflow however long the text is. The bound
        // admits 2147483648 for the sake of -2147483648; without the minus sign it is refused
        // below.
        if (n > qint64(2147483648LL))
            return false;
    }
    if (text[0] == u'-')
        n = -n;
    if (n > 2147483647LL)
        return false;
    *value = int(n);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &name, int def) const
{
    const QString *v = find(section, name);
    int n = 0;
    return v && parseIniInteger(*v, &n) ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &name, bool def) const
{
    const QString *v = find(section, name);
    if (!v || v->isEmpty())
        return def;
    // Only the first character counts: "10" reads as true, "true" as false.
    return v->at(0) == u'1';
}

// Picks section and entry by the same first-match rule as find(), so a read returns what was
// written. A missing section or entry is added at the end.
void IniFile::writeString(const QString &section, const QString &name, const QString &value)
{
    Section *target = nullptr;
    for (Section &s : m_sections)
        if (s.hasHeader && sameTextAscii(s.name, section)) {
            target = &s;
            break;
        }
    if (!target) {
        m_sections.append(Section{section, true, {}});
        target = &m_sections.last();
    }
    for (Line &l : target->lines)
        if (l.isEntry && sameTextAscii(l.name, name)) {
            l.value = value;
            return;
        }
    Line l;
    l.isEntry = true;
    l.name = name;
    l.value = value;
    target->lines.append(l);
}

void IniFile::remove(const QString &section, const QString &name)
{
    for (Section &s : m_sections)
        if (s.hasHeader && sameTextAscii(s.name, section)) {
            // Takes out duplicates too; otherwise the next one would become the value that find()
            // returns.
            s.lines.removeIf([&](const Line &l) { return l.isEntry && sameTextAscii(l.name, name); });
            return;
        }
}

void IniFile::writeInteger(const QString &section, const QString &name, int value)
{
    writeString(section, name, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &name, bool value)
{
    writeString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace platform
