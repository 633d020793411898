// The main window as a user meets it: menus, tabs, status bar, zoom, font
// and word wrap.
#include "windowfixture.h"

#include "app/translations.h"

#include "files/fileform.h"

#include "files/loadchunks.h"
#include "tabs/displaybreaks.h"
#include "tabs/editengine.h"

#include <QActionGroup>
#include <QClipboard>
#include <QRegularExpression>
#include <QFileDialog>
#include <QFontDialog>
#include <QFileSystemModel>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

// Notes how a menu draws each of its items' check marks.
class MarkProbe : public QProxyStyle
{
public:
    // Keyed by the item's text, so two items with the same text would share one entry. The size of
    // the map therefore tells both that the items were drawn and that their texts differ.
    QMap<QString, QStyleOptionMenuItem::CheckType> kinds;
    // Qt calls this for every control element a style paints, not just for menu items, and the
    // option's real type varies with the element; hence the two tests before the mark is noted.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // The function is const in QStyle while the map has to grow, so the entry is written
        // through a const_cast. That is defined behaviour as long as the probe object itself is
        // not declared const.
        if (element == CE_MenuItem)
            if (auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option))
                const_cast<MarkProbe *>(this)->kinds[item->text] = item->checkType;
        // The base style still paints the item, so the menu looks and measures as it would without
        // the probe.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Qt Test runs the private slots that return void and take no parameters, in the order they are
// declared. A slot whose name ends in _data is not a test itself: it supplies the rows for the
// slot of the same name without the suffix. The tests share nothing but the fixture member.
class TestShell : public QObject
{
    Q_OBJECT
    WindowFixture f;

    // Sends one key event per character, so the text takes the path of real typing, with the
    // caret, the undo history and the unsaved mark all involved. Setting the text directly would
    // skip that path.
    void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }
    // Menu paths are written without the access key marks: "Format" finds the menu titled
    // "F&ormat". The menu is looked up on each call, so no pointer is kept from a window that has
    // since been closed and replaced.
    QMenu *encodingMenu() const { return f.item({"Format", "Encoding"})->menu(); }
    QMenu *lineBreakMenu() const { return f.item({"Format", "Line Breaks"})->menu(); }

