#pragma once
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/inifile.h"

// What the session store keeps of each tab, and how it sits in session.ini.
namespace session {

struct TabEntry
{
    QString filePath;
    QString baseName;
    bool dirty = false;
    int fontSize = 11;
    QString encoding = QStringLiteral("UTF-8");
    // "CRLF", "LF" or "CR"; empty where none is kept (then no LineBreak
    // line is written, and a restore takes the file's break or the one of
    // new text).
    QString lineBreak = {};
    // The odd last byte of a UTF-16 file, which no code unit of the text
    // holds, as two hex digits; empty: none (no OddByte line is written).
    QString oddByte = {};
    // Where the caret was (line and column from 1; 0: at the start) and how
    // far the view was scrolled; written only where not at the start.
    int caretLine = 0;
    int caretColumn = 0;
    int scrollX = 0;
    int scrollY = 0;

    // The text lives in the tab cache file, not in a saved file.
    bool usesCache() const { return dirty || filePath.isEmpty(); }
};

// The main window as it was left and the files last opened or saved, kept
// in a section of its own after the others; a reader that knows only those
// passes it by.
struct WindowState
{
    QRect normalGeometry; // the client area when neither maximised nor minimised; empty: none kept
    bool maximized = false;
    QStringList recentFiles; // most recent first
};

constexpr int kRecentFiles = 10;

struct SessionState
{
    QList<TabEntry> tabs;
    int active = 0;
    QString fontName;
    WindowState window;
};

// An INI value has no quoting: line breaks would cut it and leading or
// trailing blanks are trimmed when read. A path that cannot come back as it
// was is not stored; the tab is kept through its cache file instead, so it
// can never come back bound to another file. Names lose their line breaks.
TabEntry storableEntry(TabEntry entry);

QString sectionName(int n);
QString cacheFileName(int n);

// Writes the tabs' sections in order, then the "Session" section, then the
// "Window" section; sections and entries already in the file keep their
// places.
void writeSession(platform::IniFile &ini, const SessionState &state);

void writeWindowState(platform::IniFile &ini, const WindowState &window);
// Without the section: no geometry and no files.
WindowState readWindowState(const platform::IniFile &ini);

// Reads Count entries (none when Count is 0 or negative); missing values take
// their defaults, the font face `currentFont`.
SessionState readSession(const platform::IniFile &ini, const QString &currentFont);

// A session file that can be trusted: a "Session" section whose Count is a
// number naming exactly as many "Tab" sections from Tab0 on. Anything else
// (empty, cut short, foreign bytes) is damaged.
bool isIntact(const platform::IniFile &ini);

// A hand-edited Count is not allowed to keep the start busy for hours.
constexpr int kMaxRestoredTabs = 65536;

} // namespace session
