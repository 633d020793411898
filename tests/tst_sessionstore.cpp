// The session store across two lives of the real window on one data folder.
#include "windowfixture.h"

#include "app/handoff.h"
#include "files/fileform.h"
#include "files/loadchunks.h"
#include "platform/channel.h"
#include "session/sessionstore.h"

#include <QClipboard>
#include <QLocalSocket>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

static ino_t inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class TestSessionStore : public QObject
{
    Q_OBJECT
    WindowFixture f;

    QString store(const QString &name) const { return f.folders->sessionDir() + name; }
    void restart() { f.closeWindow(); f.start({}, true); }
    void writeSessionIni(const QByteArray &ini)
    {
        QDir().mkpath(f.folders->sessionDir());
        writeBytes(store("session.ini"), ini);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void firstCloseCreatesTheStore()
    {
        QVERIFY(!QFileInfo::exists(store("session.ini")));
        f.closeWindow();
        QCOMPARE(QFileInfo(f.folders->sessionDir()).permissions() & 0x0077, QFile::Permissions());
        const QByteArray ini = readBytes(store("session.ini"));
        const QByteArray specified("[Tab0]\r\nFilePath=\r\nBaseName=Untitled 1\r\nDirty=0\r\n"
                                   "FontSize=11\r\nEncoding=UTF-8\r\n\r\n[Session]\r\n"
                                   "Count=1\r\nActive=0\r\nFontName=Consolas\r\n");
        QVERIFY2(ini.startsWith(specified + "\r\n[Window]\r\nLeft="), ini.constData()); // the window's own section last
        QVERIFY(ini.endsWith("Maximized=0\r\nRecent0=\r\nRecent1=\r\nRecent2=\r\nRecent3=\r\nRecent4=\r\n"
                             "Recent5=\r\nRecent6=\r\nRecent7=\r\nRecent8=\r\nRecent9=\r\n"));
        QVERIFY(QFileInfo::exists(store("tab0.txt")));
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray());
    }

    // A second window on the same store (the channel could not join them)
    // leaves the first one's store alone, says so, and asks at close.
    void secondWindowKeepsOffTheStore()
    {
        f.memo()->insertPlainText(QStringLiteral("the first window's text"));
        QVERIFY(f.w->SaveSession());
        const QByteArray ini = readBytes(store("session.ini"));
        const QByteArray cache = readBytes(store("tab0.txt"));

        auto owned = std::make_unique<FakePrompts>();
        FakePrompts *prompts = owned.get();
        auto second = std::make_unique<TfrmMain>(QStringList(), std::move(owned));
        second->show();
        QCOMPARE(prompts->count(QStringLiteral("inform")), 1);
        QCOMPARE(prompts->last().caption, QStringLiteral("Quillet"));
        QCOMPARE(second->EditorTabs().size(), 1);
        QVERIFY(second->CurrentTab()->buffer()->isEmpty()); // nothing read from the store
        QTest::keyClicks(second->CurrentTab()->Memo, QStringLiteral("the second window's text"));
        second->AutoSaveTick();
        menuItem(second.get(), {"File", "Exit"})->trigger(); // Esc on the question: stays open
        QCOMPARE(prompts->last().kind, QStringLiteral("ask"));
        QVERIFY(prompts->last().text.contains(QStringLiteral("Untitled 1")));
        QVERIFY(second->isVisible());
        prompts->askAnswers = {QMessageBox::No};
        menuItem(second.get(), {"File", "Exit"})->trigger();
        QVERIFY(!second->isVisible());
        second.reset();
        QCOMPARE(readBytes(store("session.ini")), ini);
        QCOMPARE(readBytes(store("tab0.txt")), cache);

        restart(); // the first window's store, and now the lock, pass on
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("the first window's text"));
        QCOMPARE(f.prompts->count(QStringLiteral("inform")), 0);
    }

    // session.ini holds full paths; a relative one (a hand edit) must not
    // bind a tab to a file in the folder the program was started from.
    // A dirty tab's text came back from the store, not from its file: undo
    // never makes it clean.
    void aRestoredDirtyTabStaysDirtyThroughUndo()
    {
        writeBytes(f.file("doc.txt"), "on disk");
        f.w->OpenFileInTab(f.file("doc.txt"));
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved "));
        restart();
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("unsaved on disk"));
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        f.menu({"Edit", "Undo"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("unsaved on disk"));
        QVERIFY(f.tab()->isDirty());
        QVERIFY(f.w->windowTitle().contains(u'*'));
    }

    void relativePathNamesNoFile()
    {
        const auto back = qScopeGuard([cwd = QDir::currentPath()] { QDir::setCurrent(cwd); });
        QVERIFY(QDir::setCurrent(f.folders->path()));
        writeBytes(f.file("here.txt"), "a file in the start folder");
        writeSessionIni("[Tab0]\r\nFilePath=here.txt\r\nBaseName=here.txt\r\nDirty=1\r\n"
                        "[Tab1]\r\nFilePath=here.txt\r\nDirty=0\r\n[Session]\r\nCount=2\r\n");
        writeBytes(store("tab0.txt"), "unsaved text");
        f.start({}, true);
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.tab()->filePath(), QString());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("unsaved text"));
        f.menu({"File", "Save"}); // asks for a name instead of writing here.txt
        QCOMPARE(f.prompts->last().kind, QStringLiteral("save"));
        QCOMPARE(readBytes(f.file("here.txt")), QByteArray("a file in the start folder"));
    }

    void everyTabComesBack()
    {
        writeBytes(f.file("clean.txt"), "clean on disk");
        writeBytes(f.file("dirty.txt"), "dirty on disk");
        f.w->OpenFileInTab(f.file("clean.txt"));
        f.menu({"View", "Zoom In"});
        f.w->OpenFileInTab(f.file("dirty.txt"));
        f.menu({"Format", "Encoding", "Unicode (UTF-16 LE)"});
        f.memo()->moveCursor(QTextCursor::End);
        f.memo()->insertPlainText(QStringLiteral(" + unsaved\u00A0\u2028end\n"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("never saved\n\U0001F600 \0 last")); // the NUL included
        for (int i = 0; i < 3; ++i)
            f.menu({"View", "Zoom In"});
        f.menu({"Format", "Encoding", "UTF-8 with BOM"});
        f.prompts->fontAnswer = QStringLiteral("DejaVu Serif");
        f.menu({"Format", "Font..."});
        const QString neverSaved = f.tab()->buffer()->text();
        restart();

        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.names(), (QStringList{"clean.txt", "dirty.txt", "Untitled 1"}));
        const auto tabs = f.w->EditorTabs();
        QCOMPARE(tabs[0]->buffer()->text(), QStringLiteral("clean on disk"));
        QVERIFY(!tabs[0]->isDirty());
        QCOMPARE(tabs[0]->fontSize(), 12);
        QCOMPARE(tabs[1]->buffer()->text(), QStringLiteral("dirty on disk + unsaved\u00A0\u2028end\n"));
        QVERIFY(tabs[1]->isDirty());
        QCOMPARE(tabs[1]->encoding(), QStringLiteral("UTF-16 LE"));
        QCOMPARE(tabs[1]->filePath(), f.file("dirty.txt"));
        QCOMPARE(f.caption(tabs[1]), QStringLiteral("dirty.txt *   \u00D7"));
        QCOMPARE(tabs[2]->buffer()->text(), neverSaved);
        QVERIFY(tabs[2]->isDirty());
        QCOMPARE(tabs[2]->fontSize(), 14);
        QCOMPARE(tabs[2]->encoding(), QStringLiteral("UTF-8 BOM"));
        QCOMPARE(f.tab(), tabs[2]);
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 * - Quillet"));
        QCOMPARE(f.panel(1), QStringLiteral("127%  UTF-8 BOM  LF"));
        for (TEditorTab *t : tabs)
            QCOMPARE(t->Memo->font().family(), QStringLiteral("DejaVu Serif"));
        // The cache file holds the text as it stands: UTF-8, CR LF, no mark.
        QCOMPARE(readBytes(store("tab2.txt")), files_crlf(neverSaved));
        QVERIFY(!QFileInfo::exists(store("tab0.txt")));

        f.menu({"File", "Save"}); // a restored dirty file saves to its path
        f.clickTab(tabs[1]);
        f.menu({"File", "Save"});
        QVERIFY(readBytes(f.file("dirty.txt")).startsWith("\xFF\xFE" "d\0"));
    }

    // Each tab comes back with its line break, whether the file had it or
    // the user chose it. session.ini names a break only where it is not the
    // one of new text (LF here).
    void lineBreaksComeBack()
    {
        writeBytes(f.file("lf.txt"), "lf\nfile\n");
        writeBytes(f.file("cr.txt"), "cr\rfile\r");
        writeBytes(f.file("crlf.txt"), "crlf\r\nfile\r\n");
        writeBytes(f.file("chosen.txt"), "chosen\nCR\n");
        f.w->OpenFileInTab(f.file("lf.txt"));
        f.w->OpenFileInTab(f.file("cr.txt"));
        f.w->OpenFileInTab(f.file("crlf.txt"));
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
        f.w->OpenFileInTab(f.file("chosen.txt"));
        f.menu({"Format", "Line Breaks", "Classic Mac (CR)"});
        f.menu({"File", "New Tab"});
        QTest::keyClicks(f.memo(), QStringLiteral("new"));
        f.menu({"File", "New Tab"});
        QTest::keyClicks(f.memo(), QStringLiteral("new, as on Windows"));
        f.menu({"Format", "Line Breaks", "Windows (CR LF)"});
        restart();

        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.names(), (QStringList{"lf.txt", "cr.txt", "crlf.txt", "chosen.txt", "Untitled 1", "Untitled 2"}));
        QStringList breaks;
        for (TEditorTab *tab : f.w->EditorTabs())
            breaks.append(files::lineBreakName(tab->form().lineBreak));
        QCOMPARE(breaks, (QStringList{"LF", "CR", "CR LF", "CR", "LF", "CR LF"}));
        QVERIFY(f.tabNamed("crlf.txt")->isDirty());
        const QByteArray ini = readBytes(store("session.ini"));
        QCOMPARE(ini.count("LineBreak="), 4);
        QVERIFY(ini.contains("[Tab1]\r\nFilePath=" + f.file("cr.txt").toUtf8()
                             + "\r\nBaseName=cr.txt\r\nDirty=0\r\nFontSize=11\r\nEncoding=UTF-8\r\nLineBreak=CR\r\n\r\n"));
        QVERIFY(ini.contains("Encoding=UTF-8\r\nLineBreak=CRLF\r\nCaretLine=3\r\nCaretColumn=8\r\n\r\n[Tab3]"));
        QVERIFY(ini.contains("[Tab4]\r\nFilePath=\r\nBaseName=Untitled 1\r\nDirty=1\r\nFontSize=11\r\nEncoding=UTF-8\r\n"
                             "CaretLine=1\r\nCaretColumn=4\r\n\r\n"));

        // The break of new text chosen for a file of another one is kept too,
        // for a clean tab and for one with unsaved text, over two restarts.
        for (const char *name : {"cr.txt", "crlf.txt"}) {
            f.clickTab(f.tabNamed(name));
            f.menu({"Format", "Line Breaks", "Unix (LF)"});
        }
        restart();
        restart();
        QCOMPARE(files::lineBreakName(f.tabNamed("cr.txt")->form().lineBreak), QStringLiteral("LF"));
        QCOMPARE(files::lineBreakName(f.tabNamed("crlf.txt")->form().lineBreak), QStringLiteral("LF"));
        QVERIFY(readBytes(store("session.ini")).contains("Encoding=UTF-8\r\nLineBreak=LF\r\n\r\n[Tab2]"));
        f.clickTab(f.tabNamed("crlf.txt"));
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("crlf.txt")), QByteArray("crlf\nfile\nunsaved"));
        // Saved, the file has the break of new text: nothing more to keep.
        f.menu({"File", "Save All"});
        f.clickTab(f.tabNamed("cr.txt"));
        f.menu({"File", "Save"});
        restart();
        const QByteArray after = readBytes(store("session.ini"));
        QCOMPARE(after.count("LineBreak="), 2);
        QVERIFY(!after.contains("LineBreak=LF"));

        f.clickTab(f.tabNamed("chosen.txt"));
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("chosen.txt")), QByteArray("chosen\rCR\r"));
    }

    // A session.ini of a build that kept no line breaks (with its record of
    // the cache files): a tab bound to a file that exists takes that file's
    // break, so no save converts it; every other tab takes the break of new
    // text. The stored encoding holds over the file's, also for a large file
    // filled in after the window shows.
    void olderSessionKeepsEachFilesBreak()
    {
        f.w.reset();
        const QByteArray large = QByteArray("a line of a large file\r\n").repeated(60000);
        writeBytes(f.file("large.txt"), large);
        writeBytes(f.file("large-cr.txt"), QByteArray(large).replace("\r\n", "\r"));
        writeBytes(f.file("crlf.txt"), "clean\r\nfile\r\n");
        writeBytes(f.file("cr.txt"), "dirty\rfile\r");
        auto section = [](int n, const QString &path, bool dirty, const char *encoding, const char *more = "") {
            return QStringLiteral("[Tab%1]\r\nFilePath=%2\r\nDirty=%3\r\nEncoding=%4\r\n%5")
                .arg(n)
                .arg(path)
                .arg(dirty ? 1 : 0)
                .arg(QLatin1String(encoding), QLatin1String(more))
                .toUtf8();
        };
        writeSessionIni(section(0, f.file("crlf.txt"), false, "UTF-8") + section(1, f.file("cr.txt"), true, "UTF-8")
                        + section(2, f.file("gone.txt"), true, "UTF-8") + section(3, QString(), true, "UTF-8")
                        + section(4, f.file("large.txt"), false, "ANSI")
                        + section(5, f.file("large-cr.txt"), false, "UTF-16 BE", "LineBreak=CRLF\r\n")
                        + "[Session]\r\nCount=6\r\nActive=0\r\n");
        session::SessionStore::Record record{session::checksum(readBytes(store("session.ini"))), 1, {}, {}};
        for (int n : {1, 2, 3}) {
            const QByteArray cached = "cached\r\ntext";
            writeBytes(store(QStringLiteral("tab%1.txt").arg(n)), cached);
            record.caches.insert(n, {0, cached.size(), session::checksum(cached)});
        }
        writeBytes(store("session.sums"), session::sumsToBytes({record}));
        f.start({}, true);
        auto filling = [this] {
            const QList<TEditorTab *> tabs = f.w->EditorTabs();
            return std::any_of(tabs.cbegin(), tabs.cend(), [](TEditorTab *t) { return t->isLoading(); });
        };
        QTRY_VERIFY(!filling());

        QCOMPARE(f.prompts->calls.size(), 0);
        QStringList forms;
        for (TEditorTab *tab : f.w->EditorTabs())
            forms.append(tab->encoding() + u' ' + files::lineBreakName(tab->form().lineBreak));
        QCOMPARE(forms, (QStringList{"UTF-8 CR LF", "UTF-8 CR", "UTF-8 LF", "UTF-8 LF", "ANSI CR LF", "UTF-16 BE CR LF"}));
        f.clickTab(1);
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("cr.txt")), QByteArray("cached\rtext"));
    }

    // session.ini cannot hold this path; the tab must not come back bound to
    // "notes.txt" without the blank, which is another file.
    void pathTheStoreCannotHoldComesBackUnbound()
    {
        writeBytes(f.file("notes.txt"), "another file");
        writeBytes(f.file("notes.txt "), "with a blank");
        f.w->OpenFileInTab(f.file("notes.txt "));
        f.closeWindow();
        f.start({}, true);
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.tab()->filePath(), QString());
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("with a blank"));
        QCOMPARE(readBytes(f.file("notes.txt")), QByteArray("another file"));
    }

    // A name holding a line break must not break session.ini's lines: the
    // tab comes back with a blank there and its text intact.
    void lineBreakInANameComesBackAsABlank()
    {
        writeBytes(f.file("two\nlines.txt"), "text of a strangely named file");
        f.w->OpenFileInTab(f.file("two\nlines.txt"));
        f.closeWindow();
        f.start({}, true);
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.names(), QStringList{"two lines.txt"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("text of a strangely named file"));
        QCOMPARE(f.tab()->filePath(), QString());
        QVERIFY(f.tab()->isDirty());
    }

    void cleanFileComesBackWithWhatIsOnDisk()
    {
        writeBytes(f.file("a.txt"), "first");
        f.w->OpenFileInTab(f.file("a.txt"));
        f.closeWindow();
        writeBytes(f.file("a.txt"), "changed meanwhile");
        f.start({}, true);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("changed meanwhile"));
        QVERIFY(!f.tab()->isDirty());
    }

    void missingPiecesAreSkippedSilently()
    {
        writeSessionIni("[Tab0]\r\nFilePath=/gone/away.txt\r\nDirty=0\r\n"
                        "[Tab1]\r\nBaseName=No cache\r\nDirty=1\r\n"
                        "[Tab2]\r\nBaseName=Kept\r\nDirty=1\r\n"
                        "[Session]\r\nCount=3\r\nActive=7\r\n");
        writeBytes(store("tab2.txt"), "kept text");
        f.start({}, true);
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.names(), (QStringList{"Kept"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("kept text"));
    }

    void activeIsAPageIndex_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("second") << 1 << "B";
        QTest::newRow("plus tab index") << 2 << "B";
        QTest::newRow("beyond") << 9 << "B";
        QTest::newRow("negative") << -1 << "B";
    }
    void activeIsAPageIndex()
    {
        QFETCH(int, active);
        QFETCH(QString, shown);
        writeSessionIni("[Tab0]\r\nBaseName=A\r\nDirty=1\r\n[Tab1]\r\nBaseName=B\r\nDirty=1\r\n[Session]\r\nCount=2\r\nActive="
                        + QByteArray::number(active) + "\r\n");
        writeBytes(store("tab0.txt"), "a");
        writeBytes(store("tab1.txt"), "b");
        f.start({}, true);
        QCOMPARE(f.tab()->baseName(), shown);
    }

    void cleanEmptyUntitledTakesTheNextFile()
    {
        writeBytes(f.file("b.txt"), "B");
        writeSessionIni("[Tab0]\r\nBaseName=Untitled 1\r\nDirty=0\r\n[Tab1]\r\nFilePath=" + f.file("b.txt").toUtf8()
                        + "\r\nDirty=0\r\nFontSize=20\r\n[Session]\r\nCount=2\r\nActive=1\r\n");
        writeBytes(store("tab0.txt"), "");
        f.start({}, true);
        QCOMPARE(f.names(), (QStringList{"b.txt"}));
        QCOMPARE(f.tab()->fontSize(), 20);
    }

    void handEditedValues()
    {
        writeSessionIni("[tab0]\r\nbasename=Hand\r\ndirty=true\r\nfontsize=99\r\nencoding=Latin-9\r\n"
                        "[Tab1]\r\nBaseName=\r\nDirty=1\r\nFontSize=x\r\n"
                        "[SESSION]\r\ncount=2\r\nfontname=DejaVu Sans Mono\r\n");
        writeBytes(store("tab0.txt"), "one");
        writeBytes(store("tab1.txt"), "two");
        f.start({}, true);
        const auto tabs = f.w->EditorTabs();
        QCOMPARE(tabs.size(), 2);
        QVERIFY(!tabs[0]->isDirty()); // "true" is not "1"
        QCOMPARE(tabs[0]->fontSize(), 72);
        QCOMPARE(tabs[0]->encoding(), QStringLiteral("Latin-9"));
        QCOMPARE(tabs[1]->baseName(), QStringLiteral("Untitled 1")); // an empty name gets a fresh one
        QVERIFY(tabs[1]->isDirty());
        QCOMPARE(tabs[1]->fontSize(), 11);
        QCOMPARE(tabs[1]->Memo->font().family(), QStringLiteral("DejaVu Sans Mono"));
    }

    void fontNameAppliesWhenNothingWasRestored()
    {
        writeSessionIni("[Session]\r\nCount=0\r\nFontName=DejaVu Serif\r\n");
        f.start({}, true);
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.memo()->font().family(), QStringLiteral("DejaVu Serif"));
    }

    void fiveThenTwoLeavesStaleSections()
    {
        for (int i = 0; i < 4; ++i)
            f.menu({"File", "New Tab"});
        f.closeWindow();
        f.start({}, true);
        QCOMPARE(f.w->EditorTabs().size(), 5);
        for (int i = 0; i < 3; ++i)
            f.menu({"File", "Close Tab"});
        restart();
        QCOMPARE(f.w->EditorTabs().size(), 2);
        const QByteArray ini = readBytes(store("session.ini"));
        QVERIFY(ini.contains("[Tab4]"));
        QVERIFY(ini.contains("Count=2"));
        QVERIFY(QFileInfo::exists(store("tab4.txt")));
    }

    void failedSaveLeavesThePreviousSession()
    {
        f.memo()->insertPlainText(QStringLiteral("first session"));
        QVERIFY(f.w->SaveSession());
        const QByteArray before = readBytes(store("session.ini"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QString(50000, u'z'));
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = 4096; // as a full disk would
            setrlimit(RLIMIT_FSIZE, &small);
            QString error;
            QVERIFY(!f.w->SaveSession(&error));
            setrlimit(RLIMIT_FSIZE, &old);
            QVERIFY(!error.isEmpty());
        }
        QCOMPARE(readBytes(store("session.ini")), before);
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray("first session"));
        f.w.reset(); // a crash: nothing more is written
        f.start({}, true);
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("first session"));
    }

    void backupServesWhenTheSessionFileIsGone()
    {
        f.memo()->insertPlainText(QStringLiteral("one"));
        QVERIFY(f.w->SaveSession());
        f.menu({"File", "New Tab"});
        QVERIFY(f.w->SaveSession());
        QVERIFY(readBytes(store("session.ini.bak")).contains("Count=1"));
        f.w.reset();
        QFile::remove(store("session.ini"));
        QDir().mkdir(store("session.ini")); // unreadable: a folder in its place
        f.start({}, true);
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("one"));
    }

    void unreadableCacheFileDoesNotStopTheRestore()
    {
        writeSessionIni("[Tab0]\r\nBaseName=Broken\r\nDirty=1\r\n[Tab1]\r\nBaseName=Fine\r\nDirty=1\r\n"
                        "[Session]\r\nCount=2\r\nActive=1\r\n");
        QDir().mkdir(store("tab0.txt"));
        writeBytes(store("tab1.txt"), "fine");
        f.start({}, true);
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Error"));
        QCOMPARE(f.names(), (QStringList{"Broken", "Fine"}));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Fine"));
        QVERIFY(f.w->EditorTabs()[0]->buffer()->text().isEmpty());
        QVERIFY(f.w->SaveSession()); // the unreadable one is left alone, the rest is saved
        QVERIFY(QFileInfo(store("tab0.txt")).isDir());
    }

    // The restore shows a box; the 60 s timer fires meanwhile. Writing a
    // session of the tabs restored so far would lose the rest on a crash.
    void noSaveWhileTheRestoreIsUnderWay()
    {
        const QByteArray ini = "[Tab0]\r\nBaseName=Broken\r\nDirty=1\r\n[Tab1]\r\nBaseName=Later\r\nDirty=1\r\n"
                               "[Session]\r\nCount=2\r\n";
        writeSessionIni(ini);
        QDir().mkdir(store("tab0.txt"));
        writeBytes(store("tab1.txt"), "later");
        f.start({}, true, [](FakePrompts *p) {
            p->whileErrorShown = [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *window = qobject_cast<TfrmMain *>(w))
                        window->AutoSaveTick();
            };
        });
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(readBytes(store("session.ini")), ini);
        QCOMPARE(f.names(), (QStringList{"Broken", "Later"}));
        f.w->AutoSaveTick(); // afterwards the timer saves as always
        QVERIFY(readBytes(store("session.ini")).contains("Count=2\r\nActive=0\r\n"));
    }

    void unchangedSaveWritesNothing()
    {
        f.memo()->insertPlainText(QStringLiteral("stays"));
        QVERIFY(f.w->SaveSession());
        const ino_t ini = inodeOf(store("session.ini"));
        const ino_t cache = inodeOf(store("tab0.txt"));
        QVERIFY(f.w->SaveSession());
        QCOMPARE(inodeOf(store("session.ini")), ini);
        QCOMPARE(inodeOf(store("tab0.txt")), cache);
        f.memo()->insertPlainText(QStringLiteral("!"));
        QVERIFY(f.w->SaveSession());
        QVERIFY(inodeOf(store("tab0.txt")) != cache);
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray("stays!"));
    }

    void timerTickSaves()
    {
        const QList<QTimer *> timers = f.w->findChildren<QTimer *>();
        QVERIFY(std::any_of(timers.cbegin(), timers.cend(),
                            [](const QTimer *t) { return t->interval() == 60000 && t->isActive(); }));
        f.memo()->insertPlainText(QStringLiteral("ticked"));
        f.w->AutoSaveTick();
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray("ticked"));
    }

    void endingTheSessionSavesOnce()
    {
        f.memo()->insertPlainText(QStringLiteral("at logout"));
        f.w->EndSession();
        const QByteArray saved = readBytes(store("session.ini"));
        QVERIFY(saved.contains("Count=1"));
        f.menu({"File", "New Tab"}); // the window is going away: no save holds this
        f.w->EndSession();
        f.w->close();
        f.w->AutoSaveTick();
        QCOMPARE(readBytes(store("session.ini")), saved);
    }

    // A damaged session.ini: the backup serves, and it is not replaced by
    // the damaged file at the next close.
    void damagedSessionFallsBackToTheBackup_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("[Tab0]\r\nFilePath=\r\nBaseName=Untitled 1\r\nDir");
        QTest::newRow("random bytes") << QByteArray("\x8f\x01\xfe\x00\x17zq\xc3", 8);
        QTest::newRow("Count renamed") << QByteArray("[Tab0]\r\nBaseName=Untitled 1\r\n[Session]\r\nCnt=1\r\n");
        QTest::newRow("Count not a number") << QByteArray("[Tab0]\r\nBaseName=Untitled 1\r\n[Session]\r\nCount=x\r\n");
        QTest::newRow("Count absurd") << QByteArray("[Tab0]\r\nBaseName=Untitled 1\r\n[Session]\r\nCount=999999\r\n");
        QTest::newRow("Count negative") << QByteArray("[Tab0]\r\nBaseName=Untitled 1\r\n[Session]\r\nCount=-1\r\n");
        QTest::newRow("no Session section") << QByteArray("[Tab0]\r\nBaseName=Untitled 1\r\nDirty=1\r\n");
    }
    void damagedSessionFallsBackToTheBackup()
    {
        QFETCH(QByteArray, damaged);
        f.memo()->insertPlainText(QStringLiteral("good text"));
        QVERIFY(f.w->SaveSession());
        f.menu({"File", "New Tab"});
        QVERIFY(f.w->SaveSession());
        const QByteArray backup = readBytes(store("session.ini.bak"));
        QVERIFY(backup.contains("Count=1"));
        f.w.reset();
        writeBytes(store("session.ini"), damaged);
        f.start({}, true);
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("good text"));
        f.closeWindow();
        QCOMPARE(readBytes(store("session.ini.bak")), backup);
        QVERIFY(readBytes(store("session.ini")).contains("Count=1"));

        // Damaged once more: that copy is kept beside the first, never over it.
        const QByteArray again = "[Tab0]\r\nBaseName=damaged again";
        writeBytes(store("session.ini"), again);
        f.start({}, true);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("good text"));
        QList<QByteArray> setAside;
        for (const QString &name : QDir(f.folders->sessionDir()).entryList({"session.ini.damaged*"}, QDir::Files))
            setAside.append(readBytes(store(name)));
        QCOMPARE(setAside.size(), 2);
        QVERIFY(setAside.contains(damaged));
        QVERIFY(setAside.contains(again));
    }

    // A store saved once (so without a backup), then damaged: no text it
    // holds is dropped, none comes back under a name it cannot be shown to
    // have, and the next save writes over none of it.
    void damagedStoreLosesNoText_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("sums");
        QTest::addColumn<int>("unbound");
        const QStringList inis{"intact", "truncated", "emptied", "Count absurd", "no Session section"};
        const QStringList sums{"intact", "cut before the first Cache", "cut after one Cache", "garbage",
                               "of another session"};
        for (const QString &ini : inis)
            for (const QString &s : sums) {
                int unbound = 3;
                if (ini == "intact")
                    unbound = s == "intact" ? 0 : s == "cut after one Cache" ? 2 : 3;
                QTest::addRow("%s ini, %s sums", qPrintable(ini), qPrintable(s)) << ini << s << unbound;
            }
    }
    void damagedStoreLosesNoText()
    {
        QFETCH(QString, ini);
        QFETCH(QString, sums);
        QFETCH(int, unbound);
        writeBytes(f.file("X.txt"), "X on disk");
        f.memo()->insertPlainText(QStringLiteral("first note"));
        f.w->OpenFileInTab(f.file("X.txt"));
        f.memo()->moveCursor(QTextCursor::End);
        f.memo()->insertPlainText(QStringLiteral(", X unsaved"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("second note"));
        QVERIFY(f.w->SaveSession());
        QVERIFY(!QFileInfo::exists(store("session.ini.bak")));
        f.w.reset(); // a crash

        QByteArray iniBytes = readBytes(store("session.ini"));
        if (ini == "truncated")
            iniBytes.truncate(iniBytes.indexOf("[Tab2]") + 3);
        else if (ini == "emptied")
            iniBytes.clear();
        else if (ini == "Count absurd")
            iniBytes.replace("Count=3", "Count=999999");
        else if (ini == "no Session section")
            iniBytes.truncate(iniBytes.indexOf("[Session]"));
        QByteArray sumsBytes = readBytes(store("session.sums"));
        QVERIFY(sumsBytes.contains("\nCache 1 "));
        if (sums == "cut before the first Cache")
            sumsBytes.truncate(sumsBytes.indexOf("\nCache ") + 1);
        else if (sums == "cut after one Cache")
            sumsBytes.truncate(sumsBytes.indexOf("\nCache 1 ") + 1);
        else if (sums == "garbage")
            sumsBytes = QByteArray("\x13\x88garbage\0\xff", 12);
        else if (sums == "of another session")
            sumsBytes.replace(session::checksum(readBytes(store("session.ini"))), session::checksum("other"));
        writeBytes(store("session.ini"), iniBytes);
        writeBytes(store("session.sums"), sumsBytes);

        f.start({}, true);
        const QStringList texts{"first note", "X on disk", "second note"};
        auto holding = [this](const QString &start) {
            QList<TEditorTab *> found;
            for (TEditorTab *t : f.w->EditorTabs())
                if (t->buffer()->text().startsWith(start))
                    found.append(t);
            return found;
        };
        for (const QString &text : texts) {
            QCOMPARE(holding(text).size(), 1);
            TEditorTab *t = holding(text).first();
            QVERIFY(t->isDirty());
            QVERIFY(t->filePath().isEmpty() || (text == "X on disk" && t->filePath() == f.file("X.txt")));
        }
        QCOMPARE(holding("X on disk").first()->buffer()->text(), QStringLiteral("X on disk, X unsaved"));
        if (unbound == 0) {
            QCOMPARE(f.prompts->calls.size(), 0);
        } else {
            QCOMPARE(f.prompts->calls.size(), 1);
            QCOMPARE(f.prompts->last().kind, QStringLiteral("inform"));
            QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
            QCOMPARE(f.prompts->last().text,
                     QStringLiteral("The saved tabs could not all be matched to their files; %1 came back as "
                                    "untitled tabs.").arg(unbound));
        }
        if (ini != "intact")
            QCOMPARE(readBytes(store("session.ini.damaged")), iniBytes);
        if (sums != "intact")
            QCOMPARE(readBytes(store("session.sums.damaged")), sumsBytes);

        f.menu({"File", "New Tab"});
        QTest::keyClicks(f.memo(), QStringLiteral("k"));
        QVERIFY(f.w->SaveSession());
        QByteArrayList onDisk;
        for (const QString &name : QDir(f.folders->sessionDir()).entryList({"*.txt"}, QDir::Files))
            onDisk.append(readBytes(store(name)));
        for (const QString &text : texts)
            QVERIFY2(std::any_of(onDisk.cbegin(), onDisk.cend(), [&](const QByteArray &b) { return b.startsWith(text.toUtf8()); }),
                     qPrintable(text));

        restart(); // the store is whole again: every text once, and no word about it
        QCOMPARE(f.prompts->calls.size(), 0);
        for (const QString &text : texts)
            QCOMPARE(holding(text).size(), 1);
    }

    // Text a save once set aside comes back at the start as an untitled tab;
    // a close that cannot write that tab (the user closes anyway) keeps the
    // text set aside, so that it comes back again.
    void setAsideTextOutlivesACloseThatCannotKeepIt()
    {
        QTest::keyClicks(f.tab()->editor(), QStringLiteral("kept note"));
        QVERIFY(f.w->SaveSession());
        f.w.reset(); // a crash
        writeBytes(store("unmatched1.txt"), "set aside");
        f.start({}, true);
        QCOMPARE(f.prompts->count("inform"), 1);
        const auto holding = [this](const QString &text) {
            int n = 0;
            for (TEditorTab *t : f.w->EditorTabs())
                n += t->buffer()->text() == text;
            return n;
        };
        QCOMPARE(holding("kept note"), 1);
        QCOMPARE(holding("set aside"), 1);
        const int lastTab = int(f.w->EditorTabs().size()) - 1;
        QCOMPARE(f.w->EditorTabs()[lastTab]->buffer()->text(), QStringLiteral("set aside"));
        files::failWhen([lastTab](files::FileOperation, const QString &file) {
            return QFileInfo(file).fileName().startsWith(QStringLiteral("tab%1.").arg(lastTab));
        });
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.menu({"File", "Exit"});
        files::injectFault(files::FaultKind::None, 0);
        QCOMPARE(f.prompts->count("ask"), 1); // asked before the window, and its prompts, go
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("Close anyway?")), qPrintable(f.prompts->last().text));
        f.w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        f.start({}, true);
        QCOMPARE(holding("kept note"), 1);
        QCOMPARE(holding("set aside"), 1);
        QVERIFY(f.w->SaveSession()); // now held by the session: no longer set aside
        restart();
        QCOMPARE(holding("set aside"), 1);
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // The backup names X.txt for tab0.txt, which since holds another tab's
    // text: that text comes back, but never as X.txt, and under a name of
    // its own.
    void backupIsNeverPairedWithAnotherTabsText()
    {
        writeBytes(f.file("X.txt"), "X on disk");
        f.w->OpenFileInTab(f.file("X.txt"));
        f.memo()->insertPlainText(QStringLiteral("X unsaved "));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("secret note"));
        QVERIFY(f.w->SaveSession());
        f.prompts->askAnswers = {QMessageBox::No};
        f.clickTab(f.w->EditorTabs().first());
        f.menu({"File", "Close Tab"});
        QVERIFY(f.w->SaveSession());
        QVERIFY(readBytes(store("session.ini.bak")).contains("X.txt"));
        f.w.reset();
        writeBytes(store("session.ini"), "");
        f.start({}, true);
        const auto tabs = f.w->EditorTabs();
        QCOMPARE(tabs.size(), 2);
        for (TEditorTab *t : tabs) {
            QCOMPARE(t->buffer()->text(), QStringLiteral("secret note"));
            QCOMPARE(t->filePath(), QString());
            QVERIFY(t->isDirty());
        }
        QCOMPARE(f.names(), (QStringList{"Untitled 2", "Untitled 1"}));
        QCOMPARE(readBytes(f.file("X.txt")), QByteArray("X on disk"));
    }

    // A store that cannot be written: the close asks, Cancel keeps the window
    // with its text; timer saves stay silent; the end of the desktop session
    // never asks.
    void closeAsksWhenTheStoreCannotBeWritten()
    {
        QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        writeBytes(f.folders->path("data/Quillet"), "a file where the folder belongs");
        f.memo()->insertPlainText(QStringLiteral("only here"));
        f.w->AutoSaveTick();
        QCOMPARE(f.prompts->calls.size(), 0);
        f.prompts->askAnswers = {QMessageBox::Cancel};
        f.menu({"File", "Exit"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("Close anyway?")), qPrintable(f.prompts->last().text));
        QCOMPARE(f.prompts->last().defaultButton, QMessageBox::Cancel); // Enter keeps the text
        // The tab is named as the user knows it, not by the store's file.
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("The text of \"Untitled 1\" could not be written: ")),
                 qPrintable(f.prompts->last().text));
        QVERIFY2(!f.prompts->last().text.contains(QStringLiteral("tab0")), qPrintable(f.prompts->last().text));
        QVERIFY(f.w->isVisible());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("only here"));
        f.w->EndSession();
        QCOMPARE(f.prompts->count("ask"), 1);
        QVERIFY(!f.w->isVisible());
    }

    void closeAnywayCloses()
    {
        QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        writeBytes(f.folders->path("data/Quillet"), "a file where the folder belongs");
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.menu({"File", "Exit"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QVERIFY(!f.w->isVisible());
    }

    // A store that cannot be written is said once, as the window opens.
    // (Another owner's store is checked where the folder is tested.)
    void unusableStoreIsSaidAtStart_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("a file where the folder belongs") << "file";
        QTest::newRow("a read-only mount") << "read-only";
    }
    void unusableStoreIsSaidAtStart()
    {
        QFETCH(QString, cause);
        f.w.reset();
        const QString dir = f.folders->sessionDir();
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            f.w.reset();
            if (mounted)
                ::umount(QFile::encodeName(dir).constData());
        });
        if (cause == "file") {
            QVERIFY(QDir(dir).removeRecursively());
            writeBytes(f.folders->path("data/Quillet"), "a file where the folder belongs");
        } else {
            mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_RDONLY, "mode=0700") == 0;
            if (!mounted)
                QSKIP("mounting needs root");
        }
        f.start({}, true);
        QCOMPARE(f.prompts->calls.size(), 1);
        QCOMPARE(f.prompts->last().kind, QStringLiteral("inform"));
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QVERIFY2(f.prompts->last().text.startsWith(QStringLiteral("Your tabs cannot be kept for the next start:")),
                 qPrintable(f.prompts->last().text));
        // The folder starts a line of its own, quoted, so a line break inside
        // it cannot make its last part read as the subject of the sentence.
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("start:\r\n\"%1\"").arg(f.folders->path("data/Quillet"))),
                 qPrintable(f.prompts->last().text));
        f.w->hide();
        f.w->show(); // shown again: not said again
        QTest::qWait(50);
        QCOMPARE(f.prompts->calls.size(), 1);
    }

    // The program ends with no one to ask (logout, SIGTERM) while the store
    // cannot be written: each unsaved tab's text goes to a folder only the
    // user can enter, and the next start points it out, once.
    void endingWithoutAStoreRescuesTheText_data()
    {
        QTest::addColumn<bool>("stateFolderUsable");
        QTest::newRow("the state folder") << true;
        QTest::newRow("the temporary folder") << false;
    }
    void endingWithoutAStoreRescuesTheText()
    {
        QFETCH(bool, stateFolderUsable);
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        QDir().mkpath(f.folders->path("tmp"));
        qputenv("TMPDIR", f.folders->path("tmp").toUtf8());
        if (!stateFolderUsable)
            writeBytes(f.folders->path("state"), "a file where the folder belongs");
        writeBytes(f.file("clean.txt"), "saved already");
        f.w.reset();
        QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        writeBytes(f.folders->path("data/Quillet"), "a file where the folder belongs");
        f.start({}, true);
        f.memo()->insertPlainText(QStringLiteral("first unsaved"));
        f.w->OpenFileInTab(f.file("clean.txt"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("second unsaved"));
        f.w->EndSession();
        QCOMPARE(f.prompts->count("ask"), 0);

        const QString place = stateFolderUsable ? f.folders->path("state/Quillet") : f.folders->path("tmp");
        const QString prefix = stateFolderUsable ? QStringLiteral("rescue-")
                                                 : QStringLiteral("quillet-rescue-%1-").arg(::getuid());
        const QStringList made = QDir(place).entryList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        const QString folder = place + u'/' + made.first();
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{"1 - Untitled 1.txt", "2 - Untitled 2.txt"}));
        QCOMPARE(readBytes(folder + "/1 - Untitled 1.txt"), QByteArray("first unsaved"));
        QCOMPARE(readBytes(folder + "/2 - Untitled 2.txt"), QByteArray("second unsaved"));
        for (const QString &name : files)
            QCOMPARE(QFileInfo(folder + u'/' + name).permissions() & 0x0077, QFile::Permissions());

        QFile::remove(f.folders->path("data/Quillet"));
        f.start({}, true);
        QCOMPARE(f.prompts->count("inform"), 1);
        QVERIFY2(f.prompts->last().text.contains(folder), qPrintable(f.prompts->last().text));
        f.start({}, true);
        QCOMPARE(f.prompts->count("inform"), 0);
    }

    // Without a record of the cache files (deleted, or something else in
    // its place), no text is bound to a file by its cache file's name alone:
    // swapped cache files never put an untitled tab's text under the file.
    void withoutARecordNoTextIsBoundByNameAlone_data()
    {
        QTest::addColumn<QString>("record"); // what stands where session.sums was
        QTest::newRow("deleted") << "none";
        QTest::newRow("a named pipe") << "pipe";
        QTest::newRow("a folder") << "folder";
    }
    void withoutARecordNoTextIsBoundByNameAlone()
    {
        QFETCH(QString, record);
        writeBytes(f.file("doc.txt"), "on disk");
        f.w->OpenFileInTab(f.file("doc.txt"));
        QTest::keyClicks(f.memo(), "file tab ");
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("untitled text"));
        f.closeWindow();
        const QStringList names = QDir(f.folders->sessionDir()).entryList({"tab*.txt"}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 2);
        QVERIFY(QFile::rename(store(names[0]), store("swap")));
        QVERIFY(QFile::rename(store(names[1]), store(names[0])));
        QVERIFY(QFile::rename(store("swap"), store(names[1])));
        QVERIFY(QFile::remove(store("session.sums")));
        if (record == "pipe")
            QVERIFY(::mkfifo(QFile::encodeName(store("session.sums")).constData(), 0600) == 0);
        else if (record == "folder")
            QVERIFY(QDir().mkdir(store("session.sums")));
        f.start({}, true);
        QStringList texts;
        for (TEditorTab *tab : f.w->EditorTabs()) {
            texts.append(tab->buffer()->text());
            if (!tab->filePath().isEmpty())
                QCOMPARE(tab->buffer()->text(), QStringLiteral("file tab on disk"));
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{"file tab on disk", "untitled text"}));
        QCOMPARE(f.prompts->count("inform"), 1);
        QVERIFY2(f.prompts->last().text.startsWith(QStringLiteral("The saved tabs could not all be matched")),
                 qPrintable(f.prompts->last().text));
    }

    // A recorded tab whose cache file is gone does not vanish unseen: the
    // start says which.
    void aTabWhoseTextIsGoneIsSaid()
    {
        f.memo()->insertPlainText(QStringLiteral("first"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("second"));
        f.closeWindow();
        QVERIFY(QFile::remove(store("tab1.txt")));
        f.start({}, true);
        QCOMPARE(f.names(), QStringList{"Untitled 1"});
        QCOMPARE(f.prompts->count("inform"), 1);
        QCOMPARE(f.prompts->last().text,
                 QStringLiteral("The saved text of these tabs is missing from the store, so they did not come "
                                "back:\r\nUntitled 2"));
        restart();
        QCOMPARE(f.prompts->count("inform"), 0); // said once
    }

    // session.ini or session.sums as a folder or a named pipe is set aside
    // like a damaged file: the store heals, and Exit asks nothing.
    void aStoreFileThatIsNoFileIsSetAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pipe");
        QTest::newRow("session.ini a folder") << "session.ini" << false;
        QTest::newRow("session.ini a pipe") << "session.ini" << true;
        QTest::newRow("session.sums a folder") << "session.sums" << false;
        QTest::newRow("session.sums a pipe") << "session.sums" << true;
    }
    void aStoreFileThatIsNoFileIsSetAside()
    {
        QFETCH(QString, name);
        QFETCH(bool, pipe);
        f.memo()->insertPlainText(QStringLiteral("kept"));
        restart(); // a second save leaves session.ini.bak
        f.closeWindow();
        QVERIFY(QFile::remove(store(name)));
        if (pipe)
            QVERIFY(::mkfifo(QFile::encodeName(store(name)).constData(), 0600) == 0);
        else
            QVERIFY(QDir().mkdir(store(name)));
        f.start({}, true);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("kept"));
        const QFileInfo aside(store(name + ".damaged"));
        QVERIFY(aside.exists() && !aside.isFile());
        f.menu({"File", "Exit"});
        QCOMPARE(f.prompts->count("ask"), 0); // asked before the window, and its prompts, go
        f.closeWindow();
        QVERIFY(QFileInfo(store(name)).isFile());
        f.start({}, true);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("kept"));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // A name in session.ini that looks like a path is only a name: the
    // caption and the Save As box get no folder from it.
    void aNameIsNeverAPath_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("offered");
        QTest::newRow("up and away") << QByteArray("../../etc/notes") << "notes.txt";
        QTest::newRow("parent only") << QByteArray("..") << "Untitled 1.txt";
        QTest::newRow("a folder in it") << QByteArray("a/b") << "b.txt";
    }
    void aNameIsNeverAPath()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, offered);
        f.w.reset();
        writeSessionIni("[Tab0]\r\nBaseName=" + stored + "\r\nDirty=1\r\n[Session]\r\nCount=1\r\n");
        writeBytes(store("tab0.txt"), "text");
        f.start({}, true);
        QVERIFY(!f.tab()->baseName().contains(u'/'));
        f.menu({"File", "Save As..."});
        QCOMPARE(f.prompts->saveOffers.last().second, offered);
    }

    // An unsaved tab of a UTF-16 file with unpaired surrogates and an odd
    // last byte comes back from the store exactly: saved after the restart,
    // the file holds the bytes it had, plus only what was typed.
    void aUtf16TextComesBackExactly_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("UTF-16 LE") << false;
        QTest::newRow("UTF-16 BE") << true;
    }
    void aUtf16TextComesBackExactly()
    {
        QFETCH(bool, bigEndian);
        const QList<char16_t> units{u'a', 0xD800, u'b', 0xDFFF, 0xDC00, 0xDE00, 0xD83D, u'\r', u'\n', 0xDBFF};
        auto encode = [bigEndian](const QList<char16_t> &list) {
            QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
            for (char16_t u : list) {
                const char high = char(u >> 8), low = char(u & 0xFF);
                out += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
            }
            return out;
        };
        const QString path = f.file("wide.txt");
        writeBytes(path, encode(units) + 'Z');
        f.w->OpenFileInTab(path);
        QCOMPARE(f.tab()->baseName(), QStringLiteral("wide.txt"));
        QTest::keyClicks(f.memo(), "x");
        QVERIFY(f.tab()->isDirty());
        restart();
        TEditorTab *tab = f.tabNamed("wide.txt");
        QVERIFY(tab);
        QVERIFY(tab->isDirty());
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->calls.size(), 0);
        QList<char16_t> typed = units;
        typed.prepend(u'x');
        QCOMPARE(readBytes(path).toHex(' '), (encode(typed) + 'Z').toHex(' '));
    }

    // A store another user made, or could write to, may hold what they
    // planted (an entry bound to the user's own file, marked unsaved, with
    // their text): it is neither read nor written, and said at start. One
    // of the user's own that others may only read is closed and used.
    void aStoreOthersCouldWriteIsNotUsed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason"); // empty: the store is used
        QTest::newRow("the folder of another user") << "folder owner" << "belongs to another user.";
        QTest::newRow("session.ini of another user") << "file owner" << "belongs to another user.";
        QTest::newRow("the folder open to all") << "folder open" << "can be changed by other users.";
        QTest::newRow("a cache file open to all") << "file open" << "can be changed by other users.";
        QTest::newRow("own, others may read") << "readable" << "";
    }
    void aStoreOthersCouldWriteIsNotUsed()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        f.w.reset();
        const QString victim = f.file("victim.txt");
        writeBytes(victim, "the user's own text");
        QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        writeSessionIni("[Tab0]\r\nFilePath=" + victim.toUtf8()
                        + "\r\nBaseName=victim.txt\r\nDirty=1\r\nFontSize=11\r\nEncoding=UTF-8\r\n"
                          "[Session]\r\nCount=1\r\n");
        writeBytes(store("tab0.txt"), "planted text");
        const QByteArray dir = QFile::encodeName(QDir::cleanPath(f.folders->sessionDir()));
        const QByteArray ini = QFile::encodeName(store("session.ini"));
        if (how == "folder owner")
            QVERIFY(::chown(dir.constData(), 65534, 65534) == 0);
        else if (how == "file owner")
            QVERIFY(::chown(ini.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(dir.constData(), how == "folder open" ? 0777 : how == "readable" ? 0755 : 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(store("tab0.txt")).constData(), how == "file open" ? 0666 : 0644) == 0);
        f.start({}, true);
        if (reason.isEmpty()) {
            QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("planted text"));
            QCOMPARE(QFileInfo(f.folders->sessionDir()).permissions() & 0x0077, QFile::Permissions());
            QCOMPARE(QFileInfo(store("tab0.txt")).permissions() & 0x0077, QFile::Permissions());
            return;
        }
        QCOMPARE(f.names(), QStringList{"Untitled 1"});
        QCOMPARE(f.tab()->buffer()->text(), QString());
        QCOMPARE(f.prompts->count("inform"), 1);
        QVERIFY2(f.prompts->last().text.startsWith(QStringLiteral("Your tabs cannot be kept for the next start:"))
                     && f.prompts->last().text.endsWith(reason),
                 qPrintable(f.prompts->last().text));
        // Nothing of the user's goes there; Exit asks, as for any store that
        // cannot be written.
        f.memo()->insertPlainText(QStringLiteral("mine"));
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.menu({"File", "Exit"});
        QCOMPARE(f.prompts->count("ask"), 1); // asked before the window, and its prompts, go
        f.w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray("planted text"));
        QVERIFY(readBytes(store("session.ini")).contains("victim.txt"));
        QCOMPARE(readBytes(victim), QByteArray("the user's own text"));
    }

    // The store's folder put aside while the window runs and another user's
    // put in its place (the folder above is open to them): the next save
    // writes nothing into it and fails, so the close asks.
    void aStoreFolderSwappedMeanwhileIsNotWritten()
    {
        f.memo()->insertPlainText(QStringLiteral("mine"));
        QVERIFY(f.w->SaveSession());
        const QString dir = QDir::cleanPath(f.folders->sessionDir());
        QVERIFY(QFile::rename(dir, dir + ".mine"));
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        f.memo()->insertPlainText(QStringLiteral(" and more"));
        QString error;
        QVERIFY(!f.w->SaveSession(&error));
        QVERIFY2(error.endsWith(QStringLiteral("belongs to another user.")), qPrintable(error));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        f.prompts->askAnswers = {QMessageBox::Cancel};
        f.menu({"File", "Exit"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QVERIFY(f.w->isVisible());
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(QFile::rename(dir + ".mine", dir));
    }

    // With no rescue folder to be made either, ending would lose the text:
    // the window stays open with it and says so; a later end, with a place
    // again, rescues it and closes.
    void endingWithNowhereForTheTextKeepsTheWindow()
    {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        writeBytes(f.folders->path("not a folder"), "a file where the temporary folder belongs");
        qputenv("TMPDIR", f.folders->path("not a folder").toUtf8());
        writeBytes(f.folders->path("state"), "a file where the folder belongs");
        f.w.reset();
        QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        writeBytes(f.folders->path("data/Quillet"), "a file where the folder belongs");
        f.start({}, true);
        f.memo()->insertPlainText(QStringLiteral("only here"));
        QVERIFY(!f.w->EndSession());
        QVERIFY(f.w->isVisible());
        QTRY_COMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.startsWith(QStringLiteral("Your unsaved tabs could not be kept anywhere: ")),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("only here"));
        QCOMPARE(f.prompts->count("ask"), 0);

        QVERIFY(QDir().mkpath(f.folders->path("tmp")));
        qputenv("TMPDIR", f.folders->path("tmp").toUtf8());
        QVERIFY(f.w->EndSession());
        QVERIFY(!f.w->isVisible());
        const QStringList made = QDir(f.folders->path("tmp")).entryList({"quillet-rescue-*"}, QDir::Dirs);
        QCOMPARE(made.size(), 1);
        QCOMPARE(readBytes(f.folders->path("tmp/") + made.first() + "/1 - Untitled 1.txt"), QByteArray("only here"));
    }

    // A clean entry whose file cannot be read gives its zoom and encoding to
    // no other tab.
    void unreadableFileLeavesTheOtherTabsSettings()
    {
        writeSessionIni("[Tab0]\r\nBaseName=A\r\nDirty=1\r\nFontSize=11\r\nEncoding=UTF-8\r\n"
                        "[Tab1]\r\nFilePath=/proc/self/mem\r\nDirty=0\r\nFontSize=30\r\nEncoding=ANSI\r\n"
                        "[Session]\r\nCount=2\r\n");
        writeBytes(store("tab0.txt"), "a");
        f.start({}, true);
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.names(), (QStringList{"A"}));
        QCOMPARE(f.tab()->fontSize(), 11);
        QCOMPARE(f.tab()->encoding(), QStringLiteral("UTF-8"));
    }

    void storeStaysPrivate()
    {
        f.memo()->insertPlainText(QStringLiteral("private"));
        QVERIFY(f.w->SaveSession());
        QFile::setPermissions(f.folders->sessionDir(), QFile::Permissions(0x7755));
        f.memo()->insertPlainText(QStringLiteral("!"));
        QVERIFY(f.w->SaveSession());
        QCOMPARE(QFileInfo(f.folders->sessionDir()).permissions() & 0x0077, QFile::Permissions());
        for (const QString &name : QDir(f.folders->sessionDir()).entryList(QDir::Files))
            QCOMPARE(QFileInfo(store(name)).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QDir(f.folders->sessionDir()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"session.ini", "session.ini.bak", "session.sums", "tab0.txt"}));
    }

    // Typing, then a pause: the text reaches the store well before the
    // minute's timer would write it.
    void pauseInTypingSaves()
    {
        f.memo()->insertPlainText(QStringLiteral("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(store("tab0.txt")), QByteArray("typed"), 20000);
    }

    // Every use of the store runs on the store's own thread, one after the
    // other: a save the window waits for never runs beside a background
    // save that is still writing. Here the background save is held at its
    // first file operation until the window has asked for the next save.
    void storeCallsNeverOverlapABackgroundSave()
    {
        QTest::keyClicks(f.tab()->editor(), QStringLiteral("typed"));
        QThread *const window = QThread::currentThread();
        const QString folder = f.folders->sessionDir();
        QSemaphore started, asked;
        std::atomic<bool> heldOne{false};
        std::atomic<int> onWindowThread{0};
        files::failWhen([&](files::FileOperation, const QString &file) {
            if (!file.startsWith(folder))
                return false;
            if (QThread::currentThread() == window) {
                ++onWindowThread;
                return false;
            }
            if (!heldOne.exchange(true)) {
                started.release();
                asked.acquire();
            }
            return false;
        });
        f.w->IdleSaveTick();
        auto release = qScopeGuard([&] { // a failed test never leaves the store held
            asked.release();
            f.w.reset();
            files::injectFault(files::FaultKind::None, 0);
        });
        QTRY_VERIFY(started.available() > 0);
        QTest::keyClicks(f.tab()->editor(), QStringLiteral(" on"));
        release.dismiss();
        asked.release();
        const bool saved = f.w->SaveSession();
        f.w->AutoSaveTick();
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY(saved);
        QCOMPARE(onWindowThread.load(), 0);
        f.w.reset(); // a crash: what the saves wrote stays
        f.start({}, true);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("typed on"));
    }

    // What the store holds changes without typing: it is saved as soon as
    // typing would be, not a minute later.
    void tabChangesReachTheStoreSoon_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("close a tab") << "close" << QByteArray("Count=1\r\n");
        QTest::newRow("Save") << "save" << QByteArray("Dirty=0");
        QTest::newRow("Save As") << "save as" << QByteArray("BaseName=named.txt");
        QTest::newRow("tabs reordered") << "reorder" << QByteArray("[Tab0]\r\nFilePath=\r\nBaseName=Untitled 1");
    }
    void tabChangesReachTheStoreSoon()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, stored);
        writeBytes(f.file("doc.txt"), "doc");
        f.w->OpenFileInTab(f.file("doc.txt"));
        f.memo()->insertPlainText(QStringLiteral("typed "));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(store("tab1.txt")) == "second", 20000); // the idle save is done
        QVERIFY(!readBytes(store("session.ini")).contains(stored));
        if (change == "close") {
            f.prompts->askAnswers = {QMessageBox::No};
            f.menu({"File", "Close Tab"});
        } else if (change == "save") {
            f.clickTab(0);
            f.menu({"File", "Save"});
        } else if (change == "save as") {
            f.prompts->saveAnswers = {f.file("named.txt")};
            f.menu({"File", "Save As..."});
        } else {
            f.tabBar()->moveTab(1, 0); // as a drag on the tab strip does
        }
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(store("session.ini")).contains(stored), 20000);
    }

    // The store belongs to another user (root) and this one may not write
    // it: the close asks, and the last session stays as it was.
    void storeOfAnotherUserIsNotSilentlyLost()
    {
        f.memo()->insertPlainText(QStringLiteral("saved once"));
        QVERIFY(f.w->SaveSession());
        const QByteArray before = readBytes(store("session.ini"));
        f.memo()->insertPlainText(QStringLiteral(", then more"));
        for (const QString &folder : {f.folders->path(), f.folders->path("data"), f.folders->sessionDir()})
            QFile::setPermissions(folder, QFile::Permissions(0x7755));
        f.prompts->askAnswers = {QMessageBox::Cancel};
        bool visible = false;
        {
            const AsUser nobody(65534, 65534);
            if (!nobody.ok)
                QSKIP("changing to the user nobody needs root");
            f.menu({"File", "Exit"});
            visible = f.w->isVisible();
        }
        QCOMPARE(f.prompts->count("ask"), 1);
        QVERIFY(visible);
        QCOMPARE(readBytes(store("session.ini")), before);
        QCOMPARE(readBytes(store("tab0.txt")), QByteArray("saved once"));
    }

    // The store's files are deleted while the window runs (someone cleaning
    // up): the next save writes every tab again instead of failing for good.
    void storeDeletedWhileRunningIsWrittenAgain_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("session file") << QStringList{"session.ini"};
        QTest::newRow("whole folder") << QStringList{};
    }
    void storeDeletedWhileRunningIsWrittenAgain()
    {
        QFETCH(QStringList, removed);
        f.memo()->insertPlainText(QStringLiteral("first"));
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("second"));
        QVERIFY(f.w->SaveSession());
        if (removed.isEmpty())
            QVERIFY(QDir(f.folders->sessionDir()).removeRecursively());
        for (const QString &name : removed)
            QVERIFY(QFile::remove(store(name)));
        QString error;
        QVERIFY2(f.w->SaveSession(&error), qPrintable(error));
        restart();
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.w->EditorTabs().size(), 2);
        QCOMPARE(f.w->EditorTabs()[0]->buffer()->text(), QStringLiteral("first"));
        QCOMPARE(f.w->EditorTabs()[1]->buffer()->text(), QStringLiteral("second"));
    }

    // Typing changes the text but not session.ini: after saves of each
    // stage, a restart finds the last text, still bound to its file.
    void textEditedBetweenSavesComesBackBound_data()
    {
        QTest::addColumn<int>("saves");
        QTest::newRow("two saves") << 2;
        QTest::newRow("three saves") << 3;
        QTest::newRow("four saves") << 4;
    }
    void textEditedBetweenSavesComesBackBound()
    {
        QFETCH(int, saves);
        writeBytes(f.file("doc.txt"), "on disk");
        f.w->OpenFileInTab(f.file("doc.txt"));
        for (int i = 0; i < saves; ++i) {
            f.memo()->moveCursor(QTextCursor::End);
            f.memo()->insertPlainText(QString::number(i));
            QVERIFY(f.w->SaveSession());
        }
        const QString typed = f.tab()->buffer()->text();
        restart();
        QCOMPARE(f.w->EditorTabs().size(), 1);
        TEditorTab *doc = f.w->EditorTabs()[0];
        QCOMPARE(doc->filePath(), f.file("doc.txt"));
        QCOMPARE(doc->buffer()->text(), typed);
    }

    // A cache file too large to open, behind an entry that does not come
    // back: its tab moves up one place, and a save must carry the file along
    // rather than write the empty tab over its text.
    void tooLargeCacheFileSurvivesItsTabMovingUp()
    {
        writeSessionIni("[Tab0]\r\nFilePath=/gone/away.txt\r\nDirty=0\r\n"
                        "[Tab1]\r\nBaseName=Huge\r\nDirty=1\r\n"
                        "[Tab2]\r\nBaseName=Fine\r\nDirty=1\r\n"
                        "[Session]\r\nCount=3\r\n");
        QFile huge(store("tab1.txt"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(3) << 30)); // sparse: takes no space
        huge.close();
        writeBytes(store("tab2.txt"), "fine");
        f.start({}, true);
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.names(), (QStringList{"Huge", "Fine"}));
        QVERIFY(f.w->SaveSession());
        restart();
        QCOMPARE(f.prompts->count("error"), 1); // the same file, still named by the session
        QCOMPARE(f.names(), (QStringList{"Huge", "Fine"}));
        QCOMPARE(QFileInfo(store("tab0.txt")).size(), qint64(3) << 30);
        QCOMPARE(f.w->EditorTabs()[1]->buffer()->text(), QStringLiteral("fine"));
    }

    // Every tab comes back with its caret and its view where they were: a
    // file's tab and one of unsaved text, each in front or behind; a file
    // that shrank meanwhile puts the caret on its last line.
    void caretAndViewComeBack()
    {
        QByteArray many;
        for (int i = 1; i <= 400; ++i)
            many += "line " + QByteArray::number(i) + "\n";
        writeBytes(f.file("long.txt"), many);
        writeBytes(f.file("untouched.txt"), many);
        writeBytes(f.file("shrinks.txt"), many);
        struct Kept
        {
            QString name;
            int line, column;
            QPoint scroll;
        };
        QList<Kept> kept;
        auto goTo = [&](int line, int right) {
            f.prompts->lineAnswers = {line};
            f.menu({"Edit", "Go to Line\u2026"});
            for (int i = 0; i < right; ++i)
                QTest::keyClick(f.memo(), Qt::Key_Right);
        };
        auto note = [&] {
            qsizetype line = 0, column = 0;
            f.tab()->caretLineColumn(&line, &column);
            kept.append({f.tab()->baseName(), int(line), int(column), f.tab()->scrollPosition()});
        };
        f.w->OpenFileInTab(f.file("long.txt"));
        goTo(300, 3);
        f.memo()->verticalScrollBar()->setValue(250); // the caret scrolled out of view above
        note();
        f.w->OpenFileInTab(f.file("untouched.txt"));
        note();
        f.menu({"File", "New Tab"});
        QApplication::clipboard()->setText(QString::fromUtf8(many));
        QTest::keyClick(f.memo(), Qt::Key_V, Qt::ControlModifier);
        goTo(120, 2);
        note();
        f.w->OpenFileInTab(f.file("shrinks.txt"));
        goTo(350, 0);
        QVERIFY(f.tab()->scrollPosition().y() > 100);
        f.clickTab(0);
        f.closeWindow();
        const QByteArray ini = readBytes(store("session.ini"));
        QVERIFY2(ini.contains("FontSize=11\r\nEncoding=UTF-8\r\nCaretLine=300\r\nCaretColumn=4\r\nScrollX=0\r\nScrollY=250\r\n"),
                 ini.constData());
        QCOMPARE(ini.count("CaretLine="), 3); // none where the caret is at the start
        writeBytes(f.file("shrinks.txt"), "one\ntwo\n");
        f.start({}, true);

        QCOMPARE(f.names(), (QStringList{"long.txt", "untouched.txt", "Untitled 1", "shrinks.txt"}));
        QCOMPARE(f.prompts->calls.size(), 0);
        for (const Kept &k : kept) {
            TEditorTab *tab = f.tabNamed(k.name);
            f.clickTab(tab);
            qsizetype line = -1, column = -1;
            tab->caretLineColumn(&line, &column);
            QCOMPARE(QStringLiteral("%1 %2:%3").arg(k.name).arg(line).arg(column),
                     QStringLiteral("%1 %2:%3").arg(k.name).arg(k.line).arg(k.column));
            QCOMPARE(tab->scrollPosition(), k.scroll);
        }
        qsizetype line = -1, column = -1;
        f.tabNamed("shrinks.txt")->caretLineColumn(&line, &column);
        QCOMPARE(line, 2); // the empty line after the last break
        QCOMPARE(column, 0);
    }

    // A file large enough to fill in pieces after the window shows gets its
    // caret and view once it is whole.
    void aLargeFileGetsItsCaretOnceFilled()
    {
        QByteArray many;
        for (int i = 1; many.size() < 3 * files::kLoadChunk; ++i)
            many += "a longer line of text, number " + QByteArray::number(i) + "\n";
        writeBytes(f.file("large.txt"), many);
        f.w->OpenFileInTab(f.file("large.txt"));
        f.waitForLoads();
        f.prompts->lineAnswers = {9000};
        f.menu({"Edit", "Go to Line\u2026"});
        QTest::keyClick(f.memo(), Qt::Key_Right);
        const QPoint scrolled = f.tab()->scrollPosition();
        QVERIFY(scrolled.y() > 8000);
        restart();
        f.waitForLoads();
        QCOMPARE(f.names(), QStringList{"large.txt"});
        qsizetype line = -1, column = -1;
        f.tab()->caretLineColumn(&line, &column);
        QCOMPARE(line, 8999);
        QCOMPARE(column, 1);
        QCOMPARE(f.tab()->scrollPosition(), scrolled);
    }

    // A later start hands a file over while the restore shows a box: the
    // window neither opens the file between the restored tabs nor shows
    // itself half restored (a close then would keep only part of the
    // session); the file opens once the restore is done.
    void handOffWaitsForTheRestore()
    {
        writeSessionIni("[Tab0]\r\nBaseName=Broken\r\nDirty=1\r\n[Tab1]\r\nBaseName=Later\r\nDirty=1\r\n"
                        "[Session]\r\nCount=2\r\n");
        QDir().mkdir(store("tab0.txt"));
        writeBytes(store("tab1.txt"), "later");
        writeBytes(f.file("handed.txt"), "handed");
        QLocalSocket socket;
        bool acknowledged = false, shownHalfRestored = false;
        f.start({}, true, [&](FakePrompts *p) {
            p->whileErrorShown = [&] {
                socket.connectToServer(platform::channelEndpoint(app::kChannelId));
                if (!socket.waitForConnected(5000))
                    return;
                socket.write(platform::encodeFrame(app::kStringMessage, f.file("handed.txt").toUtf8()));
                socket.flush();
                acknowledged = QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, 10000);
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *window = qobject_cast<TfrmMain *>(w)) {
                        window->IPCTimerTick();
                        shownHalfRestored = window->isVisible();
                    }
            };
        });
        QVERIFY(acknowledged);
        QVERIFY(!shownHalfRestored);
        QTRY_COMPARE_WITH_TIMEOUT(f.names(), (QStringList{"Broken", "Later", "handed.txt"}), 10000);
    }

