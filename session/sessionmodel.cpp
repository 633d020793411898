/*
 * Translates between a SessionState in memory and the sections of an INI file, in both directions.
 * It opens no file itself: the store parses the bytes, asks isIntact before it relies on
 * readSession, and turns what writeSession leaves in the IniFile back into bytes. Writing edits
 * the IniFile it is handed, which may still hold an earlier session, so a value that no longer
 * applies has to be removed or overwritten, not just skipped. Writer and reader share their
 * section and key names, so a key changed on one side must change on the other.
 */
#include "session/sessionmodel.h"

namespace session {

static bool survivesIni(const QString &value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        return false;
    // Characters up to code 32 count as blanks, so a path ending in a space or tab fails while one
    // with a space inside passes. The empty test comes first because front() and back() need a
    // character.
    return value.isEmpty() || (value.front().unicode() > 32 && value.back().unicode() > 32);
}

TabEntry storableEntry(TabEntry entry)
{
    if (!survivesIni(entry.filePath)) {
        entry.filePath.clear();
        entry.dirty = true;
    }
    // Each character becomes one space, so a CR LF pair leaves two.
    entry.baseName.replace(u'\r', u' ').replace(u'\n', u' ');
    return entry;
}

QString sectionName(int n)
{
    return QStringLiteral("Tab%1").arg(n);
}

// The store's patterns for finding cache files spell out this same form, so both must change
// together.
QString cacheFileName(int n)
{
    return QStringLiteral("tab%1.txt").arg(n);
}

// Two values written together, or, where `wanted` is false, both taken out
// (left from an earlier tab n).
static void writeOptionalPair(platform::IniFile &ini, const QString &sec, const std::pair<QString, QString> &names,
                              const std::pair<int, int> &values, bool wanted)
{
    if (!wanted) {
        ini.remove(sec, names.first);
        ini.remove(sec, names.second);
        return;
    }
    ini.writeInteger(sec, names.first, values.first);
    ini.writeInteger(sec, names.second, values.second);
}

void writeSession(platform::IniFile &ini, const SessionState &state)
{
    for (int n = 0; n < state.tabs.size(); ++n) {
        const TabEntry &t = state.tabs[n];
        const QString sec = sectionName(n);
        // Written as it comes: the entry must already have been through storableEntry.
        ini.writeString(sec, QStringLiteral("FilePath"), t.filePath);
        ini.writeString(sec, QStringLiteral("BaseName"), t.baseName);
        ini.writeBool(sec, QStringLiteral("Dirty"), t.dirty);
        ini.writeInteger(sec, QStringLiteral("FontSize"), t.fontSize);
        ini.writeString(sec, QStringLiteral("Encoding"), t.encoding);
        if (t.lineBreak.isEmpty())
            ini.remove(sec, QStringLiteral("LineBreak")); // left from an earlier tab n
        else
            ini.writeString(sec, QStringLiteral("LineBreak"), t.lineBreak);
        if (t.oddByte.isEmpty())
            ini.remove(sec, QStringLiteral("OddByte"));
        else
            ini.writeString(sec, QStringLiteral("OddByte"), t.oddByte);
        writeOptionalPair(ini, sec, {QStringLiteral("CaretLine"), QStringLiteral("CaretColumn")},
                          {t.caretLine, t.caretColumn}, t.caretLine > 1 || t.caretColumn > 1);
        writeOptionalPair(ini, sec, {QStringLiteral("ScrollX"), QStringLiteral("ScrollY")}, {t.scrollX, t.scrollY},
                          t.scrollX != 0 || t.scrollY != 0);
    }
    const QString sec = QStringLiteral("Session");
    // Count ends the session for a reader: after three tabs are saved over five, Tab3 and Tab4
    // stay in the file unread.
    ini.writeInteger(sec, QStringLiteral("Count"), int(state.tabs.size()));
    ini.writeInteger(sec, QStringLiteral("Active"), state.active);
    ini.writeString(sec, QStringLiteral("FontName"), state.fontName);
    writeWindowState(ini, state.window);
}

static const QString kWindow = QStringLiteral("Window");

static QString recentName(int n)
{
    return QStringLiteral("Recent%1").arg(n);
}

void writeWindowState(platform::IniFile &ini, const WindowState &window)
{
    // Nothing kept yet: the file stays as an older build writes it.
    if (window.normalGeometry.isEmpty() && !window.maximized && window.recentFiles.isEmpty()
        && !ini.hasSection(kWindow))
        return;
    // Once the section exists, even an empty state is written, so that it replaces the old one. An
    // empty rectangle has a width or height of 0 or less, which readWindowState takes as none.
    const QRect r = window.normalGeometry;
    ini.writeInteger(kWindow, QStringLiteral("Left"), r.x());
    ini.writeInteger(kWindow, QStringLiteral("Top"), r.y());
    ini.writeInteger(kWindow, QStringLiteral("Width"), r.width());
    ini.writeInteger(kWindow, QStringLiteral("Height"), r.height());
    ini.writeBool(kWindow, QStringLiteral("Maximized"), window.maximized);
    // Every place is written, so a shorter list leaves none of a longer one.
    QStringList files;
    // Paths that cannot be stored are dropped before counting, so they use up none of the places.
    for (const QString &file : window.recentFiles)
        if (survivesIni(file) && files.size() < kRecentFiles)
            files.append(file);
    // Past the end of the list value(n) gives an empty string: three files fill Recent0 to Recent2
    // and blank the rest.
    for (int n = 0; n < kRecentFiles; ++n)
        ini.writeString(kWindow, recentName(n), files.value(n));
}

WindowState readWindowState(const platform::IniFile &ini)
{
    WindowState window;
    if (!ini.hasSection(kWindow))
        return window;
    const int width = ini.readInteger(kWindow, QStringLiteral("Width"), 0);
    const int height = ini.readInteger(kWindow, QStringLiteral("Height"), 0);
    // Only the size decides whether a geometry was kept, since Left and Top may rightly be 0 or
    // negative.
    if (width > 0 && height > 0)
        window.normalGeometry = QRect(ini.readInteger(kWindow, QStringLiteral("Left"), 0),
                                      ini.readInteger(kWindow, QStringLiteral("Top"), 0), width, height);
    window.maximized = ini.readBool(kWindow, QStringLiteral("Maximized"), false);
    for (int n = 0; n < kRecentFiles; ++n) {
        const QString file = ini.readString(kWindow, recentName(n), QString());
        // Blank places and repeats are skipped, so the first mention of a file keeps its rank.
        if (!file.isEmpty() && !window.recentFiles.contains(file))
            window.recentFiles.append(file);
    }
    return window;
}

bool isIntact(const platform::IniFile &ini)
{
    const QString sec = QStringLiteral("Session");
    int count = 0;
    // Count is parsed with a check of its own, because falling back to 0 would pass a damaged file
    // off as an empty session.
    if (!ini.hasSection(sec) || !platform::parseIniInteger(ini.readString(sec, QStringLiteral("Count"), {}), &count))
        return false;
    // Zero is allowed: a session without tabs is intact.
    if (count < 0 || count > kMaxRestoredTabs)
        return false;
    for (int n = 0; n < count; ++n) // sections beyond Count are left over from longer sessions
        if (!ini.hasSection(sectionName(n)))
            return false;
    return true;
}

SessionState readSession(const platform::IniFile &ini, const QString &currentFont)
{
    SessionState state;
    const QString sec = QStringLiteral("Session");
    const int count = qMin(ini.readInteger(sec, QStringLiteral("Count"), 0), kMaxRestoredTabs);
    // Taken as read, without a check against the number of tabs.
    state.active = ini.readInteger(sec, QStringLiteral("Active"), 0);
    state.fontName = ini.readString(sec, QStringLiteral("FontName"), currentFont);
    for (int i = 0; i < count; ++i) {
        const QString tab = sectionName(i);
        TabEntry e;
        e.filePath = ini.readString(tab, QStringLiteral("FilePath"), QString());
        e.baseName = ini.readString(tab, QStringLiteral("BaseName"), QString());
        e.dirty = ini.readBool(tab, QStringLiteral("Dirty"), false);
        // This default and the one for the encoding repeat those in TabEntry; keep them alike.
        e.fontSize = ini.readInteger(tab, QStringLiteral("FontSize"), 11);
        e.encoding = ini.readString(tab, QStringLiteral("Encoding"), QStringLiteral("UTF-8"));
        e.lineBreak = ini.readString(tab, QStringLiteral("LineBreak"), QString());
        e.oddByte = ini.readString(tab, QStringLiteral("OddByte"), QString());
        // Negative positions become 0, the start. No upper limit is applied, so a position may lie
        // past the end of the text.
        e.caretLine = qMax(0, ini.readInteger(tab, QStringLiteral("CaretLine"), 0));
        e.caretColumn = qMax(0, ini.readInteger(tab, QStringLiteral("CaretColumn"), 0));
        e.scrollX = qMax(0, ini.readInteger(tab, QStringLiteral("ScrollX"), 0));
        e.scrollY = qMax(0, ini.readInteger(tab, QStringLiteral("ScrollY"), 0));
        state.tabs.append(e);
    }
    state.window = readWindowState(ini);
    return state;
}

} // namespace session