private slots:
    // Qt Test calls init before and cleanup after each test, and for a test with data around each
    // of its rows. Every row thus begins with a start of its own and can assume the state that
    // startState checks.
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    // Pins the exact texts, order, access keys and separators ("-" in the lists) of the menus.
    // Adding, moving or renaming an item means changing the matching list here, and often the
    // shortcut table further down as well.
    void menuBarAfterCreation()
    {
        QStringList bar;
        for (QAction *a : f.w->menuBar()->actions())
            bar.append(a->text());
        QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "F&ormat", "&Help"}));
        QCOMPARE(menuTexts(f.item({"File"})->menu()),
                 (QStringList{"&New Tab", "&Open...", "&Save", "Save &As...", "Reloa&d", "-", "Save A&ll", "-", "&Print...", "-",
                              "&Close Tab", "-", "&Recent Files", "-", "E&xit"}));
        QCOMPARE(menuTexts(f.item({"Edit"})->menu()),
                 (QStringList{"&Undo", "Re&do", "-", "Cu&t", "&Copy", "&Paste", "De&lete", "-", "Select &All", "-",
                              "&Find...", "Find &Next", "Find Pre&vious", "&Replace...", "&Go to Line\u2026"}));
        QCOMPARE(menuTexts(f.item({"View"})->menu()), (QStringList{"Zoom &In", "Zoom &Out", "&Reset Zoom"}));
        QCOMPARE(menuTexts(f.item({"Format"})->menu()),
                 (QStringList{"&Word Wrap", "-", "&Font...", "-", "&Encoding", "Line &Breaks"}));
        QCOMPARE(menuTexts(encodingMenu()),
                 (QStringList{"UTF-8", "UTF-8 with BOM", "ANSI", "Unicode (UTF-16 LE)", "Unicode (UTF-16 BE)"}));
        QCOMPARE(menuTexts(lineBreakMenu()), (QStringList{"Windows (CR LF)", "Unix (LF)", "Classic Mac (CR)"}));
        QCOMPARE(menuTexts(f.item({"Help"})->menu()), (QStringList{"&About Quillet..."}));
        // Wrapping is on in a new window. caretColumnCountsFromTheLineStart and
        // wordWrapTogglesAllTabs both build on that.
        QVERIFY(f.item({"Format", "Word Wrap"})->isChecked());
    }

    // Alt and a letter reach one item only: within each menu, and among the
    // menus of the bar, no two share an access key.
    void accessKeysAreUnique()
    {
        // A failing QVERIFY2 returns from this lambda, not from the test, so after a clash in one
        // menu the remaining menus are still examined and reported.
        auto letters = [](const QList<QAction *> &actions, const QString &where) {
            // Starts empty for each menu, because the same letter may be used again in another
            // menu; only items reachable at the same moment must differ.
            QHash<QChar, QString> taken;
            for (QAction *a : actions) {
                if (a->isSeparator())
                    continue;
                const QString text = a->text();
                // Finds a "&" followed by something other than "&". In "Save A&ll" that is index
                // 6, so the key is the "l" at index 7. Because the pattern needs a following
                // character, reading the one after the match is never out of range.
                const qsizetype amp = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
                if (amp < 0)
                    continue;
                // Access keys ignore case, so "&New" and "Ope&n" would count as a clash.
                const QChar key = text.at(amp + 1).toLower();
                QVERIFY2(!taken.contains(key), qPrintable(QStringLiteral("%1: \"%2\" and \"%3\" share %4")
                                                             .arg(where, taken.value(key), text, key)));
                taken.insert(key, text);
            }
        };
        letters(f.w->menuBar()->actions(), QStringLiteral("menu bar"));
        // The menus of the bar start a queue; each one taken from its front adds its own submenus
        // at the end. This reaches nested menus such as Encoding and Line Breaks at any depth
        // without recursion.
        QList<QMenu *> menus;
        for (QAction *a : f.w->menuBar()->actions())
            if (a->menu())
                menus.append(a->menu());
        while (!menus.isEmpty()) {
            QMenu *menu = menus.takeFirst();
            letters(menu->actions(), menu->title());
            for (QAction *a : menu->actions())
                if (a->menu())
                    menus.append(a->menu());
        }
    }

    // Paste is offered only when the clipboard holds text.
    void pasteFollowsTheClipboard()
    {
        // The clipboard belongs to the application and not to the window, so text copied in an
        // earlier test would still be there after init. The test clears it before relying on it
        // being empty.
        QGuiApplication::clipboard()->clear();
        QVERIFY(!f.item({"Edit", "Paste"})->isEnabled());
        QGuiApplication::clipboard()->setText(QStringLiteral("some"));
        QVERIFY(f.item({"Edit", "Paste"})->isEnabled());
        f.menu({"Edit", "Paste"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("some"));
        // Emptying the clipboard again checks the way back: the item has to turn grey when text
        // disappears, not just light up when text arrives.
        QGuiApplication::clipboard()->clear();
        QVERIFY(!f.item({"Edit", "Paste"})->isEnabled());
    }

    // Recent Files opens only when it holds a file.
    void recentFilesWithoutFilesIsGreyed()
    {
        // The action is fetched once and asked three times, so its enabled state must change on
        // this same object. Building a new action when the list changes would leave the pointer
        // stale.
        QAction *recent = f.item({"File", "Recent Files"});
        QVERIFY(!recent->isEnabled());
        writeBytes(f.file("r.txt"), "x");
        f.w->OpenFileInTab(f.file("r.txt"));
        QVERIFY(recent->isEnabled());
        // The command sits inside the submenu it empties, and the entry that opens that submenu is
        // greyed as a result.
        f.menu({"File", "Recent Files", "Clear List"});
        QVERIFY(!recent->isEnabled());
    }

    void shortcuts()
    {
        // An empty QKeySequence states that the item has no shortcut at all, so giving one to Save
        // All or Word Wrap fails here. The table holds just the first key of an item; further
        // keys, such as the second one of Redo, are checked with the standard keys below.
        const QList<QPair<QStringList, QKeySequence>> table{
            {{"File", "New Tab"}, QKeySequence("Ctrl+N")},     {{"File", "Open..."}, QKeySequence("Ctrl+O")},
            {{"File", "Save"}, QKeySequence("Ctrl+S")},        {{"File", "Save As..."}, QKeySequence("Ctrl+Shift+S")},
            {{"File", "Print..."}, QKeySequence("Ctrl+P")},    {{"File", "Close Tab"}, QKeySequence("Ctrl+W")},
            {{"Edit", "Undo"}, QKeySequence("Ctrl+Z")},        {{"Edit", "Cut"}, QKeySequence("Ctrl+X")},
            {{"Edit", "Copy"}, QKeySequence("Ctrl+C")},        {{"Edit", "Paste"}, QKeySequence("Ctrl+V")},
            {{"Edit", "Select All"}, QKeySequence("Ctrl+A")},  {{"Edit", "Find..."}, QKeySequence("Ctrl+F")},
            {{"Edit", "Find Next"}, QKeySequence("F3")},       {{"Edit", "Find Previous"}, QKeySequence("Shift+F3")},
            {{"Edit", "Replace..."}, QKeySequence("Ctrl+H")},  {{"View", "Zoom Out"}, QKeySequence("Ctrl+-")},
            {{"Edit", "Redo"}, QKeySequence("Ctrl+Y")},        {{"Edit", "Delete"}, QKeySequence("Del")},
            {{"Edit", "Go to Line\u2026"}, QKeySequence("Ctrl+G")},
            {{"View", "Reset Zoom"}, QKeySequence("Ctrl+0")},  {{"File", "Save All"}, QKeySequence()},
            {{"File", "Exit"}, QKeySequence("Ctrl+Q")},        {{"Format", "Word Wrap"}, QKeySequence()},
            {{"File", "Reload"}, QKeySequence("F5")},
            {{"Format", "Font..."}, QKeySequence()},           {{"Help", "About Quillet..."}, QKeySequence()},
            {{"Format", "Encoding", "UTF-8"}, QKeySequence()},
        };
        for (const auto &[path, keys] : table) {
            QAction *item = f.item(path);
            // The pointer is tested before it is used, so a path that finds no item is reported by
            // its name instead of crashing the run.
            QVERIFY2(item && item->shortcut() == keys, qPrintable(path.join(u'>')));
        }
    }

    // The keys against Qt's standard keys of this platform: where the two
    // differ, the program keeps its own, and no standard key that the
    // program does not use for something else is missing.
    void shortcutsAgainstTheStandardKeys_data()
    {
        QTest::addColumn<QStringList>("item");
        QTest::addColumn<int>("standard");
        QTest::addColumn<QList<QKeySequence>>("keys");
        // The lambda gives the braced lists a typed parameter to convert to, since a braced list
        // cannot follow the << of a test row directly. The standard key is stored as an int and
        // cast back in the test.
        auto row = [](const char *name, QStringList item, QKeySequence::StandardKey standard, QList<QKeySequence> keys) {
            QTest::newRow(name) << item << int(standard) << keys;
        };
        using K = QKeySequence;
        row("new", {"File", "New Tab"}, K::New, {K("Ctrl+N")});
        row("open", {"File", "Open..."}, K::Open, {K("Ctrl+O")});
        row("save", {"File", "Save"}, K::Save, {K("Ctrl+S")});
        row("save as", {"File", "Save As..."}, K::SaveAs, {K("Ctrl+Shift+S")});
        row("reload", {"File", "Reload"}, K::Refresh, {K("F5")});
        row("print", {"File", "Print..."}, K::Print, {K("Ctrl+P")});
        row("close", {"File", "Close Tab"}, K::Close, {K("Ctrl+W")});
        row("quit", {"File", "Exit"}, K::Quit, {K("Ctrl+Q")});
        row("undo", {"Edit", "Undo"}, K::Undo, {K("Ctrl+Z")});
        // The order counts: the lists are compared whole, and the first key is the one that
        // shortcut() returns and a menu displays.
        row("redo", {"Edit", "Redo"}, K::Redo, {K("Ctrl+Y"), K("Ctrl+Shift+Z")});
        row("cut", {"Edit", "Cut"}, K::Cut, {K("Ctrl+X")});
        row("copy", {"Edit", "Copy"}, K::Copy, {K("Ctrl+C")});
        row("paste", {"Edit", "Paste"}, K::Paste, {K("Ctrl+V")});
        row("delete", {"Edit", "Delete"}, K::Delete, {K("Del")});
        row("select all", {"Edit", "Select All"}, K::SelectAll, {K("Ctrl+A")});
        row("find", {"Edit", "Find..."}, K::Find, {K("Ctrl+F")});
        row("find next", {"Edit", "Find Next"}, K::FindNext, {K("F3")});
        row("find previous", {"Edit", "Find Previous"}, K::FindPrevious, {K("Shift+F3")});
        row("replace", {"Edit", "Replace..."}, K::Replace, {K("Ctrl+H")});
        row("zoom in", {"View", "Zoom In"}, K::ZoomIn, {K("Ctrl+="), K("Ctrl++")});
        row("zoom out", {"View", "Zoom Out"}, K::ZoomOut, {K("Ctrl+-")});
    }
    void shortcutsAgainstTheStandardKeys()
    {
        QFETCH(QStringList, item);
        QFETCH(int, standard);
        QFETCH(QList<QKeySequence>, keys);
        QAction *action = f.item(item);
        QVERIFY(action);
        // Comparing the complete list also catches a key too many, which a search for the expected
        // keys would let through.
        QCOMPARE(action->shortcuts(), keys);
        // The keys the program gives other commands: a standard key that is
        // one of them stays with that command (Ctrl+G: Go to Line, not Find
        // Next; Ctrl+Tab: the next tab).
        QList<QKeySequence> taken;
        // The search covers the window's children at any depth, so actions that appear in no menu
        // contribute their keys too. The action under test is left out because its own keys are
        // already in the expected list.
        for (QAction *a : f.w->findChildren<QAction *>())
            if (a != action)
                taken += a->shortcuts();
        // Keys the edit itself answers with the same command.
        const QList<QKeySequence> editOwn{QKeySequence("Shift+Del"), QKeySequence("Ctrl+Ins"), QKeySequence("Shift+Ins"),
                                          QKeySequence("Alt+Backspace"), QKeySequence("Alt+Shift+Backspace")};
        // The bindings come from the platform's theme, so their number and content vary with the
        // desktop. Where a standard key has no binding the loop does not run, and the comparison
        // of the program's own keys above is all that the row checks.
        for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::StandardKey(standard)))
            QVERIFY2(keys.contains(key) || taken.contains(key) || editOwn.contains(key)
                         || key == QKeySequence("Ctrl+F4")        // Close: a window manager's key on Linux
                         || key == QKeySequence("Ctrl+Shift+G"), // the partner of Ctrl+G, here Go to Line
                     qPrintable(QStringLiteral("standard key %1 is missing").arg(key.toString())));
    }

    // Ctrl+Q closes the window as File > Exit does, keeping the tabs.
    void ctrlQQuits()
    {
        // Unsaved text gives the quit something to lose. The dirty flag in the session file and
        // the absence of prompts together show that the text was stored rather than asked about.
        typeInto(f.memo(), QStringLiteral("kept"));
        QTest::keyClick(f.memo(), Qt::Key_Q, Qt::ControlModifier);
        // Runs the event loop until the window has gone, so that session.ini is read after the
        // close has been handled and not in the middle of it.
        QTRY_VERIFY(!f.w->isVisible());
        QVERIFY(readBytes(f.folders->sessionDir() + "session.ini").contains("Dirty=1"));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // File > Reload (F5) reads the file again; unsaved changes are asked
    // about first, No being the default, and Undo takes the reload back.
    void reloadRereadsTheFile()
    {
        writeBytes(f.file("r.txt"), "one\ntwo\n");
        f.w->OpenFileInTab(f.file("r.txt"));
        // Puts the caret on the third, empty line of "one\ntwo\n". The text loaded next has two
        // lines, so the reload has to cope with a caret on a line that no longer exists.
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        writeBytes(f.file("r.txt"), "changed\n");
        QTest::keyClick(f.memo(), Qt::Key_F5);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("changed\n"));
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.prompts->calls.size(), 0); // a clean tab is not asked about

        typeInto(f.memo(), QStringLiteral("mine"));
        QVERIFY(f.tab()->isDirty());
        writeBytes(f.file("r.txt"), "again\n");
        // The answer is laid down before the command, because the question is asked and answered
        // while the menu click is still running. The same holds for the other scripted answers in
        // these tests.
        f.prompts->askAnswers = {QMessageBox::No};
        f.menu({"File", "Reload"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.prompts->calls.last().text, QStringLiteral("Reload r.txt from disk and lose your changes in Quillet?"));
        QCOMPARE(f.prompts->calls.last().defaultButton, QMessageBox::No);
        // Searches for the typed word instead of comparing the whole text, so the test does not
        // depend on where the caret stood after the previous reload.
        QVERIFY(f.tab()->buffer()->text().contains(QStringLiteral("mine")));
        QVERIFY(f.tab()->isDirty());

        f.prompts->askAnswers = {QMessageBox::Yes};
        QTest::keyClick(f.memo(), Qt::Key_F5);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("again\n"));
        QVERIFY(!f.tab()->isDirty());
        // The file still holds what was written to it: answering Yes drops the typed text and
        // writes nothing back.
        QCOMPARE(readBytes(f.file("r.txt")), QByteArray("again\n"));
        // For this to work the reload must be an edit within the document's undo history.
        // QPlainTextEdit::setPlainText would clear that history, and the discarded text could not
        // be brought back.
        f.menu({"Edit", "Undo"});
        QVERIFY(f.tab()->buffer()->text().contains(QStringLiteral("mine")));
    }

    void reloadNeedsAFile()
    {
        // A tab that was never saved or opened has an empty path, so there is nothing to read
        // again. F5 must then stay silent, and the menu item is grey until a tab with a file is
        // current.
        QCOMPARE(f.tab()->filePath(), QString());
        QTest::keyClick(f.memo(), Qt::Key_F5);
        QCOMPARE(f.prompts->calls.size(), 0);
        QVERIFY(!f.item({"File", "Reload"})->isEnabled());
        writeBytes(f.file("r.txt"), "x");
        f.w->OpenFileInTab(f.file("r.txt"));
        QVERIFY(f.item({"File", "Reload"})->isEnabled());
    }

    // Each shortcut reaches its own command only: Ctrl+Shift+S is Save As,
    // never also Save.
    void shortcutsMatchExactly()
    {
        writeBytes(f.file("a.txt"), "x");
        f.w->OpenFileInTab(f.file("a.txt"));
        // An empty name stands for a cancelled dialog. The tab therefore keeps the path of a.txt,
        // and the plain Ctrl+S below can save without asking for a name.
        f.prompts->saveAnswers = {QString()};
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.prompts->count("save"), 1);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("save"), 1); // a saved tab saves without a dialog
        QTest::keyClick(f.memo(), Qt::Key_F3, Qt::ShiftModifier);
        // Looked up by object name after the key press, with a null check before it is used, so a
        // window that was not created fails the check instead of crashing.
        QWidget *findWindow = f.w->findChild<QWidget *>(QStringLiteral("findWindow"));
        QVERIFY(findWindow && findWindow->isVisible()); // nothing searched yet: the window opens
    }

    // On many keyboards "+" is the shifted "=", so one physical key arrives as Ctrl+= or as Ctrl++
    // depending on Shift and on the layout. Both are listed, and the order is part of the check.
    void zoomInAnswersBothMainKeyboardForms()
    {
        QCOMPARE(f.item({"View", "Zoom In"})->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}));
    }

    // The state all other tests start from: one empty tab, the editor focused, and the status bar
    // holding the caret position, then zoom with encoding and line break, then the file path.
    // Changing a default breaks this test first.
    void startState()
    {
        QCOMPARE(f.w->EditorTabs().size(), 1);
        // A caption is the name, then " *" if there are unsaved changes, then three blanks and the
        // multiplication sign that serves as the close mark. The window title has the same name
        // and mark but no close sign.
        QCOMPARE(f.caption(f.tab()), QStringLiteral("Untitled 1   \u00D7"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 - Quillet"));
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col 1"));
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  LF"));
        QCOMPARE(f.panel(2), QString());
        QCOMPARE(f.panelWidth(0), 140);
        QCOMPARE(f.panelWidth(1), 190);
        QCOMPARE(f.panelWidth(2), 1000);
        // The plus tab is a real entry of the tab bar at index 1, yet EditorTabs counts just one
        // tab. Indexes of the bar and of that list agree only because the plus tab stands last.
        QCOMPARE(f.caption(1), QStringLiteral("  +  "));
        QVERIFY(f.memo()->hasFocus());
        // The third panel is 1000 wide. If that width entered the window's minimum size, the
        // window could not be made narrower than the panel.
        QVERIFY(f.w->minimumSizeHint().width() < 760); // the wide panel does not widen the window
    }

    void newTabsTakeTheSmallestFreeNumber()
    {
        QTest::keyClick(f.memo(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(f.memo(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 2", "Untitled 3"}));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Untitled 3"));
        QCOMPARE(f.indexOf(f.tab()), 2); // right in front of the plus tab
        // Closes "Untitled 2" and so frees the number 2. The next new tab takes that number but
        // stands last, which gives the order 1, 3, 2: the number fills the gap, the position does
        // not.
        f.w->CloseTab(f.w->EditorTabs()[1]);
        f.menu({"File", "New Tab"});
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "Untitled 3", "Untitled 2"}));
    }

    void aSavedFileNamedUntitledBlocksTheName()
    {
        // The file's name is in lower case and still blocks "Untitled 1", so names are compared
        // without regard to case.
        writeBytes(f.file("untitled 1"), "x");
        f.w->OpenFileInTab(f.file("untitled 1"));
        // Opening the file replaced the untouched first tab. Had that tab stayed, its own name
        // would hold the number 1 and the check below would prove nothing about the file.
        QCOMPARE(f.names(), (QStringList{"untitled 1"}));
        f.menu({"File", "New Tab"});
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Untitled 2"));
    }

    // Whatever changes a tab's state, its caption, the title, the status
    // bar and the encoding marks show the new state at once; afterwards the
    // tab saves, and the user's typing marks it again (no guard left set).
    void viewsFollowEveryChange_data()
    {
        // Each row names an action and the state the views must show after it. The last column is
        // the index in the Encoding menu, counted from 0 for UTF-8 to 4 for UTF-16 BE.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("zoomAndEncoding");
        QTest::addColumn<int>("encodingItem");
        QTest::newRow("typing") << "type" << "doc.txt" << true << "100%  UTF-8  LF" << 0;
        QTest::newRow("save") << "save" << "doc.txt" << false << "100%  UTF-8  LF" << 0;
        QTest::newRow("save as") << "save as" << "other.txt" << false << "100%  UTF-8  LF" << 0;
        QTest::newRow("encoding menu") << "encoding" << "doc.txt" << false << "100%  ANSI  LF" << 2;
        QTest::newRow("line break menu") << "line break" << "doc.txt" << false << "100%  UTF-8  CR" << 0;
        // The percentage is the font size over the default of 11 points, rounded: one step up is
        // 12/11 or 109%, one step down 10/11 or 91%, and the three steps used further below 14/11
        // or 127%.
        QTest::newRow("zoom in key") << "zoom in" << "doc.txt" << false << "109%  UTF-8  LF" << 0;
        QTest::newRow("zoom out key") << "zoom out" << "doc.txt" << false << "91%  UTF-8  LF" << 0;
        QTest::newRow("replace all") << "replace all" << "doc.txt" << true << "100%  UTF-8  LF" << 0;
        QTest::newRow("restore") << "restore" << "doc.txt" << true << "109%  UTF-16 LE  LF" << 3;
        QTest::newRow("restore of a saved file") << "restore saved" << "doc.txt" << false << "109%  ANSI  LF" << 2;
        QTest::newRow("open") << "open" << "b.txt" << false << "100%  UTF-8  LF" << 0;
        QTest::newRow("another tab clicked") << "click" << "doc.txt" << false << "127%  UTF-8 BOM  LF" << 1;
        QTest::newRow("tab closed") << "close" << "doc.txt" << false << "127%  UTF-8 BOM  LF" << 1;
    }
    void viewsFollowEveryChange()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(bool, dirty);
        QFETCH(QString, zoomAndEncoding);
        QFETCH(int, encodingItem);
        // One line without a break, so the "Ln 1" expected at the end holds whichever action ran.
        // The word "one" occurs twice, which gives Replace All more than one place to change.
        writeBytes(f.file("doc.txt"), "one two one");
        writeBytes(f.file("b.txt"), "b");
        f.w->OpenFileInTab(f.file("doc.txt"));
        if (action == "type") {
            typeInto(f.memo(), QStringLiteral("x"));
        } else if (action == "save") {
            typeInto(f.memo(), QStringLiteral("x"));
            QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        } else if (action == "save as") {
            f.prompts->saveAnswers = {f.file("other.txt")};
            QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (action == "encoding") {
            f.menu({"Format", "Encoding", "ANSI"});
        } else if (action == "line break") {
            f.menu({"Format", "Line Breaks", "Classic Mac (CR)"});
        } else if (action == "zoom in") {
            QTest::keyClick(f.memo(), Qt::Key_Equal, Qt::ControlModifier);
        } else if (action == "zoom out") {
            QTest::keyClick(f.memo(), Qt::Key_Minus, Qt::ControlModifier);
        } else if (action == "replace all") {
            f.menu({"Edit", "Replace..."});
            f.findPart<QLineEdit>("findWhat")->setText(QStringLiteral("one"));
            f.findPart<QLineEdit>("replaceWith")->setText(QStringLiteral("1"));
            f.findPart<QPushButton>("replaceAll")->click();
            f.findPart<QPushButton>("closeFind")->click();
        } else if (action.startsWith("restore")) {
            QTest::keyClick(f.memo(), Qt::Key_Equal, Qt::ControlModifier);
            if (action == "restore") {
                f.menu({"Format", "Encoding", "Unicode (UTF-16 LE)"});
                typeInto(f.memo(), QStringLiteral("x"));
            } else {
                f.menu({"Format", "Encoding", "ANSI"});
            }
            f.menu({"File", "New Tab"}); // the restored tab is made current by the restore
            // Returns to the tab of doc.txt before closing. The new tab opened just before stands
            // beside it, so the restore has to choose the right one of the two as current.
            f.clickTab(0);
            // Closing stores the session and the next start reads it into a second window. From
            // here on all checks look at the restored tab, not at the one that was changed.
            f.closeWindow();
            f.start({}, true);
        } else {
            // Shared by "open", "click" and "close": doc.txt gets a zoom and an encoding that
            // differ from the defaults, then b.txt opens over it. The first row expects b.txt with
            // plain defaults, the other two go back and expect the values of doc.txt.
            QTest::keyClick(f.memo(), Qt::Key_Equal, Qt::ControlModifier);
            QTest::keyClick(f.memo(), Qt::Key_Equal, Qt::ControlModifier);
            QTest::keyClick(f.memo(), Qt::Key_Equal, Qt::ControlModifier);
            f.menu({"Format", "Encoding", "UTF-8 with BOM"});
            // The outer list holds one entry per dialog, the inner one the files picked in that
            // dialog.
            f.prompts->openAnswers = {{f.file("b.txt")}};
            QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
            if (action == "click")
                f.clickTab(f.tabNamed(QStringLiteral("doc.txt")));
            else if (action == "close")
                QTest::keyClick(f.memo(), Qt::Key_W, Qt::ControlModifier);
        }
        QCOMPARE(f.prompts->count("error"), 0);
        QCOMPARE(f.tab()->baseName(), name);
        const QString mark = dirty ? QStringLiteral(" *") : QString();
        QCOMPARE(f.caption(f.tab()), name + mark + QStringLiteral("   \u00D7"));
        QCOMPARE(f.title(), name + mark + QStringLiteral(" - Quillet"));
        QCOMPARE(f.panel(1), zoomAndEncoding);
        QCOMPARE(f.panel(2), f.file(name));
        const QList<QAction *> marks = f.item({"Format", "Encoding"})->menu()->actions();
        // Testing each item for equality with the expected index shows that the right one is
        // marked and also that no other still is.
        for (int i = 0; i < marks.size(); ++i)
            QVERIFY2(marks[i]->isChecked() == (i == encodingItem), qPrintable(marks[i]->text()));
        // The last field after splitting at two blanks is the line break; "CR LF" has a single
        // blank inside and stays whole. The opening parenthesis belongs to the comparison: without
        // it "Windows (CR LF)" would also match for "LF".
        for (QAction *a : lineBreakMenu()->actions()) // "Unix (LF)" for "...  LF"
            QVERIFY2(a->isChecked() == a->text().endsWith(u'(' + zoomAndEncoding.section(QStringLiteral("  "), -1) + u')'),
                     qPrintable(a->text()));

        // A save must clear the mark and the next typed letter must set it again, whatever
        // happened before. A guard left set by one of the actions would swallow that letter's
        // change and show up here.
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.caption(f.tab()), name + QStringLiteral("   \u00D7"));
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        typeInto(f.memo(), QStringLiteral("z"));
        QCOMPARE(f.caption(f.tab()), name + QStringLiteral(" *   \u00D7"));
        QCOMPARE(f.title(), name + QStringLiteral(" * - Quillet"));
        QVERIFY(f.panel(0).startsWith(QStringLiteral("Ln 1, Col ")));
        // After a letter typed at the end of the text the caret cannot be in column 1, so that
        // value would mean the panel was not refreshed.
        QVERIFY(f.panel(0) != QStringLiteral("Ln 1, Col 1"));
    }

    // A tab in the background shows its own changes on its caption; the
    // title stays the current tab's.
    void backgroundTabsShowTheirChanges()
    {
        writeBytes(f.file("a.txt"), "a");
        writeBytes(f.file("b.txt"), "b");
        f.w->OpenFileInTab(f.file("a.txt"));
        // The caret is at the start of a freshly opened file, so the typed "1" goes in front of
        // the "a"; this is why the saved file is expected to hold "1a".
        typeInto(f.memo(), QStringLiteral("1"));
        f.w->OpenFileInTab(f.file("b.txt"));
        QCOMPARE(f.caption(f.tabNamed(QStringLiteral("a.txt"))), QStringLiteral("a.txt *   \u00D7"));
        f.menu({"File", "Save All"});
        QCOMPARE(f.caption(f.tabNamed(QStringLiteral("a.txt"))), QStringLiteral("a.txt   \u00D7"));
        QCOMPARE(readBytes(f.file("a.txt")), QByteArray("1a"));
        // Save All wrote a tab in the background and left b.txt current, with a title that never
        // took over the other tab's name.
        QCOMPARE(f.title(), QStringLiteral("b.txt - Quillet"));
    }

    void typingMarksDirtyOnce()
    {
        // The spy must exist before the first letter. It counts one title change when the mark
        // appears and none for the letters after it, since the title already shows the mark by
        // then.
        QSignalSpy titles(f.w.get(), &QWidget::windowTitleChanged);
        typeInto(f.memo(), QStringLiteral("a"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.caption(f.tab()), QStringLiteral("Untitled 1 *   \u00D7"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 * - Quillet"));
        QCOMPARE(titles.size(), 1);
        typeInto(f.memo(), QStringLiteral("bc"));
        QCOMPARE(titles.size(), 1);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col 4"));
    }

    // The program's own writes into the edit are not the user's: while a
    // large file fills the tab (events run meanwhile) the tab never shows
    // the unsaved mark.
    void loadingGuardKeepsTheTabClean()
    {
        const QString path = f.file("large.txt");
        // The line with its CR LF is 16 bytes long, so the file fills about three load chunks.
        // Loading then spans several turns of the event loop, which is what the timer needs in
        // order to look in between.
        writeBytes(path, QByteArray("a line of text\r\n").repeated(3 * files::kLoadChunk / 16));
        int ticksWhileLoading = 0;
        QStringList marked;
        QTimer ticks;
        // A timer with interval 0 fires whenever the event loop is otherwise idle, and thus
        // between the pieces of the load. Ticks before or after loading are ignored, and the
        // connection ends with the window.
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            if (!f.tab() || !f.tab()->isLoading())
                return;
            ++ticksWhileLoading;
            if (f.tab()->isDirty() || f.title().contains(u'*'))
                marked.append(f.title());
        });
        ticks.start(0);
        f.prompts->openAnswers = {{path}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        f.waitForLoads();
        ticks.stop();
        // Guards the check that follows: if no tick had fallen into the loading time, the empty
        // list of marked titles would say nothing.
        QVERIFY(ticksWhileLoading > 0);
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join(u',')));
        QCOMPARE(f.caption(f.tab()), QStringLiteral("large.txt   \u00D7"));
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col 1"));
    }

    // A file whose name session.ini cannot hold (a blank at its end) is
    // kept by its text, so its text goes into the tab at once, never in
    // pieces the store could take for the whole of it.
    void aFileKeptByItsTextIsNotFilledInPieces()
    {
        const QString path = f.file("large.txt ");
        writeBytes(path, QByteArray("a line of text\r\n").repeated(3 * files::kLoadChunk / 16));
        int ticksWhileFilling = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            // An empty document has one block. More than one while the tab is still loading means
            // that part of the text is already visible, which must not occur for this file.
            if (f.tab() && f.tab()->isLoading() && f.memo()->document()->blockCount() > 1)
                ++ticksWhileFilling;
        });
        ticks.start(0);
        f.prompts->openAnswers = {{path}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        f.waitForLoads();
        ticks.stop();
        QCOMPARE(ticksWhileFilling, 0);
        QCOMPARE(f.tab()->filePath(), path);
        // The text ends with a line break, so the document has one more block, empty, than the
        // file has lines. The exact count shows that the whole text arrived.
        QCOMPARE(f.memo()->document()->blockCount(), 3 * files::kLoadChunk / 16 + 1);
    }

    void statusBarFollowsCaret()
    {
        typeInto(f.memo(), QStringLiteral("ab"));
        QTest::keyClick(f.memo(), Qt::Key_Return);
        typeInto(f.memo(), QStringLiteral("cd"));
        QCOMPARE(f.panel(0), QStringLiteral("Ln 2, Col 3"));
        QTest::keyClick(f.memo(), Qt::Key_Left); // press and release
        QCOMPARE(f.panel(0), QStringLiteral("Ln 2, Col 2"));
        // The rectangle of the caret at the very start of the document. Clicking a caret's width
        // to the left of its centre makes the click land before the first character and not after
        // it.
        const QRect first = f.memo()->cursorRect(QTextCursor(f.memo()->document()));
        QTest::mouseClick(f.memo()->viewport(), Qt::LeftButton, {}, first.center() - QPoint(first.width(), 0));
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col 1"));
    }

    // A line the window wraps is still one line: the column counts from its
    // start, not from where it was wrapped.
    void caretColumnCountsFromTheLineStart()
    {
        QVERIFY(f.item({"Format", "Word Wrap"})->isChecked());
        // Sixty times eight characters make 480, so the caret stands in column 481 after typing
        // and in column 480 after one step to the left.
        const QString line = QStringLiteral("wrapped ").repeated(60);
        typeInto(f.memo(), line);
        // Makes sure the line really is laid out in several rows. In a window wide enough to show
        // it in one, the column checks below would pass without testing anything.
        QVERIFY(f.memo()->document()->firstBlock().layout()->lineCount() > 1);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col %1").arg(line.size() + 1));
        QTest::keyClick(f.memo(), Qt::Key_Left);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col %1").arg(line.size()));
    }

    void editCommandsActOnTheCurrentTab()
    {
        typeInto(f.memo(), QStringLiteral("hello"));
        f.menu({"Edit", "Select All"});
        f.menu({"Edit", "Cut"});
        QCOMPARE(f.tab()->buffer()->text(), QString());
        f.menu({"Edit", "Paste"});
        // The caret is behind the pasted text after the first paste, so the second one appends and
        // the text doubles.
        f.menu({"Edit", "Paste"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("hellohello"));
        f.menu({"Edit", "Select All"});
        f.menu({"Edit", "Copy"});
        f.menu({"File", "New Tab"});
        f.menu({"Edit", "Paste"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("hellohello"));
        // Each tab has its own undo history: this takes back the paste into the new tab and leaves
        // the first tab's text alone.
        f.menu({"Edit", "Undo"});
        QCOMPARE(f.tab()->buffer()->text(), QString());
        QVERIFY(!f.tab()->isDirty()); // back to the empty text the tab started with
        f.menu({"Edit", "Redo"});
        QVERIFY(f.tab()->isDirty());
    }

    // Which of Undo, Redo, Cut, Copy and Delete are enabled, in that order.
    QStringList enabledEditItems() const
    {
        // Although it stands among the private slots, Qt Test does not run this as a test, because
        // it returns a value. The fixed order of the names lets callers compare the result with a
        // plain list.
        QStringList on;
        for (const char *name : {"Undo", "Redo", "Cut", "Copy", "Delete"})
            if (f.item({"Edit", name})->isEnabled())
                on.append(QString::fromLatin1(name));
        return on;
    }

    void editItemsFollowTextAndSelection()
    {
        QCOMPARE(enabledEditItems(), QStringList());
        typeInto(f.memo(), QStringLiteral("hello"));
        QCOMPARE(enabledEditItems(), (QStringList{"Undo"}));
        // Selects the final "o". Cut, Copy and Delete depend on the selection, while Undo depends
        // on the tab's history, so the two groups change independently.
        QTest::keyClick(f.memo(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(enabledEditItems(), (QStringList{"Undo", "Cut", "Copy", "Delete"}));
        f.menu({"Edit", "Delete"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("hell"));
        QCOMPARE(enabledEditItems(), (QStringList{"Undo"}));
        f.menu({"Edit", "Undo"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("hello"));
        // Looks for Redo alone, because the undo may leave the restored letter selected or not,
        // and that would change the other items.
        QVERIFY(enabledEditItems().contains(QStringLiteral("Redo")));
        f.menu({"Edit", "Redo"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("hell"));
        QVERIFY(!enabledEditItems().contains(QStringLiteral("Redo")));
        f.menu({"File", "New Tab"}); // the items follow the current tab
        QCOMPARE(enabledEditItems(), QStringList());
        // From the second and last editor tab this goes round to the first one, passing over the
        // plus tab. Its Undo comes back with it, as the history belongs to the tab.
        QTest::keyClick(f.memo(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(enabledEditItems(), (QStringList{"Undo"}));
        f.menu({"Edit", "Select All"});
        QCOMPARE(enabledEditItems(), (QStringList{"Undo", "Cut", "Copy", "Delete"}));
        // With the plus tab active there is no current editor, so nothing is left for these
        // commands to act on and all of them are grey.
        f.onlyPlusTabActive();
        QCOMPARE(enabledEditItems(), QStringList());
    }

    void redoKeys_data()
    {
        QTest::addColumn<QKeySequence>("redo");
        QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    }
    void redoKeys()
    {
        QFETCH(QKeySequence, redo);
        // value(0) yields an empty sequence if the item has no shortcuts, so a missing key shows
        // as a failed comparison.
        QCOMPARE(f.item({"Edit", "Redo"})->shortcuts().value(0), QKeySequence(Qt::CTRL | Qt::Key_Y));
        typeInto(f.memo(), QStringLiteral("ab"));
        // The two letters were typed without a pause in the caret's movement, so they form one
        // undo step and a single Ctrl+Z empties the text.
        QTest::keyClick(f.memo(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.tab()->buffer()->text(), QString());
        QTest::keySequence(f.memo(), redo);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("ab"));
        QTest::keySequence(f.memo(), redo); // nothing more to redo
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("ab"));
    }

    // The real question box: Enter answers its default button, Esc its
    // escape button.
    void questionBoxKeys_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        // The buttons and answers travel as plain ints through the test data and are cast back to
        // Qt's types where they are used.
        const int yesCancel = QMessageBox::Yes | QMessageBox::Cancel;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        const int yesNoCancel = yesNo | QMessageBox::Cancel;
        const int enter = Qt::Key_Return;
        const int esc = Qt::Key_Escape;
        QTest::newRow("discarding: Enter") << yesCancel << int(QMessageBox::Cancel) << enter << int(QMessageBox::Cancel);
        QTest::newRow("discarding: Esc") << yesCancel << int(QMessageBox::Cancel) << esc << int(QMessageBox::Cancel);
        QTest::newRow("lossy: Enter") << yesNo << int(QMessageBox::No) << enter << int(QMessageBox::No);
        QTest::newRow("lossy: Esc") << yesNo << int(QMessageBox::No) << esc << int(QMessageBox::No);
        QTest::newRow("save first: Enter") << yesNoCancel << int(QMessageBox::Yes) << enter << int(QMessageBox::Yes);
        // Enter and Esc differ in this set: the default is Yes, while Esc gives Cancel rather than
        // No. In the two sets above both keys lead to the same button.
        QTest::newRow("save first: Esc") << yesNoCancel << int(QMessageBox::Yes) << esc << int(QMessageBox::Cancel);
    }
    void questionBoxKeys()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, key);
        QFETCH(int, answer);
        TPrompts real;
        // No button has this value, so a box that returned nothing would not be mistaken for a
        // real answer.
        int given = -2;
        // ask() blocks until the box is closed, so the key press has to happen from within the
        // box's own event loop. The first callable opens the box, the second is handed the open
        // box; if nothing in it has the focus, the key goes to the box itself.
        const bool shown = answerDialog(
            [&] {
                given = real.ask(f.w.get(), QStringLiteral("Quillet"), QStringLiteral("Sure?"),
                                 QMessageBox::StandardButtons(buttons), QMessageBox::StandardButton(defaultButton));
            },
            [&](QDialog *box) { QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key)); });
        QVERIFY(shown);
        QCOMPARE(given, answer);
    }

    // The second of four lines is long, held in several blocks; the lines
    // counted are the file's.
    void goToLineCountsTheFileLines_data()
    {
        QTest::addColumn<int>("from");   // the caret's offset in the text
        QTest::addColumn<int>("fromLine");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("to");     // the offset the caret goes to
        const int longLength = 3 * int(tabs::kDisplayLineLength) + 10;
        // "one" and its break take 4 characters, so the long line starts at offset 4. Adding its
        // length and its own break gives the start of the third line, and the 6 characters of
        // "three" with its break lead from there to the fourth.
        const int third = 4 + longLength + 1;
        QTest::newRow("to the long line") << 0 << 1 << 2 << 4;
        QTest::newRow("past the long line") << 0 << 1 << 3 << third;
        QTest::newRow("the last line") << 0 << 1 << 4 << third + 6;
        // This offset lies just before the last character of the long line, and so in its last
        // piece. The line offered must still be 2, however many pieces come before it.
        QTest::newRow("from the long line's last piece") << third - 2 << 2 << 1 << 0;
        QTest::newRow("cancelled") << third - 2 << 2 << 0 << third - 2;
    }
    void goToLineCountsTheFileLines()
    {
        QFETCH(int, from);
        QFETCH(int, fromLine);
        QFETCH(int, answer);
        QFETCH(int, to);
        const QString longLine(3 * tabs::kDisplayLineLength + 10, u'x');
        writeBytes(f.file("long.txt"), ("one\n" + longLine + "\nthree\nfour").toUtf8());
        f.w->OpenFileInTab(f.file("long.txt"));
        // Three full pieces and one of 10 characters make 4 blocks for the long line, and the
        // other three lines bring the total to 7.
        QVERIFY(f.memo()->document()->blockCount() > 6); // the long line is in pieces
        QTextCursor cursor = f.memo()->textCursor();
        // Offsets in the text and positions in the document differ, because each display break
        // takes a position in the document that the text does not have. The check after the jump
        // converts back the other way.
        cursor.setPosition(memoDocumentPosition(f.memo(), from));
        f.memo()->setTextCursor(cursor);
        // With an answer of 0 nothing is queued, which the dialog reports as cancelled; the caret
        // must then stay where it was.
        if (answer)
            f.prompts->lineAnswers = {answer};
        QTest::keyClick(f.memo(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("line"), 1);
        // The dialog is offered the caret's line and the number of lines, both counted in the
        // file. Counted in blocks, the total would be 7 instead of 4.
        QCOMPARE(f.prompts->lineOffered, qMakePair(fromLine, 4));
        QCOMPARE(memoTextPosition(f.memo(), f.memo()->textCursor().position()), to);
        QVERIFY(!f.memo()->textCursor().hasSelection());
        QVERIFY(f.memo()->hasFocus());
        if (answer)
            QCOMPARE(f.panel(0), QStringLiteral("Ln %1, Col 1").arg(answer));
        QVERIFY(!f.tab()->isDirty());
    }

    // Qt's own texts (here the buttons of a box) come in the user's
    // language from the translations installed with Qt.
    void qtTextsSpeakTheUsersLanguage()
    {
        // The result may be null when the translation files are not installed, so it is checked
        // before it is installed into the application.
        const std::unique_ptr<QTranslator> german = app::qtTranslator(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY2(german, "Qt's translations are needed (qt6-translations-l10n); ./test.sh installs them");
        QCoreApplication::installTranslator(german.get());
        TPrompts real;
        QStringList buttons;
        const bool shown = answerDialog(
            [&] { real.ask(f.w.get(), QStringLiteral("Quillet"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No); },
            [&](QDialog *dialog) {
                // Only reads the texts and presses nothing; the box is closed by the helper that
                // opened it.
                for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                    buttons.append(button->text());
            });
        // Taken out before the first check, so that German applies to this one box and to no later
        // dialog.
        QCoreApplication::removeTranslator(german.get());
        QVERIFY(shown);
        // The order of the buttons depends on the platform's style, so they are sorted before the
        // comparison.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Ja", "&Nein"}));
        const std::unique_ptr<QTranslator> french = app::qtTranslator(QLocale(QLocale::French, QLocale::France));
        QVERIFY(french);
        QCOMPARE(french->translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    }

    // The real Open dialog starts on every plain-text file, whatever its
    // extension (or none), then offers all files.
    void openDialogShowsEveryTextFile()
    {
        const QString docs = f.file("docs");
        QDir().mkpath(docs);
        // Eight names count as text, one of them without an extension. The three others must be
        // hidden by the first filter and listed by the second.
        const QStringList text{"a.txt", "b.sh", "c.csv", "d.log", "e.json", "f.md", "g.py", "Makefile"};
        for (const QString &name : text + QStringList{"h.png", "i.zip", "j.pdf"})
            writeBytes(docs + u'/' + name, "x\n");
        TPrompts real;
        QStringList chosen;
        QStringList filters, shownFirst, shownAll;
        QString selected;
        const bool shown = answerDialog([&] { chosen = real.openFileNames(f.w.get()); }, [&](QDialog *dialog) {
            // Each early return leaves the lists it would have filled empty, so a dialog of an
            // unexpected build fails in the comparisons below and not through a null pointer.
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return;
            filters = files->nameFilters();
            selected = files->selectedNameFilter();
            auto *model = files->findChild<QFileSystemModel *>();
            auto *view = files->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (!model || !view)
                return;
            // Reads the rows through the view's own model and root, which gives the names as they
            // are displayed after filtering. Sorting removes the dependence on the dialog's sort
            // order.
            auto listed = [&] {
                QStringList names;
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row)
                    names.append(view->model()->index(row, 0, root).data().toString());
                names.sort();
                return names;
            };
            // The file system model fills in the background, so the expected number of rows is
            // awaited for up to ten seconds. A timeout needs no handling here, since the lists are
            // compared afterwards.
            files->setDirectory(docs);
            (void)QTest::qWaitFor([&] { return listed().size() == text.size(); }, 10000);
            shownFirst = listed();
            // value(1) gives an empty string if there is no second filter. With the right one the
            // list grows from 8 to 11 names.
            files->selectNameFilter(filters.value(1));
            (void)QTest::qWaitFor([&] { return listed().size() == text.size() + 3; }, 10000);
            shownAll = listed();
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                name->setText(QStringLiteral("b.sh"));
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        QVERIFY(shown);
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].startsWith(QStringLiteral("Text files (")));
        QCOMPARE(filters[1], QStringLiteral("All files (*)"));
        QCOMPARE(selected, QStringLiteral("Text files")); // the patterns are not shown
        QStringList expected = text;
        // The expected names are sorted with the same comparison as the listed ones; capitals sort
        // before small letters, so "Makefile" comes first in both.
        expected.sort();
        QCOMPARE(shownFirst, expected);
        QCOMPARE(shownAll.size(), text.size() + 3);
        QCOMPARE(chosen, QStringList{docs + QStringLiteral("/b.sh")});
    }

    // The real dialog: the range is shown, and a number outside it is not
    // taken.
    void goToLineDialogRefusesOutOfRange()
    {
        TPrompts real;
        int given = -2;
        QStringList refused;
        const bool shown = answerDialog([&] { given = real.goToLine(f.w.get(), 3, 50); },
                                        [&](QDialog *dialog) {
                                            auto *label = dialog->findChild<QLabel *>();
                                            auto *number = dialog->findChild<QLineEdit *>(QStringLiteral("lineNumber"));
                                            if (!label || !number)
                                                return;
                                            // The current line is already selected in the field,
                                            // so that typing replaces it instead of adding digits
                                            // to it.
                                            refused << label->text() << number->selectedText();
                                            // One number above the range, one below it and one
                                            // text that is no number. Each is noted as refused if
                                            // the dialog is still open after Return, so the final
                                            // list names exactly those that did not close it.
                                            for (const char *typed : {"51", "0", "abc"}) {
                                                number->clear();
                                                QTest::keyClicks(number, QString::fromLatin1(typed));
                                                QTest::keyClick(number, Qt::Key_Return);
                                                if (dialog->isVisible())
                                                    refused << QString::fromLatin1(typed);
                                            }
                                            // A refused entry may still be in the field; without
                                            // clearing it the new digits would be appended to the
                                            // old ones.
                                            number->clear();
                                            QTest::keyClicks(number, QStringLiteral("42"));
                                            QTest::keyClick(number, Qt::Key_Return);
                                        });
        QVERIFY(shown);
        QCOMPARE(refused, (QStringList{QStringLiteral("Line number (1\u201350):"), "3", "51", "0", "abc"}));
        QCOMPARE(given, 42);
    }

    void statusBarShowsTheSelectionLength()
    {
        typeInto(f.memo(), QStringLiteral("one"));
        QTest::keyClick(f.memo(), Qt::Key_Return);
        typeInto(f.memo(), QStringLiteral("two three"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(f.memo(), Qt::Key_Left, Qt::ShiftModifier);
        // The second line has 9 characters, so the caret stood in column 10. Selecting three to
        // the left moves it to column 7, as the column shown is that of the moving end.
        QCOMPARE(f.panel(0), QStringLiteral("Ln 2, Col 7 (3 selected)"));
        QVERIFY(f.panelWidth(0) >= 140);
        // The panel has to grow with its text: the width the label asks for must fit into the
        // width it has.
        QVERIFY(f.w->findChild<TStatusPanels *>()->findChildren<QLabel *>().first()->sizeHint().width() <=
                f.panelWidth(0)); // shown whole
        f.menu({"Edit", "Select All"}); // the line break counts one
        // 3 characters, the line break and 9 more make 13.
        QCOMPARE(f.panel(0), QStringLiteral("Ln 2, Col 10 (13 selected)"));
        // A plain arrow key drops the selection and puts the caret at its start, here the start of
        // the text.
        QTest::keyClick(f.memo(), Qt::Key_Left);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col 1"));
        // Narrow again once the selection is gone, the next panels back in place.
        QCOMPARE(f.panelWidth(0), 140);
        QCOMPARE(f.panelWidth(1), 190);

        // Across the invisible breaks of a long line, the text's characters.
        const QString longLine(2 * tabs::kDisplayLineLength + 5, u'y');
        writeBytes(f.file("long.txt"), longLine.toUtf8());
        f.w->OpenFileInTab(f.file("long.txt"));
        QVERIFY(f.memo()->document()->blockCount() > 2);
        f.menu({"Edit", "Select All"});
        QCOMPARE(f.panel(0), QStringLiteral("Ln 1, Col %1 (%2 selected)").arg(longLine.size() + 1).arg(longLine.size()));
    }

    // A path wider than the panel's visible part leaves out its middle; the
    // tooltip holds it whole.
    void statusBarPathIsElidedInTheMiddle()
    {
        const QString folder = f.file(QStringLiteral("a-folder-with-a-rather-long-name/and-another-one-below-it"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/notes.txt");
        writeBytes(path, "x");
        f.w->OpenFileInTab(path);
        QCOMPARE(f.panel(2), path);
        QLabel *label = nullptr;
        // Found by its tooltip, which keeps the whole path even while the visible text is
        // shortened.
        for (QLabel *l : f.w->findChild<TStatusPanels *>()->findChildren<QLabel *>())
            if (l->toolTip() == path)
                label = l;
        QVERIFY(label);
        const int pathWidth = label->fontMetrics().horizontalAdvance(path);
        // The path has to fit into the panel's width of 1000 with some room to spare; otherwise
        // the last step could not show it whole and would fail for the wrong reason.
        QVERIFY(pathWidth < 900);
        // The label's left edge within the window. Adding half the path's width gives a window in
        // which about half of the path has room.
        const int before = label->mapTo(f.w.get(), QPoint()).x();
        f.w->resize(before + pathWidth / 2, f.w->height());
        // The resize reaches the label through the event loop, so the shortened text is waited
        // for. The checks after it make sure that both ends of the path have survived.
        QTRY_VERIFY(label->text() != path);
        QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(label->text().startsWith(path.left(4)));
        QVERIFY(label->text().endsWith(QStringLiteral("notes.txt")));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) < pathWidth / 2);
        // The extra 60 leave room for what stands beside the label, so the full path must come
        // back once there is space.
        f.w->resize(before + pathWidth + 60, f.w->height());
        QTRY_COMPARE(label->text(), path);
    }

    void zoomIsPerTabAndClamped()
    {
        f.menu({"View", "Zoom In"});
        QCOMPARE(f.tab()->fontSize(), 12);
        QCOMPARE(f.memo()->font().pointSize(), 12);
        QCOMPARE(f.panel(1), QStringLiteral("109%  UTF-8  LF"));
        TEditorTab *first = f.tab();
        f.menu({"File", "New Tab"});
        QCOMPARE(f.tab()->fontSize(), 11);
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  LF"));
        // From 11 points, 80 steps would lead to 91. The size stops at 72, which is 655% of 11;
        // the way down stops at 6 points, which is 55%.
        for (int i = 0; i < 80; ++i)
            f.menu({"View", "Zoom In"});
        QCOMPARE(f.panel(1), QStringLiteral("655%  UTF-8  LF"));
        for (int i = 0; i < 80; ++i)
            f.menu({"View", "Zoom Out"});
        QCOMPARE(f.panel(1), QStringLiteral("55%  UTF-8  LF"));
        f.menu({"View", "Reset Zoom"});
        QCOMPARE(f.tab()->fontSize(), 11);
        // The many steps in the second tab have not touched the first one, which is still at 12
        // from its single step.
        QCOMPARE(first->fontSize(), 12);
        f.clickTab(first); // as a user's click does
        QCOMPARE(f.panel(1), QStringLiteral("109%  UTF-8  LF"));
    }

    void zoomKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("typed");
        const int ctrl = Qt::ControlModifier, pad = Qt::KeypadModifier, shift = Qt::ShiftModifier;
        QTest::newRow("ctrl =") << int(Qt::Key_Equal) << ctrl << 12 << "";
        QTest::newRow("ctrl +") << int(Qt::Key_Plus) << ctrl << 12 << "";
        QTest::newRow("ctrl -") << int(Qt::Key_Minus) << ctrl << 10 << "";
        // Keys of the number pad carry their own modifier, so they are not equal to the shortcuts
        // of the main keyboard and need handling of their own.
        QTest::newRow("ctrl keypad +") << int(Qt::Key_Plus) << (ctrl | pad) << 12 << "";
        QTest::newRow("ctrl shift keypad +") << int(Qt::Key_Plus) << (ctrl | pad | shift) << 12 << "";
        QTest::newRow("ctrl keypad -") << int(Qt::Key_Minus) << (ctrl | pad) << 10 << "";
        // Without Ctrl the same keys are ordinary input: the character is typed and the size stays
        // at 11.
        QTest::newRow("keypad + types") << int(Qt::Key_Plus) << pad << 11 << "+";
        QTest::newRow("keypad - types") << int(Qt::Key_Minus) << pad << 11 << "-";
    }
    void zoomKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, size);
        QFETCH(QString, typed);
        QTest::keyClick(f.memo(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.tab()->fontSize(), size);
        // The text is checked along with the size, so that a zoom key that also left its character
        // in the text is noticed.
        QCOMPARE(f.tab()->buffer()->text(), typed);
    }

    void ctrlWheelIsOneStepPerEvent_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("size");
        QTest::newRow("notch away") << QPoint(0, 120) << 12;
        QTest::newRow("big delta") << QPoint(0, 960) << 12;
        QTest::newRow("tiny delta") << QPoint(0, 1) << 12;
        // The rows show the rule: the vertical turn decides unless it is 0, then the horizontal
        // one does. A positive value steps up and anything else steps down, so an event without
        // any movement also makes the text smaller. The amount of the turn does not matter.
        QTest::newRow("zero") << QPoint(0, 0) << 10;
        QTest::newRow("toward") << QPoint(0, -360) << 10;
        // A tilt wheel or a sideways swipe turns only the other axis.
        QTest::newRow("tilted right") << QPoint(120, 0) << 12;
        QTest::newRow("tilted left") << QPoint(-120, 0) << 10;
        QTest::newRow("both axes, the vertical decides") << QPoint(-120, 120) << 12;
    }
    void ctrlWheelIsOneStepPerEvent()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, size);
        // In a scroll area the wheel events go to the viewport, not to the editor widget around
        // it, so that is where the event is sent.
        QWidget *viewport = f.memo()->viewport();
        const QPointF at(10, 10);
        // The empty point is the pixel delta and the next argument the angle delta, where 120 is
        // one notch of a usual wheel.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QCOMPARE(f.tab()->fontSize(), size);
    }

    void wheelWithoutCtrlScrolls()
    {
        // Two hundred lines are more than the window shows, so there is something to scroll; the
        // caret is then put at the start so that the bar begins at 0.
        f.tab()->editBuffer()->setText(QStringLiteral("line\n").repeated(200));
        f.memo()->moveCursor(QTextCursor::Start);
        QScrollBar *bar = f.memo()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QWidget *viewport = f.memo()->viewport();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(bar->value() > 0);
        QCOMPARE(f.tab()->fontSize(), 11);
    }

    void fontAppliesOneFaceToAllTabs()
    {
        // Leaves the first tab at 12 points and the second at 10, so a size applied to the wrong
        // tab or to both can be told apart later.
        f.menu({"View", "Zoom In"});
        f.menu({"File", "New Tab"});
        f.menu({"View", "Zoom Out"});
        f.clickTab(0);
        f.prompts->fontAnswer = QStringLiteral("DejaVu Serif");
        f.prompts->fontSizeAnswer = 20;
        // The face actually in use, which may differ from the name asked for if that one is not
        // installed. The dialog is expected to offer this one.
        const QString shown = QFontInfo(f.memo()->font()).family();
        f.menu({"Format", "Font..."});
        QCOMPARE(f.prompts->fontOffered.pointSize(), 12); // the current tab's size
        QCOMPARE(f.prompts->fontOffered.family(), shown);
        const QList<TEditorTab *> tabs = f.w->EditorTabs();
        QCOMPARE(tabs[0]->Memo->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(tabs[1]->Memo->font().family(), QStringLiteral("DejaVu Serif"));
        // The size chosen (20) zooms the current tab only.
        QCOMPARE(tabs[0]->Memo->font().pointSize(), 20);
        // 20 points over the default 11 are 181.8, shown as 182%.
        QCOMPARE(f.panel(1), QStringLiteral("182%  UTF-8  LF"));
        QCOMPARE(tabs[1]->Memo->font().pointSize(), 10);
        QVERIFY(!tabs[0]->isDirty());
        f.menu({"File", "New Tab"});
        QCOMPARE(f.memo()->font().family(), QStringLiteral("DejaVu Serif"));

        // An empty face stands for a cancelled dialog, after which both the open tabs and later
        // ones must keep the former face.
        f.prompts->fontAnswer.clear(); // cancelled
        f.menu({"Format", "Font..."});
        f.menu({"File", "New Tab"});
        QCOMPARE(f.memo()->font().family(), QStringLiteral("DejaVu Serif"));
    }

    void fontDialogWithoutATabOffersTheDefaultSize()
    {
        // No tab is current, so there is no size to offer and the default of 11 is used. The one
        // tab in the background still takes the chosen face.
        f.onlyPlusTabActive();
        f.prompts->fontAnswer = QStringLiteral("Another Face");
        f.menu({"Format", "Font..."});
        QCOMPARE(f.prompts->fontOffered.pointSize(), 11);
        QCOMPARE(f.w->EditorTabs().first()->Memo->font().family(), QStringLiteral("Another Face"));
        f.menu({"File", "New Tab"}); // later tabs get the face
        QCOMPARE(f.memo()->font().family(), QStringLiteral("Another Face"));
    }

    // What the user sees is a face whose letters all take the same width,
    // whatever fontconfig substitutes; the chosen name itself is kept.
    void missingFaceFallsBackToMonospace_data()
    {
        QTest::addColumn<QString>("face");
        QTest::newRow("the default face") << QString();
        QTest::newRow("a face nobody has") << QStringLiteral("No Such Face 7Q3");
    }
    void missingFaceFallsBackToMonospace()
    {
        QFETCH(QString, face);
        if (!face.isEmpty()) {
            f.prompts->fontAnswer = face;
            f.menu({"Format", "Font..."});
        }
        // The font's own family stays the name that was asked for, even when another face is
        // drawn; the session stores that name, as fontDialogOffersTheFaceShown checks.
        const QString expected = face.isEmpty() ? QStringLiteral("Consolas") : face;
        QCOMPARE(f.memo()->font().family(), expected);
        // The metrics the edit lays its text out with, of the face it found.
        const QFontMetrics metrics = f.memo()->fontMetrics();
        const QString used = QFontInfo(f.memo()->font()).family();
        // "i" and "M" are among the narrowest and widest letters of a proportional face, so equal
        // widths for both mean a fixed pitch. The second pair does the same with "." and "W".
        QVERIFY2(metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("MMMM")),
                 qPrintable(used + QStringLiteral(" is not monospace")));
        QVERIFY2(metrics.horizontalAdvance(QStringLiteral("....")) == metrics.horizontalAdvance(QStringLiteral("WWWW")),
                 qPrintable(used + QStringLiteral(" is not monospace")));
    }

    // A stored face that is not installed: the dialog offers the face the
    // tabs show instead, and OK on it keeps the stored name.
    // The real font dialog: it offers the face's upright style (never an
    // oblique one for upright text), and the size chosen in it zooms the
    // current tab.
    void theFontDialogOffersUprightAndTakesTheSize()
    {
        // A second tab, so that the size chosen below can be seen to reach the current tab and not
        // the first one.
        f.menu({"File", "New Tab"});
        TPrompts real;
        QFont offered = f.memo()->font();
        const QString face = QFontInfo(offered).family();
        offered.setFamily(face);
        // Starts as true, so the check at the end fails if the dialog's font was never looked at.
        bool italic = true;
        QString family;
        const bool shown = answerDialog([&] { real.chooseFont(f.w.get(), &offered); }, [&](QDialog *dialog) {
            if (auto *fonts = qobject_cast<QFontDialog *>(dialog)) {
                italic = fonts->currentFont().italic();
                family = fonts->currentFont().family();
            }
        });
        QVERIFY(shown);
        QCOMPARE(family, face);
        QVERIFY(!italic);

        // Accepting the dialog unchanged must not act as a zoom: the tab stays at 11 points.
        f.prompts->fontKeepsOffered = true; // OK with the face as offered ...
        f.menu({"Format", "Font..."});
        QCOMPARE(f.tab()->fontSize(), 11);
        f.prompts->fontKeepsOffered = false;
        f.prompts->fontAnswer = QFontInfo(f.memo()->font()).family(); // ... and with size 20
        f.prompts->fontSizeAnswer = 20;
        f.menu({"Format", "Font..."});
        QCOMPARE(f.tab()->fontSize(), 20);
        QCOMPARE(f.w->EditorTabs().first()->fontSize(), 11);
    }

    void fontDialogOffersTheFaceShown()
    {
        f.prompts->fontAnswer = QStringLiteral("No Such Face 7Q3");
        f.menu({"Format", "Font..."});
        const QString shown = QFontInfo(f.memo()->font()).family();
        // Without a substitution the face shown and the face asked for would be the same, and the
        // test could not tell which of the two the dialog offers.
        QVERIFY(shown != QStringLiteral("No Such Face 7Q3"));
        f.prompts->fontKeepsOffered = true;
        f.menu({"Format", "Font..."});
        QCOMPARE(f.prompts->fontOffered.family(), shown);
        QCOMPARE(f.memo()->font().family(), QStringLiteral("No Such Face 7Q3"));
        f.closeWindow();
        QVERIFY(readBytes(f.folders->sessionDir() + "session.ini").contains("FontName=No Such Face 7Q3\r\n"));
    }

    void wordWrapTogglesAllTabs()
    {
        // With a second tab open the switch has to reach a tab in the background as well as the
        // current one.
        f.menu({"File", "New Tab"});
        f.menu({"Format", "Word Wrap"});
        QVERIFY(!f.item({"Format", "Word Wrap"})->isChecked());
        for (TEditorTab *t : f.w->EditorTabs()) {
            QCOMPARE(t->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            // Without wrapping, lines run past the right edge, so the horizontal bar is always
            // there; with wrapping it has no use and is switched off.
            QCOMPARE(t->Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(t->Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // Tabs opened later take over the mode in force, so the setting belongs to the window and
        // not to the tabs present at the time.
        f.menu({"File", "New Tab"});
        QCOMPARE(f.memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
        f.menu({"Format", "Word Wrap"});
        QVERIFY(f.item({"Format", "Word Wrap"})->isChecked());
        for (TEditorTab *t : f.w->EditorTabs()) {
            QCOMPARE(t->Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(t->Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }

    void tabKeyTypesATab()
    {
        // A Tab key can also move the focus to the next widget; in the editor it has to type a tab
        // character instead.
        QTest::keyClick(f.memo(), Qt::Key_Tab);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("\t"));
    }

    void commandsWithoutATabDoNothing()
    {
        // An editor tab still exists in the background, so a command that fell back on it would
        // change its zoom or close it. The count of one tab and the unchanged 100% show that this
        // does not happen.
        f.onlyPlusTabActive();
        QCOMPARE(f.w->CurrentTab(), nullptr);
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Quillet"));
        f.menu({"File", "Save"});
        f.menu({"View", "Zoom In"});
        f.menu({"Edit", "Select All"});
        f.menu({"File", "Close Tab"});
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  LF"));
    }

    // Opens the menu, clicks the item with the mouse and gives the items'
    // marks afterwards, in menu order.
    void clickChoice(QMenu *menu, QAction *item, QList<bool> *marks)
    {
        // popup() returns at once, unlike exec(), so the test can go on and click into the open
        // menu. The click needs the menu on screen, hence the wait before it.
        menu->popup(f.w->mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QTRY_VERIFY(!menu->isVisible());
        // The list is filled only after the menu has closed. If a check above fails, it returns
        // from this helper alone and the caller goes on with the marks it passed in.
        marks->clear();
        for (QAction *a : menu->actions())
            marks->append(a->isChecked());
    }

    // What the current tab shows for the menu: its encoding or its break.
    QString chosen(const QString &menu) const
    {
        // Both names are written as in the status bar, not as in the menu: "UTF-8 BOM" there is
        // "UTF-8 with BOM" here, and "LF" is "Unix (LF)".
        return menu == "Encoding" ? f.tab()->encoding() : files::lineBreakName(f.tab()->form().lineBreak);
    }

    void choiceItemsAreRadioItems_data()
    {
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<int>("items");
        QTest::newRow("Encoding") << "Encoding" << 5;
        QTest::newRow("Line Breaks") << "Line Breaks" << 3;
    }
    void choiceItemsAreRadioItems()
    {
        QFETCH(QString, menuName);
        QFETCH(int, items);
        QMenu *menu = f.item({"Format", menuName})->menu();
        QActionGroup *group = menu->actions().first()->actionGroup();
        QVERIFY(group);
        QVERIFY(group->isExclusive());
        // All items of the menu are in one group and in the same order, so no item can be marked
        // independently of the others.
        QCOMPARE(group->actions(), menu->actions());
        MarkProbe probe;
        menu->setStyle(&probe);
        // Renders the menu into a pixmap without showing it, which makes the style draw its items
        // and so fills the probe.
        menu->grab();
        // A widget does not own the style set on it, and the menu outlives this local probe. The
        // style has to be taken off before the probe is destroyed at the end of the function.
        menu->setStyle(nullptr);
        QCOMPARE(probe.kinds.size(), items);
        for (auto kind = probe.kinds.cbegin(); kind != probe.kinds.cend(); ++kind)
            QVERIFY2(kind.value() == QStyleOptionMenuItem::Exclusive, qPrintable(kind.key()));
    }

    void choiceMarksMoveOnlyWithTheTab_data()
    {
        QTest::addColumn<QString>("menuName");
        // The item's index in its menu. It serves both to find the item to click and to build the
        // expected marks.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("shown");
        // The rows marked "again" pick the choice already in force. The mark must stay on it,
        // since in an exclusive group one item is always chosen.
        QTest::newRow("UTF-8 again") << "Encoding" << 0 << "UTF-8";
        QTest::newRow("UTF-8 with BOM") << "Encoding" << 1 << "UTF-8 BOM";
        QTest::newRow("ANSI") << "Encoding" << 2 << "ANSI";
        QTest::newRow("UTF-16 LE") << "Encoding" << 3 << "UTF-16 LE";
        QTest::newRow("UTF-16 BE") << "Encoding" << 4 << "UTF-16 BE";
        QTest::newRow("CR LF") << "Line Breaks" << 0 << "CR LF";
        QTest::newRow("LF again") << "Line Breaks" << 1 << "LF";
        QTest::newRow("CR") << "Line Breaks" << 2 << "CR";
    }
    // Every mark change made by a click comes from the refresh after the tab's
    // encoding or break changed, and none when there is no tab to change.
    void choiceMarksMoveOnlyWithTheTab()
    {
        QFETCH(QString, menuName);
        QFETCH(int, tag);
        QFETCH(QString, shown);
        QMenu *menu = f.item({"Format", menuName})->menu();
        QAction *item = menu->actions().at(tag);
        QList<bool> expected(menu->actions().size(), false);
        expected[tag] = true;

        // The last change of each mark, and whether it came before the tab had
        // the new choice.
        QMap<QString, bool> changedEarly;
        // Qt moves the mark as soon as an item is clicked, before the tab knows of it: for ANSI
        // the tab still says UTF-8 and true is noted. When the refresh sets the marks after the
        // change, the entry is overwritten with false. An entry still true at the end means the
        // click's own mark was left standing.
        for (QAction *a : menu->actions())
            connect(a, &QAction::toggled, this,
                    [&, a] { changedEarly[a->text()] = f.tab() && chosen(menuName) != shown; });
        QList<bool> marks;
        clickChoice(menu, item, &marks);
        QCOMPARE(marks, expected);
        QCOMPARE(chosen(menuName), shown);
        QVERIFY(f.panel(1).split(QStringLiteral("  ")).contains(shown));
        QVERIFY(!f.tab()->isDirty());
        // Encoding and line break are properties of the tab and not edits of its text, so choosing
        // one leaves nothing to undo and no unsaved mark.
        QVERIFY(!f.tab()->buffer()->isUndoAvailable());
        for (auto last = changedEarly.cbegin(); last != changedEarly.cend(); ++last)
            QVERIFY2(!last.value(), qPrintable(last.key() + QStringLiteral(" was last marked by the click itself")));

        f.onlyPlusTabActive();
        // The item after the chosen one, going round at the end: for index 4 of 5 this is index 0.
        // It is therefore never the item already marked.
        QAction *other = menu->actions().at((tag + 1) % menu->actions().size());
        clickChoice(menu, other, &marks);
        // Qt has moved the mark to the clicked item by itself, and with no tab to change it has to
        // be put back to the former one.
        QCOMPARE(marks, expected);
    }

    // The window takes the keypad's zoom keys itself: the menu's Ctrl++ and
    // Ctrl+- never fire for them, so no second step can follow.
    void keypadZoomKeysBypassTheMenu()
    {
        // The spies watch the menu's own actions. The font size alone could not tell whether a
        // step came from the window or from the menu.
        QSignalSpy zoomIn(f.item({"View", "Zoom In"}), &QAction::triggered);
        QSignalSpy zoomOut(f.item({"View", "Zoom Out"}), &QAction::triggered);
        QTest::keyClick(f.memo(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(f.memo(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QTest::keyClick(f.memo(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        // Two steps up and one down from 11 give 12. A key handled twice would lead to another
        // size.
        QCOMPARE(f.tab()->fontSize(), 12);
        QCOMPARE(zoomIn.count() + zoomOut.count(), 0);
    }
};

// Supplies a main() that creates the application object and runs the tests. The include after it
// is needed because a class with Q_OBJECT is defined in this source file itself, so its generated
// code has to be compiled together with it.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