private:
    static QByteArray files_crlf(const QString &text)
    {
        QString t = text;
        return t.replace(u'\n', QStringLiteral("\r\n")).toUtf8();
    }

    // The texts of File > Recent Files, each with whether it is enabled
    // ("-" for the separator), as a user finds them on opening the menu.
    QStringList recentItems() const
    {
        QMenu *menu = f.item({"File", "Recent Files"})->menu();
        emit menu->aboutToShow();
        QStringList items;
        for (QAction *a : menu->actions())
            items.append(a->isSeparator() ? QStringLiteral("-")
                                          : a->text().remove(u'&') + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return items;
    }
    void openThroughTheDialog(const QString &path)
    {
        f.prompts->openAnswers.append({path});
        f.menu({"File", "Open..."});
    }

private slots:
    void recentFilesAreTheLastOpenedOrSaved()
    {
        QCOMPARE(recentItems(), (QStringList{"Clear List (off)"}));
        const QString a = f.file("a.txt"), b = f.file("b.txt"), c = f.file("c.txt");
        writeBytes(a, "a");
        writeBytes(b, "b");
        openThroughTheDialog(a);
        openThroughTheDialog(b);
        f.menu({"File", "New Tab"});
        f.prompts->saveAnswers = {c};
        f.menu({"File", "Save"});
        QCOMPARE(recentItems(), (QStringList{"1 " + c, "2 " + b, "3 " + a, "-", "Clear List"}));
        openThroughTheDialog(a); // open already: to the front, not twice
        QCOMPARE(recentItems(), (QStringList{"1 " + a, "2 " + c, "3 " + b, "-", "Clear List"}));
        QVERIFY(QFile::remove(b));
        QCOMPARE(recentItems(), (QStringList{"1 " + a, "2 " + c, "3 " + b + " (off)", "-", "Clear List"}));

        f.clickTab(f.tabNamed("c.txt"));
        f.menu({"File", "Close Tab"});
        QVERIFY(!f.tabNamed("c.txt"));
        f.menu({"File", "Recent Files", "2 " + c}); // opened as Open does
        QCOMPARE(f.tab()->filePath(), c);
        QCOMPARE(f.tab()->buffer()->text(), QString());
        QCOMPARE(recentItems().first(), "1 " + c);

        restart();
        QCOMPARE(recentItems(), (QStringList{"1 " + c, "2 " + a, "3 " + b + " (off)", "-", "Clear List"}));
        f.menu({"File", "Recent Files", "Clear List"});
        QCOMPARE(recentItems(), (QStringList{"Clear List (off)"}));
        restart();
        QCOMPARE(recentItems(), (QStringList{"Clear List (off)"}));
    }

    void recentFilesKeepTheLastTen()
    {
        QStringList expected;
        for (int i = 1; i <= 12; ++i) {
            const QString path = f.file(QStringLiteral("f%1.txt").arg(i));
            writeBytes(path, "x");
            openThroughTheDialog(path);
            expected.prepend(path);
        }
        QStringList items = recentItems();
        QCOMPARE(items.size(), 12);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(items[i], QStringLiteral("%1 ").arg(i + 1) + expected[i]);
        QCOMPARE(items.mid(10), (QStringList{"-", "Clear List"}));
    }

    // A file restored from the session was not opened by the user.
    void restoredFilesAreNotRecent()
    {
        const QString a = f.file("a.txt");
        writeBytes(a, "a");
        openThroughTheDialog(a);
        f.menu({"File", "Recent Files", "Clear List"});
        restart();
        QCOMPARE(f.tab()->filePath(), a);
        QCOMPARE(recentItems(), (QStringList{"Clear List (off)"}));
    }

    void windowComesBackAsItWasLeft()
    {
        // The window takes in a change of its size a moment later (a timer
        // after the last of a run of changes); true once it has.
        const auto sizeTakenIn = [this] {
            const QList<QTimer *> timers = f.w->findChildren<QTimer *>();
            return std::none_of(timers.cbegin(), timers.cend(), [](const QTimer *t) {
                return t->isSingleShot() && t->isActive() && t->interval() < 1000;
            });
        };
        const QRect place(40, 50, 620, 410);
        f.w->setGeometry(place);
        QTRY_COMPARE(f.w->geometry(), place);
        restart();
        QCOMPARE(f.w->geometry(), place);
        QVERIFY(!f.w->isMaximized());
        f.w->setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(f.w->isMaximized());
        QTRY_VERIFY(sizeTakenIn()); // the maximised size is not its own
        restart();
        QVERIFY(f.w->isMaximized());
        QTRY_VERIFY(sizeTakenIn());
        restart(); // closed maximised again: what it came back with is kept
        QVERIFY(f.w->isMaximized());
        f.w->showNormal();
        QTRY_COMPARE(f.w->geometry(), place); // its size and place before it was maximised
    }

    // A window kept larger than the screen (at another scale, or on a larger
    // screen) comes back fitted to the screen, all of it on it.
    void aWindowLargerThanTheScreenIsFitted()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        f.w->setGeometry(QRect(screen.topLeft() + QPoint(40, 30), screen.size() * 2));
        QTRY_COMPARE(f.w->geometry().size(), screen.size() * 2);
        f.closeWindow();
        f.start({}, true);
        QTRY_VERIFY2(screen.contains(f.w->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(f.w->frameGeometry().x()).arg(f.w->frameGeometry().y())
                                    .arg(f.w->frameGeometry().width()).arg(f.w->frameGeometry().height())));
        QCOMPARE(f.w->frameGeometry().size(), screen.size());
    }

    // A session.ini written without the window's own section (by an older
    // version): the window starts at its first size and place, with no
    // recent files, and the tabs come back as always.
    void withoutTheWindowSectionTheWindowStartsAsAlways()
    {
        const QRect first = f.w->geometry();
        const QString a = f.file("a.txt");
        writeBytes(a, "a");
        openThroughTheDialog(a);
        f.w->setGeometry(first.adjusted(30, 30, -100, -60));
        QTRY_VERIFY(f.w->geometry() != first);
        f.closeWindow();
        QByteArray ini = readBytes(store("session.ini"));
        const qsizetype section = ini.indexOf("\r\n[Window]\r\n");
        QVERIFY(section > 0);
        ini.truncate(section + 2);
        writeBytes(store("session.ini"), ini);
        QFile::remove(store("session.ini.bak"));
        QFile::remove(store("session.sums")); // as an older version left its store
        f.start({}, true);
        QCOMPARE(f.tab()->filePath(), a);
        QCOMPARE(f.w->geometry(), first);
        QVERIFY(!f.w->isMaximized());
        QCOMPARE(recentItems(), (QStringList{"Clear List (off)"}));
    }
};

QTEST_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
