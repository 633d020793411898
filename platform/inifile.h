#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/textform.h"

namespace platform {

// An INI file held in memory. The text form it was read in (UTF-8 with or
// without a mark, UTF-16 with a mark) is kept for writing; sections, entries
// and comments keep the order they were read in; names match without regard
// to ASCII case; every line ends with CR LF and one empty line stands between
// two sections.
class IniFile
{
public:
    using TextForm = platform::TextForm;

    IniFile() = default;
    static IniFile parse(const QByteArray &bytes);
    QByteArray toBytes() const;

    bool hasSection(const QString &section) const;
    QString readString(const QString &section, const QString &name, const QString &def) const;
    int readInteger(const QString &section, const QString &name, int def) const;
    bool readBool(const QString &section, const QString &name, bool def) const;

    void writeString(const QString &section, const QString &name, const QString &value);
    void writeInteger(const QString &section, const QString &name, int value);
    void writeBool(const QString &section, const QString &name, bool value);
    // Removes the entry; nothing when there is none.
    void remove(const QString &section, const QString &name);

private:
    struct Line
    {
        bool isEntry = false;
        QString name;  // entries
        QString value; // entries
        QString text;  // comments and other lines, as read (trimmed)
    };
    struct Section
    {
        QString name;
        bool hasHeader = true; // false only for lines before the first section
        QList<Line> lines;
    };

    const QString *find(const QString &section, const QString &name) const;

    QList<Section> m_sections;
    TextForm m_form = TextForm::Utf8;
};

// Strict decimal integer: an optional '-', then digits, within 32 bits.
bool parseIniInteger(const QString &text, int *value);

} // namespace platform
