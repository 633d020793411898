// Documents on disk through the real window: opening, saving, encodings,
// dropped files and files handed over by later starts.
#include "windowfixture.h"

#include "files/fileread.h"
#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "platform/channel.h"

#include <QClipboard>
#include <QStatusBar>
#include <QStringEncoder>
#include <QDirIterator>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// A document large enough to be filled in while events run: CR LF lines of
// many lengths (one longer than a fill step), non-ASCII letters, a character
// outside the BMP, a line separator and a byte that is not UTF-8.
static QByteArray largeDocument()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * files::kLoadChunk; ++i) {
        bytes += QByteArray::number(i) + " caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8 " + QByteArray(i % 97, 'x');
        if (i == 500)
            bytes += QByteArray(files::kLoadChunk + 7, 'L') + "\x92";
        bytes += "\r\n";
    }
    return bytes;
}

static void dropOn(QWidget *target, const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete mime;
}

static bool handOver(const QByteArray &payload)
{
    bool ok = false;
    QThread *thread = QThread::create([&] {
        platform::ChannelClient client;
        QString error;
        ok = client.connectTo(QStringLiteral("quillet")) == platform::Peer::Mine && client.send(1, payload, &error, 5000);
    });
    thread->start();
    while (!thread->wait(5))
        QCoreApplication::processEvents();
    delete thread;
    return ok;
}

// Writes beyond `bytes` fail for this process, as on a full disk; root is
// not stopped by read-only folders, this stops everyone.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// Ends the test process if a step hangs (a blocking read of a pipe would).
class Watchdog
{
public:
    Watchdog() { alarm(60); }
    ~Watchdog() { alarm(0); }
};

// Makes a file that is no regular file, or a huge sparse one; returns its path.
static QString makeSpecialFile(const QString &kind, const QString &dir)
{
    if (kind == QLatin1String("device"))
        return QStringLiteral("/dev/zero");
    const QString path = dir + QStringLiteral("/special-") + kind;
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        if (mkfifo(name.constData(), 0600) != 0)
            return QString();
    } else if (kind == QLatin1String("socket")) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof addr.sun_path)
            return QString();
        memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
        close(fd);
        if (!bound)
            return QString();
    } else {
        QFile huge(path);
        if (!huge.open(QIODevice::WriteOnly) || !huge.resize(qint64(3) << 30)) // sparse: takes no room
            return QString();
    }
    return path;
}

// Allocations beyond `more` bytes of address space above what the process
// uses now fail, as when memory runs out.
// AddressSanitizer's allocator ends the program where memory runs out
// instead of failing the allocation, so the cases that use the limit cannot
// run under it.
#ifdef QUILLET_ASAN
#define SKIP_UNDER_ASAN() QSKIP("AddressSanitizer ends the program where memory runs out")
#else
#define SKIP_UNDER_ASAN()
#endif
class MemoryLimit
{
public:
    explicit MemoryLimit(rlim_t more)
    {
        getrlimit(RLIMIT_AS, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = addressSpaceInUse() + more;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~MemoryLimit() { setrlimit(RLIMIT_AS, &m_old); }

private:
    static rlim_t addressSpaceInUse()
    {
        QFile status(QStringLiteral("/proc/self/statm"));
        status.open(QIODevice::ReadOnly);
        return rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
    }
    rlimit m_old{};
};

static const QStringList kEncodingItems{"UTF-8", "UTF-8 with BOM", "ANSI", "Unicode (UTF-16 LE)",
                                        "Unicode (UTF-16 BE)"};
static const QStringList kEncodingNames{"UTF-8", "UTF-8 BOM", "ANSI", "UTF-16 LE", "UTF-16 BE"};

class TestDocuments : public QObject
{
    Q_OBJECT
    WindowFixture f;

    // Opens a file that cannot be opened, as the user names it `way`: on
    // the command line, or by the dialog, a drop or a hand-off into a window
    // holding unsaved text, which must stay.
    void openEachWay(const QString &way, const QString &path)
    {
        if (way == QLatin1String("command line")) {
            f.start({path}, true);
            f.waitForLoads();
            return;
        }
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
        if (way == QLatin1String("dialog")) {
            f.prompts->openAnswers = {{path}};
            f.menu({"File", "Open..."});
        } else if (way == QLatin1String("drop")) {
            dropOn(f.memo()->viewport(), {path});
        } else {
            QVERIFY(handOver(path.toUtf8() + "\r\n"));
            QTRY_COMPARE(f.prompts->count("error"), 1);
        }
        f.waitForLoads();
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("unsaved"));
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    void openAndSaveUnchangedKeepsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encodingTag");
        QTest::addColumn<QByteArray>("saved");
        auto same = [](const char *name, const QByteArray &b, int tag) { QTest::newRow(name) << b << tag << b; };
        same("nbsp and line separator", QByteArray("a\xC2\xA0" "b\xE2\x80\xA8" "c\r\nd"), 0);
        same("tabs", QByteArray("\tx\t\r\n\t"), 0);
        same("nul characters", QByteArray("a\0b\0\r\n\0", 7), 0);
        same("beyond BMP", QByteArray("\xF0\x9F\x98\x80 x \xF0\x90\x8D\x88"), 0);
        same("zero bytes", QByteArray(), 0);
        same("no final break", QByteArray("one\r\ntwo"), 0);
        same("final break", QByteArray("one\r\ntwo\r\n"), 0);
        same("empty lines", QByteArray("\r\n\r\n\r\n"), 0);
        same("very long line", QByteArray(2 * 1024 * 1024, 'x') + "\xC3\xA9", 0);
        // Saved a piece at a time: characters beyond the BMP where pieces
        // would end if they ended at a fixed length.
        const QByteArray emoji("\xF0\x9F\x98\x80");
        same("beyond BMP in many pieces", (emoji.repeated(40) + "\r\n").repeated(3000), 0);
        same("utf16 beyond BMP in many pieces",
             "\xFF\xFE" + (QByteArray("\x3D\xD8\x00\xDE", 4).repeated(40) + QByteArray("\r\0\n\0", 4)).repeated(3000), 3);
        same("one long line beyond BMP", emoji.repeated(100000), 0);
        same("utf8 mark only", QByteArray("\xEF\xBB\xBF"), 1);
        same("utf8 with mark", QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n"), 1);
        same("utf16 with mark", QByteArray("\xFF\xFE" "a\0\r\0\n\0\x3D\xD8\x00\xDE", 12), 3);
        same("legacy single byte", QByteArray("caf\xE9 \x80 \x81 \x9D\r\n"), 2);
        same("bom character inside", QByteArray("a\xEF\xBB\xBF" "b"), 0);
        same("utf8 prose one bad byte", QByteArray("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x94 "
                                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE9\r\n"), 0);
        same("utf8 cut mid character", QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA"), 0);
        same("utf8 mark then bad bytes", QByteArray("\xEF\xBB\xBF\xFC\xE9\r\n\x80"), 1);
        same("utf16 unpaired surrogates", QByteArray("\xFF\xFE\x00\xD8" "a\0\x01\xDC", 8), 3);
        same("frame mark noncharacters", QByteArray("a\xEF\xB7\x90" "b\xEF\xB7\x91" "c\r\n\xEF\xB7\x90"), 0);
        same("frame marks after a bad byte", QByteArray("\xC3\xA9\xFF \xEF\xB7\x90"), 0);
        same("lone lf", QByteArray("a\nb\n"), 0);
        same("lone cr", QByteArray("a\rb"), 0);
        same("utf16 big endian", QByteArray("\xFE\xFF\0a\0\r\0\n\xD8\x3D\xDE\x00", 12), 4);
        same("mixed", QByteArray("a\r\r\nb\n\rc"), 0);
    }
    void openAndSaveUnchangedKeepsTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encodingTag); // the encoding it is read in
        QFETCH(QByteArray, saved);
        const QString path = f.file("doc.txt");
        writeBytes(path, bytes);
        f.w->OpenFileInTab(path);
        QCOMPARE(f.prompts->calls.size(), 0);
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.tab()->encoding(), kEncodingNames[encodingTag]);
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->calls.size(), 0);
        QVERIFY(readBytes(path) == saved);
    }

    // A large file is filled in while events run; whatever happens in
    // between, the tab ends up holding exactly the file's text, clean, and
    // nothing half-loaded reaches the file or the session store.
    void largeLoadLetsEventsRun_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("whileReading"); // else once part of the text is in
        QTest::addColumn<bool>("tabStays");
        QTest::newRow("nothing") << "" << false << true;
        QTest::newRow("typing") << "type" << false << true;
        QTest::newRow("pasting") << "paste" << false << true;
        QTest::newRow("pasting while reading") << "paste" << true << true;
        QTest::newRow("undo") << "undo" << false << true;
        QTest::newRow("save") << "save" << false << true;
        QTest::newRow("save while reading") << "save" << true << true;
        QTest::newRow("save all") << "save all" << false << true;
        QTest::newRow("replace all") << "replace all" << false << true;
        QTest::newRow("session save") << "session" << false << true;
        QTest::newRow("print") << "print" << false << true;
        QTest::newRow("opening another file") << "open" << false << true;
        QTest::newRow("closing the tab") << "close" << false << false;
        QTest::newRow("closing the tab while reading") << "close" << true << false;
        QTest::newRow("closing the window") << "exit" << false << true;
        QTest::newRow("closing the window while reading") << "exit" << true << true;
        QTest::newRow("opening the same file") << "open same" << false << true;
        QTest::newRow("opening the same file while reading") << "open same" << true << true;
        QTest::newRow("opening another large file") << "open large" << false << true;
        QTest::newRow("opening another large file while reading") << "open large" << true << true;
        QTest::newRow("opening a file that fails") << "open failing" << false << true;
        QTest::newRow("new tab") << "new" << false << true;
        QTest::newRow("new tab while reading") << "new" << true << true;
    }
    // Save, or Save As, while a large file fills in: the status bar says it
    // waits, and the save is carried out once the text is whole (here in the
    // encoding and with the line break chosen meanwhile; a save by rename
    // gives the file a new inode).
    void saveWhileFillingSavesOnceFilled_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("namedAtStart"); // on the command line, filled once the window shows
        QTest::newRow("Save") << false << false;
        QTest::newRow("Save As") << true << false;
        QTest::newRow("Save, a file named at the start") << false << true;
    }
    void saveWhileFillingSavesOnceFilled()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, namedAtStart);
        const QByteArray bytes = largeDocument();
        const QString path = f.file("large.txt");
        const QString copy = f.file("copy.txt");
        writeBytes(path, bytes);
        auto inode = [&] {
            struct stat st{};
            ::stat(QFile::encodeName(path).constData(), &st);
            return st.st_ino;
        };
        const ino_t before = inode();
        QString said;
        QTimer ticks;
        QObject context;
        QObject::connect(&ticks, &QTimer::timeout, &context, [&] {
            TEditorTab *tab = f.w && f.w->isVisible() ? f.tab() : nullptr;
            if (!said.isEmpty() || !tab || !tab->isLoading() || tab->editBuffer()->isEmpty()) // some of it shown
                return;
            f.menu({"Format", "Encoding", "Unicode (UTF-16 LE)"});
            f.menu({"Format", "Line Breaks", "Classic Mac (CR)"});
            if (saveAs) {
                f.prompts->saveAnswers = {copy};
                f.menu({"File", "Save As..."});
            } else {
                QTest::keyClick(f.w.get(), Qt::Key_S, Qt::ControlModifier);
            }
            said = f.panel(0);
            QCOMPARE(f.prompts->count("save"), 0);
        });
        ticks.start(0);
        if (namedAtStart)
            f.start({path}, true);
        else
            f.w->OpenFileInTab(path);
        f.waitForLoads();
        ticks.stop();
        QVERIFY2(said.contains(QStringLiteral("saved once loaded")), qPrintable(said));
        files::FileForm form;
        const QString text = files::decodeDocument(bytes, &form);
        form.encoding = files::Encoding::Utf16LE; // as chosen, not as the file was read
        form.lineBreak = files::LineBreak::Cr;
        const QByteArray utf16 = files::encodeEditText(text, form);
        QVERIFY(readBytes(saveAs ? copy : path) == utf16);
        QCOMPARE(f.prompts->count("save"), saveAs ? 1 : 0);
        QCOMPARE(f.prompts->count("error"), 0);
        if (!saveAs)
            QVERIFY(inode() != before);
        QCOMPARE(f.tab()->filePath(), saveAs ? copy : path);
        QVERIFY(!f.tab()->isDirty());
    }

    void largeLoadLetsEventsRun()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, whileReading);
        QFETCH(bool, tabStays);
        const QByteArray bytes = largeDocument();
        const QString path = f.file("large.txt");
        writeBytes(path, bytes);
        writeBytes(f.file("small.txt"), "small");
        writeBytes(f.file("large2.txt"), bytes + "2");
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        bool ranDuringLoad = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            TEditorTab *tab = f.tab();
            if (ranDuringLoad || !tab || !tab->isLoading() || tab->editBuffer()->isEmpty() != whileReading)
                return;
            ranDuringLoad = true;
            if (meanwhile == "type")
                QTest::keyClicks(tab->Memo, QStringLiteral("typed"));
            else if (meanwhile == "paste")
                f.menu({"Edit", "Paste"});
            else if (meanwhile == "undo") {
                QVERIFY(!f.item({"Edit", "Undo"})->isEnabled()); // the filling tab takes no edit
                QTest::keyClick(tab->Memo, Qt::Key_Z, Qt::ControlModifier);
            }
            else if (meanwhile == "save")
                f.menu({"File", "Save"});
            else if (meanwhile == "save all")
                f.menu({"File", "Save All"});
            else if (meanwhile == "replace all") {
                f.menu({"Edit", "Replace..."});
                f.findPart<QLineEdit>("findWhat")->setText(QStringLiteral("x"));
                f.findPart<QLineEdit>("replaceWith")->setText(QStringLiteral("y"));
                f.findPart<QPushButton>("replaceAll")->click();
            } else if (meanwhile == "session")
                QVERIFY(f.w->SaveSession());
            else if (meanwhile == "print") {
                f.prompts->printAnswers = {true};
                f.prompts->pdfPath = f.file("printed.pdf");
                f.menu({"File", "Print..."});
            } else if (meanwhile == "open")
                f.w->OpenFileInTab(f.file("small.txt"));
            else if (meanwhile == "open same")
                f.w->OpenFileInTab(path);
            else if (meanwhile == "open large")
                f.w->OpenFileInTab(f.file("large2.txt"));
            else if (meanwhile == "open failing")
                f.w->OpenFileInTab(f.folders->path());
            else if (meanwhile == "new")
                f.menu({"File", "New Tab"});
            else if (meanwhile == "close")
                f.menu({"File", "Close Tab"});
            else if (meanwhile == "exit")
                f.menu({"File", "Exit"});
        });
        ticks.start(0);
        f.w->OpenFileInTab(path);
        f.waitForLoads();
        ticks.stop();
        QVERIFY(ranDuringLoad);
        QVERIFY(readBytes(path) == bytes);
        QCOMPARE(f.prompts->calls.size(), meanwhile == "open failing" ? 1 : 0);
        auto tabOf = [&]() -> TEditorTab * {
            for (TEditorTab *t : f.w->EditorTabs())
                if (t->filePath() == path)
                    return t;
            return nullptr;
        };
        if (meanwhile == "exit") { // the next start reads the file again
            f.start({}, true);
            f.waitForLoads();
        }
        if (meanwhile == "open large") {
            const auto tabs = f.w->EditorTabs();
            const auto other = std::find_if(tabs.cbegin(), tabs.cend(), [&](TEditorTab *t) {
                return t->filePath() == f.file("large2.txt");
            });
            QVERIFY(other != tabs.cend() && !(*other)->isLoading());
            QVERIFY((*other)->buffer()->text() == files::decodeDocument(bytes + "2"));
        }
        TEditorTab *tab = tabOf();
        QCOMPARE(tab != nullptr, tabStays);
        if (!tabStays)
            return;
        QVERIFY(tab->buffer()->text() == files::decodeDocument(bytes));
        QVERIFY(!tab->isDirty() && !tab->isLoading() && !tab->Memo->isReadOnly());
        QVERIFY(!tab->buffer()->isUndoAvailable());
        f.clickTab(tab);
        QVERIFY(f.w->SaveTab(tab, false));
        QVERIFY(readBytes(path) == bytes); // every byte, the invalid one included
        QTest::keyClicks(tab->Memo, QStringLiteral("z"));
        QVERIFY(tab->isDirty());
        f.closeWindow();
        f.start({}, true);
        QVERIFY(tabOf() && tabOf()->buffer()->text() == u'z' + files::decodeDocument(bytes));
    }

    // A large file fills in as the same text whatever it turns out to be at
    // its end: an unmarked file found to be in the ANSI code page only by its
    // last bytes has the pieces read as UTF-8 replaced.
    void largeFileFillsInItsEncoding_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << "UTF-8";
        QTest::newRow("ANSI at the end") << QByteArray("caf\xE9 na\xEFve \xE0") << "ANSI";
    }
    void largeFileFillsInItsEncoding()
    {
        QFETCH(QByteArray, last);
        QFETCH(QString, encoding);
        // One sequence that reads as UTF-8 in the first piece.
        QByteArray bytes = "d\xC3\xA9j\xC3\xA0 vu\r\n";
        while (bytes.size() < 3 * files::kLoadChunk)
            bytes += "line " + QByteArray::number(bytes.size()) + "\r\n";
        bytes += last;
        const QString path = f.file("large.txt");
        writeBytes(path, bytes);
        f.prompts->openAnswers = {{path}};
        f.menu({"File", "Open..."});
        f.waitForLoads();
        QVERIFY(f.tab()->buffer()->text() == files::decodeDocument(bytes));
        QCOMPARE(f.tab()->encoding(), encoding);
        QVERIFY(!f.tab()->isDirty() && !f.tab()->buffer()->isUndoAvailable());
        f.menu({"File", "Save"});
        QVERIFY(readBytes(path) == bytes);
    }

    // While a large file loads, its tab, the title and the status bar name it
    // already, also when it loads into the empty tab the window started with.
    void aLoadingFileIsNamedAtOnce_data()
    {
        QTest::addColumn<bool>("intoEmptyTab");
        QTest::newRow("into the empty tab") << true;
        QTest::newRow("into a new tab") << false;
    }
    void aLoadingFileIsNamedAtOnce()
    {
        QFETCH(bool, intoEmptyTab);
        if (!intoEmptyTab)
            QTest::keyClicks(f.memo(), QStringLiteral("typed"));
        const QString path = f.file("large.txt");
        writeBytes(path, largeDocument());
        QStringList seen;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            TEditorTab *tab = f.tab();
            if (seen.isEmpty() && tab && tab->isLoading())
                seen = {f.caption(tab).split(u' ').first(), f.w->windowTitle(), f.panel(2)};
        });
        ticks.start(0);
        f.w->OpenFileInTab(path);
        f.waitForLoads();
        ticks.stop();
        QCOMPARE(seen, (QStringList{"large.txt", "large.txt - Quillet", path}));
    }

    void sameFileIsOnlyActivated()
    {
        writeBytes(f.file("Notes.txt"), "disk");
        f.w->OpenFileInTab(f.file("Notes.txt"));
        TEditorTab *notes = f.tab();
        QTest::keyClicks(f.memo(), QStringLiteral("typed "));
        f.menu({"File", "New Tab"});
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        f.w->OpenFileInTab(f.folders->path() + QStringLiteral("/NOTES.TXT"));
#else
        f.w->OpenFileInTab(f.file("Notes.txt"));
#endif
        QCOMPARE(f.tab(), notes);
        QCOMPARE(notes->buffer()->text(), QStringLiteral("typed disk"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Notes.txt * - Quillet"));
        QCOMPARE(f.w->EditorTabs().size(), 2);
    }

    // Where file names are case-sensitive, names that differ only in case
    // are two files and two tabs, from the command line and from then on.
    void namesDifferingInCaseAreTwoDocuments()
    {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        QSKIP("file names ignore case here");
#endif
        writeBytes(f.file("a.txt"), "small");
        writeBytes(f.file("A.txt"), "capital");
        f.start({f.file("a.txt"), f.file("A.txt")}, true);
        QCOMPARE(f.names(), (QStringList{"a.txt", "A.txt"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("capital"));
        f.menu({"File", "Close Tab"});
        QCOMPARE(f.names(), (QStringList{"a.txt"}));
        f.prompts->openAnswers = {{f.file("A.txt")}}; // while a.txt is open
        f.menu({"File", "Open..."});
        QCOMPARE(f.names(), (QStringList{"a.txt", "A.txt"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("capital"));
        QCOMPARE(f.prompts->count("error"), 0);
    }

    // Unsaved text holding kept bytes goes to the session store and comes
    // back unchanged, however much of it they are; a save then still
    // writes the file's own bytes.
    void keptBytesSurviveARestart()
    {
        const QByteArray bytes("\xEF\xBB\xBF\xFC\xE9\xFF\r\n\xC3\xA9", 10);
        writeBytes(f.file("bad.txt"), bytes);
        f.w->OpenFileInTab(f.file("bad.txt"));
        f.menu({"Format", "Encoding", "UTF-8 with BOM"});
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        const QString edited = f.tab()->buffer()->text();
        f.menu({"File", "New Tab"});
        f.memo()->insertPlainText(QStringLiteral("\uFEFFstarts with a mark"));
        f.closeWindow();
        f.start({}, true);
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("\uFEFFstarts with a mark"));
        f.clickTab(0);
        QCOMPARE(f.tab()->baseName(), QStringLiteral("bad.txt"));
        QCOMPARE(f.tab()->buffer()->text(), edited);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("bad.txt")), bytes + "x");
    }

    // A kept byte is one character to the edit: the caret steps over it
    // once, the column counts it once, a selection takes it whole, and
    // delete, undo and find treat it like any other character.
    void keptBytesAreSingleCharactersInTheEdit()
    {
        const QByteArray bytes("\xC3\xA9\xE2\x82\xAC\xC3\xBC a\xE9" "b \xFFz");
        const QString text = QStringLiteral("\u00E9\u20AC\u00FC a") + QChar(0xDCE9) + QStringLiteral("b ") + QChar(0xDCFF)
                             + u'z';
        writeBytes(f.file("kept.txt"), bytes);
        f.prompts->openAnswers = {{f.file("kept.txt")}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.tab()->buffer()->text(), text);
        f.memo()->viewport()->grab(); // lays out and paints the line

        auto column = [this] { return f.panel(0); };
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(f.memo(), Qt::Key_Right);
        QCOMPARE(column(), QStringLiteral("Ln 1, Col 6"));
        QTest::keyClick(f.memo(), Qt::Key_Right);
        QCOMPARE(column(), QStringLiteral("Ln 1, Col 7"));
        QTest::keyClick(f.memo(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(f.memo()->textCursor().selectedText(), QString(QChar(0xDCE9)));
        QTest::keyClick(f.memo(), Qt::Key_End);
        QCOMPARE(column(), QStringLiteral("Ln 1, Col 11"));
        QTest::keyClick(f.memo(), Qt::Key_Left);
        QTest::keyClick(f.memo(), Qt::Key_Backspace);
        QCOMPARE(f.tab()->buffer()->text(), text.left(8) + u'z');
        QTest::keyClick(f.memo(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.tab()->buffer()->text(), text);

        f.menu({"Edit", "Find..."});
        auto *findWhat = f.findPart<QLineEdit>("findWhat");
        findWhat->setText(QStringLiteral("ab")); // the kept byte stands between them
        QTest::keyClick(findWhat, Qt::Key_Return);
        QCOMPARE(f.prompts->last().text, QStringLiteral("Cannot find \"ab\"."));
        findWhat->setText(QStringLiteral("\u00E9")); // the letter, not the byte E9
        QTest::keyClick(findWhat, Qt::Key_Return);
        QTest::keyClick(findWhat, Qt::Key_Return);
        QCOMPARE(f.memo()->textCursor().selectionStart(), 0);
        QCOMPARE(f.memo()->textCursor().selectedText(), QStringLiteral("\u00E9"));

        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("kept.txt")), bytes);
    }

    // The ANSI code page has no place for a kept byte: saving asks first.
    void keptBytesAskBeforeAnAnsiSave()
    {
        writeBytes(f.file("kept.txt"), "\xC3\xA9\xC3\xA9 \xFF");
        f.w->OpenFileInTab(f.file("kept.txt"));
        f.menu({"Format", "Encoding", "ANSI"});
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        f.prompts->askAnswers = {QMessageBox::No};
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("ask"), 1);
        QVERIFY(f.prompts->last().text.contains(QStringLiteral("cannot be represented in the ANSI code page")));
        QCOMPARE(readBytes(f.file("kept.txt")), QByteArray("\xC3\xA9\xC3\xA9 \xFF"));
    }

    // Every file keeps its form: in each encoding and with each kind of line
    // break, a line typed at the end and saved adds just that line's bytes,
    // and a save of the file unchanged writes its very bytes. A file of mixed
    // breaks is saved with the one it has most of, and the status bar says
    // so once.
    void filesKeepTheirForm_data()
    {
        QTest::addColumn<int>("encodingTag");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("typed");     // after "\u00FCber" and Return at the end, and a save
        QTest::addColumn<QByteArray>("converted"); // after a save alone
        QTest::addColumn<QString>("status");       // the zoom, encoding and break panel
        auto encode = [](const QString &text, int tag) -> QByteArray {
            switch (tag) {
            case 1:
                return "\xEF\xBB\xBF" + text.toUtf8();
            case 2: // Windows-1252 is Latin-1 for these letters
                return QStringEncoder(QStringEncoder::Latin1).encode(text);
            case 3:
                return "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
            case 4:
                return "\xFE\xFF" + QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(text));
            }
            return text.toUtf8();
        };
        const QStringList lines{QStringLiteral("caf\u00E9"), QStringLiteral("na\u00EFve"), QStringLiteral("end")};
        const QString typedLine = QStringLiteral("\u00FCber");
        struct Breaks
        {
            const char *name;
            QStringList after; // the break after each line
            QString saved;     // the usual break: a typed one, and every one once chosen
        };
        const QList<Breaks> kinds{{"LF", {"\n", "\n", "\n"}, "\n"},
                                  {"CR LF", {"\r\n", "\r\n", "\r\n"}, "\r\n"},
                                  {"CR", {"\r", "\r", "\r"}, "\r"},
                                  {"mixed", {"\r\n", "\n", "\r\n"}, "\r\n"}};
        for (int tag = 0; tag < kEncodingItems.size(); ++tag)
            for (const Breaks &kind : kinds) {
                QString original, uniform;
                for (int i = 0; i < lines.size(); ++i) {
                    original += lines[i] + kind.after[i];
                    uniform += lines[i] + kind.saved;
                }
                const QString shownBreak = kind.saved == "\r\n" ? "CR LF" : kind.saved == "\n" ? "LF" : "CR";
                QTest::addRow("%s, %s", qPrintable(kEncodingNames[tag]), kind.name)
                    << tag << encode(original, tag) << encode(original + typedLine + kind.saved, tag)
                    << encode(uniform, tag) << QStringLiteral("100%  ") + kEncodingNames[tag] + "  " + shownBreak;
            }
    }
    void filesKeepTheirForm()
    {
        QFETCH(int, encodingTag);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, converted);
        QFETCH(QString, status);
        auto marks = [this](const QString &menu) {
            QStringList checked;
            for (QAction *a : f.item({"Format", menu})->menu()->actions())
                if (a->isChecked())
                    checked.append(a->text());
            return checked;
        };

        writeBytes(f.file("doc.txt"), bytes);
        f.prompts->openAnswers = {{f.file("doc.txt")}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.panel(1), status);
        QCOMPARE(marks("Encoding"), QStringList{kEncodingItems[encodingTag]});
        QCOMPARE(marks("Line Breaks").size(), 1);
        QVERIFY(marks("Line Breaks").first().endsWith(u'(' + status.section(QStringLiteral("  "), -1) + u')'));
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Click, f.memo(), Qt::Key_Udiaeresis, QStringLiteral("\u00FC"), Qt::NoModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("ber"));
        QTest::keyClick(f.memo(), Qt::Key_Return);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("ask") + f.prompts->count("error"), 0);
        QCOMPARE(readBytes(f.file("doc.txt")), typed);
        QCOMPARE(f.w->statusBar()->currentMessage(), QString());

        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("doc.txt")), typed);
        QCOMPARE(f.w->statusBar()->currentMessage(), QString());

        writeBytes(f.file("same.txt"), bytes);
        f.prompts->openAnswers = {{f.file("same.txt")}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.panel(1), status);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("same.txt")), bytes); // every break as it was, mixed or not
        QCOMPARE(f.w->statusBar()->currentMessage(), QString());

        // Choosing the line break makes every break that one.
        QAction *checked = nullptr;
        for (QAction *a : f.item({"Format", "Line Breaks"})->menu()->actions())
            if (a->isChecked())
                checked = a;
        QVERIFY(checked);
        checked->trigger();
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        QTest::keyClick(f.memo(), Qt::Key_Backspace);
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("same.txt")), converted);
    }

    // The status bar and the Format marks follow the current tab's form,
    // also when a pristine tab takes a file; a Line Breaks choice shows at
    // once, marks nothing unsaved, is no step of the undo history, and the
    // next save writes it.
    void formFollowsTheTab()
    {
        auto checked = [this](const QString &menu) {
            QStringList names;
            for (QAction *a : f.item({"Format", menu})->menu()->actions())
                if (a->isChecked())
                    names.append(a->text());
            return names;
        };
        writeBytes(f.file("unix.txt"), "one\ntwo\n");
        writeBytes(f.file("mac.txt"), QByteArray("\xFE\xFF\0o\0\r", 6));
        writeBytes(f.file("dos.txt"), "caf\xE9\r\n");
        f.menu({"Format", "Line Breaks", "Classic Mac (CR)"});
        f.menu({"Format", "Encoding", "Unicode (UTF-16 LE)"});
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-16 LE  CR"));
        f.prompts->openAnswers = {{f.file("dos.txt"), f.file("unix.txt"), f.file("mac.txt")}};
        f.menu({"File", "Open..."});
        QCOMPARE(f.names(), (QStringList{"dos.txt", "unix.txt", "mac.txt"})); // the pristine tab took the first
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-16 BE  CR"));
        QCOMPARE(checked("Encoding"), QStringList{"Unicode (UTF-16 BE)"});
        QCOMPARE(checked("Line Breaks"), QStringList{"Classic Mac (CR)"});
        f.clickTab(f.tabNamed("dos.txt"));
        QCOMPARE(f.panel(1), QStringLiteral("100%  ANSI  CR LF"));
        QCOMPARE(checked("Encoding"), QStringList{"ANSI"});
        QCOMPARE(checked("Line Breaks"), QStringList{"Windows (CR LF)"});
        f.clickTab(f.tabNamed("unix.txt"));
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  LF"));
        QCOMPARE(checked("Encoding"), QStringList{"UTF-8"});
        QCOMPARE(checked("Line Breaks"), QStringList{"Unix (LF)"});

        f.menu({"Format", "Line Breaks", "Windows (CR LF)"});
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  CR LF"));
        QCOMPARE(checked("Line Breaks"), QStringList{"Windows (CR LF)"});
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.caption(f.tab()), QStringLiteral("unix.txt   \u00D7"));
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral("three"));
        f.menu({"Edit", "Undo"}); // takes back the typing, not the choice
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("one\ntwo\n"));
        QCOMPARE(f.panel(1), QStringLiteral("100%  UTF-8  CR LF"));
        QCOMPARE(readBytes(f.file("unix.txt")), QByteArray("one\ntwo\n"));
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("unix.txt")), QByteArray("one\r\ntwo\r\n"));
        QCOMPARE(f.w->statusBar()->currentMessage(), QString());
        f.menu({"Format", "Line Breaks", "Classic Mac (CR)"});
        f.menu({"File", "Save All"}); // a clean tab: not written
        QCOMPARE(readBytes(f.file("unix.txt")), QByteArray("one\r\ntwo\r\n"));
        QCOMPARE(f.prompts->count("error") + f.prompts->count("ask"), 0);
    }

    // Open, change one line, Ctrl+S: the other lines keep their bytes,
    // invalid ones included.
    void editingOneLineKeepsTheOthers()
    {
        const QByteArray first("K\xC3\xB6ln \xE9 caf\xC3\xA9\r\n");
        const QByteArray third("\xE6\x97\xA5\x80\xFF \xE6\x9C\xAC\r\n");
        writeBytes(f.file("lines.txt"), first + "line two\r\n" + third);
        f.prompts->openAnswers = {{f.file("lines.txt")}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(f.memo(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(f.memo(), Qt::Key_Down);
        QTest::keyClick(f.memo(), Qt::Key_End);
        QTest::keyClicks(f.memo(), QStringLiteral("!"));
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(f.file("lines.txt")), first + "line two!\r\n" + third);
    }

    void otherFormsAreOtherDocuments()
    {
        writeBytes(f.file("\u00E9.txt"), "small");
        writeBytes(f.file("\u00C9.txt"), "capital");
        f.w->OpenFileInTab(f.file("\u00E9.txt"));
        f.w->OpenFileInTab(f.file("\u00C9.txt"));
        f.w->OpenFileInTab(f.folders->path() + QStringLiteral("/./\u00E9.txt"));
        QCOMPARE(f.w->EditorTabs().size(), 3);
    }

    // The file's own encoding wins over the one chosen for the empty tab.
    void pristineTabIsReusedWithItsZoom()
    {
        writeBytes(f.file("a.txt"), "A");
        f.menu({"View", "Zoom In"});
        f.menu({"Format", "Encoding", "Unicode (UTF-16 LE)"});
        TEditorTab *first = f.tab();
        f.w->OpenFileInTab(f.file("a.txt"));
        QCOMPARE(f.w->EditorTabs().size(), 1);
        QCOMPARE(f.tab(), first);
        QCOMPARE(first->baseName(), QStringLiteral("a.txt"));
        QCOMPARE(first->fontSize(), 12);
        QCOMPARE(first->encoding(), QStringLiteral("UTF-8"));
        QCOMPARE(f.caption(first), QStringLiteral("a.txt   \u00D7"));
        QCOMPARE(f.panel(2), f.file("a.txt"));
    }

    void untitledTabWithTextIsNotTakenOver()
    {
        writeBytes(f.file("a.txt"), "A");
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        QTest::keyClick(f.memo(), Qt::Key_Backspace); // empty again, but dirty
        f.w->OpenFileInTab(f.file("a.txt"));
        QCOMPARE(f.names(), (QStringList{"Untitled 1", "a.txt"}));
    }

    void openDialogOpensInItsOrder()
    {
        for (const char *n : {"1.txt", "2.txt", "3.txt"})
            writeBytes(f.file(n), n);
        f.prompts->openAnswers = {{f.file("3.txt"), f.file("1.txt"), f.file("2.txt")}};
        QTest::keyClick(f.memo(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.names(), (QStringList{"3.txt", "1.txt", "2.txt"}));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("2.txt"));
        f.menu({"File", "Open..."}); // cancelled
        QCOMPARE(f.w->EditorTabs().size(), 3);
    }

    void droppedFilesOpenInOrderAndAFolderFails()
    {
        writeBytes(f.file("a.txt"), "A");
        writeBytes(f.file("b.txt"), "B");
        QDir(f.folders->path()).mkdir(QStringLiteral("folder"));
        dropOn(f.memo()->viewport(), {f.file("b.txt"), f.file("folder"), f.file("a.txt")});
        QCOMPARE(f.names(), (QStringList{"b.txt", "a.txt"}));
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY(f.prompts->last().text.startsWith(QStringLiteral("Could not open \"%1\":\r\n").arg(f.file("folder"))));
        QCOMPARE(f.prompts->count("ask"), 0); // dropped names are never offered for creation
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("A"));
    }

    void failedLoadLeavesNoTabBoundToTheFile()
    {
        f.w->OpenFileInTab(f.file("missing.txt")); // into the pristine tab
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Untitled 1"));
        QCOMPARE(f.tab()->filePath(), QString());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Untitled 1 - Quillet"));
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        f.w->OpenFileInTab(f.file("missing.txt")); // into a new tab, removed again
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("Untitled 1"));
    }

    void missingCommandLineFileAnsweredYes()
    {
        const QString missing = QDir::tempPath() + QStringLiteral("/quillet-missing-%1.txt").arg(getpid());
        f.start({missing}, false, [](FakePrompts *p) { p->askAnswers = {QMessageBox::Yes}; });
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QCOMPARE(f.prompts->last().text,
                 QStringLiteral("Cannot find \"%1\".\r\nDo you want to create a new file?").arg(missing));
        QCOMPARE(f.prompts->last().defaultButton, QMessageBox::Yes); // no text is lost either way
        QCOMPARE(f.names(), (QStringList{"Untitled 1", QFileInfo(missing).fileName()}));
        QVERIFY(!QFile::exists(missing));
        QTest::keyClicks(f.memo(), QStringLiteral("new"));
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("save"), 0);
        QCOMPARE(readBytes(missing), QByteArray("new"));
        QFile::remove(missing);
    }

    void missingCommandLineFileAnsweredNo()
    {
        f.start({QStringLiteral("/nonexistent/dir/x.txt")}, false,
                [](FakePrompts *p) { p->askAnswers = {QMessageBox::No}; });
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    void commandLineFilesOpenRelativeToTheCurrentFolder()
    {
        TestFolders docs;
        writeBytes(docs.path("r.txt"), "rel");
        const QString old = QDir::currentPath();
        QDir::setCurrent(docs.path());
        f.start({QStringLiteral("r.txt")});
        QDir::setCurrent(old);
        QCOMPARE(f.tab()->filePath(), docs.path("r.txt"));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("rel"));
    }

    void saveDialogProposals()
    {
        f.menu({"File", "New Tab"}); // Untitled 2
        QTest::keyClicks(f.memo(), QStringLiteral("text"));
        f.prompts->saveAnswers = {f.file("chosen.txt")};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->saveOffers.last(), qMakePair(QString(), QStringLiteral("Untitled 2.txt")));
        QCOMPARE(f.tab()->baseName(), QStringLiteral("chosen.txt"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("chosen.txt - Quillet"));
        QCOMPARE(f.caption(f.tab()), QStringLiteral("chosen.txt   \u00D7"));
        QCOMPARE(readBytes(f.file("chosen.txt")), QByteArray("text"));

        f.prompts->saveAnswers = {f.file("other.txt")};
        f.menu({"File", "Save As..."});
        QCOMPARE(f.prompts->saveOffers.last(), qMakePair(f.folders->path(), QStringLiteral("chosen.txt")));
        QCOMPARE(f.tab()->filePath(), f.file("other.txt"));
        QCOMPARE(readBytes(f.file("other.txt")), QByteArray("text"));
        QTest::keyClicks(f.memo(), QStringLiteral("!"));
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("chosen.txt")), QByteArray("text")); // the old file is left alone
        QCOMPARE(readBytes(f.file("other.txt")), QByteArray("text!"));
    }

    void saveAllGoesOnAfterACancel()
    {
        writeBytes(f.file("clean.txt"), "clean");
        QTest::keyClicks(f.memo(), QStringLiteral("one"));
        f.w->OpenFileInTab(f.file("clean.txt"));
        f.menu({"File", "New Tab"});
        QTest::keyClicks(f.memo(), QStringLiteral("two"));
        f.clickTab(f.w->EditorTabs()[1]);
        f.prompts->saveAnswers = {QString(), f.file("two.txt")};
        f.menu({"File", "Save All"});
        QCOMPARE(f.prompts->count("save"), 2);
        QCOMPARE(f.prompts->saveOffers[0].second, QStringLiteral("Untitled 1.txt"));
        QCOMPARE(readBytes(f.file("two.txt")), QByteArray("two"));
        QVERIFY(f.w->EditorTabs()[0]->isDirty());
        QVERIFY(!f.w->EditorTabs()[2]->isDirty());
        QCOMPARE(f.tab()->baseName(), QStringLiteral("clean.txt")); // the active tab stays
    }

    // Undo back to the text on disk leaves nothing to save; redo, or typing
    // again, does. After a save, the saved text is the one undo comes back to.
    void undoBackToTheSavedTextMakesTheTabClean()
    {
        writeBytes(f.file("doc.txt"), "on disk");
        f.w->OpenFileInTab(f.file("doc.txt"));
        QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.memo(), QStringLiteral(" typed"));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("doc.txt * - Quillet"));
        f.menu({"Edit", "Undo"});
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("doc.txt - Quillet"));
        f.menu({"Edit", "Redo"});
        QVERIFY(f.tab()->isDirty());
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!f.tab()->isDirty());
        QTest::keyClick(f.memo(), Qt::Key_Home); // a step of its own
        QTest::keyClicks(f.memo(), QStringLiteral("more "));
        QVERIFY(f.tab()->isDirty());
        f.menu({"Edit", "Undo"});
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("on disk typed"));
        f.menu({"Edit", "Undo"}); // past the saved text
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("on disk"));
    }

    void failedWriteKeepsTheOldFileAndTheDirtyMark()
    {
        writeBytes(f.file("keep.txt"), "old content");
        f.w->OpenFileInTab(f.file("keep.txt"));
        f.tab()->editBuffer()->setText(QString(20000, u'x')); // an edit like typing
        QVERIFY(f.tab()->isDirty());
        {
            FileSizeLimit limit(4096);
            f.menu({"File", "Save"});
        }
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Error"));
        QVERIFY(f.prompts->last().text.startsWith(QStringLiteral("Could not save \"%1\":\r\n").arg(f.file("keep.txt"))));
        QCOMPARE(readBytes(f.file("keep.txt")), QByteArray("old content"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("keep.txt * - Quillet"));
        QCOMPARE(QDir(f.folders->path()).entryList(QDir::Files), QStringList{"keep.txt"}); // no stray temp file
    }

    void failedSaveAsKeepsTheNewName()
    {
        writeBytes(f.file("blocker"), "a file, not a folder");
        QTest::keyClicks(f.memo(), QStringLiteral("x"));
        f.prompts->saveAnswers = {f.file("blocker/sub.txt")};
        f.menu({"File", "Save As..."});
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.tab()->filePath(), f.file("blocker/sub.txt"));
        QVERIFY(f.tab()->isDirty());
        QCOMPARE(f.caption(f.tab()), QStringLiteral("sub.txt *   \u00D7")); // where the next Save goes
        QCOMPARE(f.title(), QStringLiteral("sub.txt * - Quillet"));
        QCOMPARE(f.panel(2), f.file("blocker/sub.txt"));
    }

    void encodingMenuAndStatusBar()
    {
        f.menu({"Format", "Encoding", "ANSI"});
        QCOMPARE(f.tab()->encoding(), QStringLiteral("ANSI"));
        QCOMPARE(f.panel(1), QStringLiteral("100%  ANSI  LF"));
        QVERIFY(f.item({"Format", "Encoding", "ANSI"})->isChecked());
        QVERIFY(!f.item({"Format", "Encoding", "UTF-8"})->isChecked());
        QVERIFY(!f.tab()->isDirty());
        f.menu({"Format", "Encoding", "ANSI"}); // choosing it again keeps it checked
        QVERIFY(f.item({"Format", "Encoding", "ANSI"})->isChecked());
        TEditorTab *ansi = f.tab();
        f.menu({"File", "New Tab"});
        QVERIFY(f.item({"Format", "Encoding", "UTF-8"})->isChecked());
        QVERIFY(!f.item({"Format", "Encoding", "ANSI"})->isChecked());
        f.clickTab(ansi);
        QVERIFY(f.item({"Format", "Encoding", "ANSI"})->isChecked());

        // A name no item stands for, from a session file edited by hand.
        f.w.reset();
        const QString store = f.folders->sessionDir();
        QVERIFY(QDir(store).removeRecursively() && QDir().mkpath(store));
        writeBytes(store + QStringLiteral("session.ini"),
                   "[Tab0]\r\nBaseName=Hand\r\nDirty=1\r\nEncoding=KOI8-R\r\n[Session]\r\nCount=1\r\n");
        writeBytes(store + QStringLiteral("tab0.txt"), "\xC3\xA9");
        f.start({}, true);
        QCOMPARE(f.panel(1), QStringLiteral("100%  KOI8-R  LF"));
        for (QAction *a : f.item({"Format", "Encoding"})->menu()->actions())
            QVERIFY(!a->isChecked());
        f.prompts->saveAnswers = {f.file("koi.txt")};
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("koi.txt")), QByteArray("\xC3\xA9"));
    }

    void lossyAnsiSaveAsksFirst()
    {
        writeBytes(f.file("a.txt"), "");
        f.w->OpenFileInTab(f.file("a.txt"));
        f.memo()->insertPlainText(QStringLiteral("caf\u00E9 \u2713"));
        f.menu({"Format", "Encoding", "ANSI"});
        f.prompts->askAnswers = {QMessageBox::No};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->last().text,
                 QStringLiteral("Some characters in \"a.txt\" cannot be represented in the ANSI code page and will "
                                "be saved as question marks.\r\nSave anyway?"));
        QCOMPARE(f.prompts->last().defaultButton, QMessageBox::No); // Yes loses characters
        QCOMPARE(readBytes(f.file("a.txt")), QByteArray());
        QVERIFY(f.tab()->isDirty());
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("a.txt")), QByteArray("caf\xE9 ?"));
        QVERIFY(!f.tab()->isDirty());
    }

    void savingThroughALinkKeepsTheLinkAndPermissions()
    {
        writeBytes(f.file("target.txt"), "before");
        QFile::setPermissions(f.file("target.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(QFile::link(f.file("target.txt"), f.file("link.txt")));
        f.w->OpenFileInTab(f.file("link.txt"));
        QTest::keyClicks(f.memo(), QStringLiteral("after "));
        f.menu({"File", "Save"});
        QVERIFY(QFileInfo(f.file("link.txt")).isSymLink());
        QCOMPARE(readBytes(f.file("target.txt")), QByteArray("after before"));
        QCOMPARE(QFile::permissions(f.file("target.txt")) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                             | QFile::WriteGroup | QFile::ReadOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }

    void handOffOpensFilesAndRaisesTheWindow()
    {
        writeBytes(f.file("one.txt"), "1");
        writeBytes(f.file("\u00FC.txt"), "2");
        f.w->showMinimized();
        QVERIFY(handOver(f.file("one.txt").toUtf8() + "\r\n\r\n" + f.file("\u00FC.txt").toUtf8() + "\r\n"));
        QTRY_COMPARE(f.names(), (QStringList{"one.txt", "\u00FC.txt"}));
        QTRY_VERIFY(!f.w->isMinimized());
        QVERIFY(f.w->isVisible());
    }

    void emptyHandOffOnlyRaises()
    {
        f.w->showMinimized();
        QVERIFY(handOver(QByteArray()));
        QTRY_VERIFY(!f.w->isMinimized());
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    void handOffOfAMissingFileAsks()
    {
        f.prompts->askAnswers = {QMessageBox::No};
        QVERIFY(handOver("   \r\n" + f.file("nope.txt").toUtf8() + "\n"));
        QTRY_COMPARE(f.prompts->count("ask"), 1);
        QVERIFY(f.prompts->last().text.contains(f.file("nope.txt")));
    }

    // Closing the window while the first of several files loads closes it
    // for good: the load is given up, and nothing shows the window again or
    // reports about a file once it is closed. The files named after the
    // large one open at once, beside it.
    void closingWhileOneOfSeveralFilesLoads_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("names"); // at the next start
        for (const char *way : {"dialog", "drop", "hand-off"}) {
            QTest::addRow("%s, then a file", way) << way << "next.txt" << QStringList{"large.txt", "next.txt"};
            QTest::addRow("%s, then a folder", way) << way << "folder" << QStringList{"large.txt"};
        }
        QTest::newRow("hand-off, then a missing file") << "hand-off" << "missing.txt" << QStringList{"large.txt"};
    }
    void closingWhileOneOfSeveralFilesLoads()
    {
        QFETCH(QString, way);
        QFETCH(QString, next);
        QFETCH(QStringList, names);
        writeBytes(f.file("large.txt"), largeDocument());
        writeBytes(f.file("next.txt"), "next");
        QVERIFY(QDir().mkdir(f.file("folder")));
        const QStringList paths{f.file("large.txt"), f.file(next)};
        bool closed = false;
        qsizetype boxesBefore = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            TEditorTab *large = f.tabNamed(QStringLiteral("large.txt"));
            if (closed || !large || !large->isLoading() || large->editBuffer()->isEmpty())
                return;
            closed = true;
            boxesBefore = f.prompts->calls.size();
            f.menu({"File", "Exit"});
        });
        ticks.start(0);
        if (way == "dialog") {
            f.prompts->openAnswers = {paths};
            f.menu({"File", "Open..."});
        } else if (way == "drop") {
            dropOn(f.memo()->viewport(), paths);
        } else {
            QVERIFY(handOver(paths.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"));
        }
        QTRY_VERIFY(closed);
        f.waitForLoads();
        ticks.stop();
        QVERIFY(!f.w->isVisible());
        QCOMPARE(f.prompts->calls.size(), boxesBefore);
        f.start({}, true);
        f.waitForLoads();
        QCOMPARE(f.names(), names);
        QVERIFY(f.tabNamed(QStringLiteral("large.txt"))->buffer()->text() == files::decodeDocument(largeDocument()));
    }

    // Pipes, sockets and devices are never read, whichever way they are
    // named; a file too large for an edit gives an error, not a crash. Each
    // leaves the tabs as they were.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("reason");
        for (const char *way : {"dialog", "drop", "command line", "hand-off"}) {
            QTest::addRow("fifo %s", way) << "fifo" << way << "It is not a regular file but a named pipe.";
            QTest::addRow("socket %s", way) << "socket" << way << "It is not a regular file but a socket.";
            QTest::addRow("dev zero %s", way) << "device" << way << "It is not a regular file but a device.";
            QTest::addRow("huge %s", way) << "huge" << way << "It is too large to open (3072 MB;";
        }
    }
    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, way);
        QFETCH(QString, reason);
        const QString path = makeSpecialFile(kind, f.folders->path());
        QVERIFY(!path.isEmpty());
        Watchdog watchdog;
        openEachWay(way, path);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Error"));
        const QString shown = QStringLiteral("Could not open \"%1\":\r\nCannot open file \"%1\". ").arg(path);
        QVERIFY2(f.prompts->last().text.startsWith(shown + reason), qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    // A file the edit could not hold (a file of just under 2 GiB crashed
    // Qt's layout) is refused with the reason before a byte is read; one at
    // the limit is read. Sparse files take no room.
    void sizeLimitOfADocument_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        const qint64 limit = files::maxDocumentBytes();
        QTest::newRow("at the limit") << limit << false;
        QTest::newRow("one byte over") << limit + 1 << true;
        QTest::newRow("just under 2 GiB") << (qint64(2) << 30) - (qint64(1) << 20) << true;
    }
    void sizeLimitOfADocument()
    {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        QVERIFY(files::maxDocumentBytes() < qint64(1) << 31);
        const QString path = f.file("sparse.txt");
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(size));
        sparse.close();
        QByteArray bytes;
        QString error;
        int steps = 0;
        const bool read = files::readWholeFile(path, &bytes, &error, [&] {
            ++steps;
            return true;
        });
        QCOMPARE(read, !refused);
        QCOMPARE(bytes.size(), refused ? 0 : size);
        bytes = QByteArray();
        if (!refused)
            return;
        QCOMPARE(steps, 0);
        QVERIFY2(error.contains(QStringLiteral("It is too large to open (")), qPrintable(error));

        openEachWay(QStringLiteral("dialog"), path);
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("It is too large to open (")),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    // The blocks a file's text takes in the edit: one per line (CR LF, a
    // lone CR and a lone LF each end one), and pieces of long lines.
    void blocksOfADocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("blocks");
        QTest::newRow("empty") << QByteArray() << qint64(1);
        QTest::newRow("CR LF once") << QByteArray("a\r\nb") << qint64(2);
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r") << qint64(4);
        QTest::newRow("long line") << QByteArray(4096, 'x') << qint64(3);
    }
    void blocksOfADocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, blocks);
        QCOMPARE(files::documentBlocks(bytes), blocks);
    }

    // The lines a refusal names: as many as the file has, not its blocks.
    void linesOfADocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("each line ended") << QByteArray("line\n").repeated(10) << qint64(10);
        QTest::newRow("last line not ended") << QByteArray("a\r\nb\rc") << qint64(3);
        QTest::newRow("one long line") << QByteArray(5000, 'x') << qint64(1);
    }
    void linesOfADocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, lines);
        QCOMPARE(files::documentLines(bytes), lines);
    }

    // A file of more lines than the edit has memory for is refused with the
    // reason, the tabs as they were.
    void fileOfTooManyLinesIsRefused()
    {
        const QString path = f.file("lines.txt");
        writeBytes(path, QByteArray(files::maxDocumentBlocks(), '\n'));
        openEachWay(QStringLiteral("dialog"), path);
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.contains(QStringLiteral("It is too large to open (about %1 lines;")
                                                     .arg(files::maxDocumentBlocks())),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    // A file whose name is not valid UTF-8 (Qt gives it with U+FFFD for the
    // bad byte): refused with that reason, whichever way it is named; never
    // an offer to create a file of the changed name.
    void nameNotValidUtf8IsRefused_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"dialog", "drop", "command line", "hand-off"})
            QTest::newRow(way) << way;
    }
    void nameNotValidUtf8IsRefused()
    {
        QFETCH(QString, way);
        const QByteArray raw = QFile::encodeName(f.folders->path()) + "/caf\xe9.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString path = QFile::decodeName(raw);
        QVERIFY(path.contains(QChar::ReplacementCharacter));
        openEachWay(way, path);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.prompts->count("ask"), 0);
        QCOMPARE(f.prompts->count("error"), 1);
        QCOMPARE(f.prompts->last().text,
                 QStringLiteral("Could not open \"%1\":\r\nThe file name is not valid UTF-8.").arg(path));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QVERIFY(!QFileInfo::exists(path));
    }

    // System files that tell a size of 0 are read to their end.
    void fileTellingNoSizeIsReadWhole()
    {
        f.w->OpenFileInTab(QStringLiteral("/proc/self/status"));
        QCOMPARE(f.prompts->count("error"), 0);
        QVERIFY(f.tab()->buffer()->text().startsWith(QStringLiteral("Name:")));
        QVERIFY(f.tab()->buffer()->text().contains(QStringLiteral("\nPid:")));
    }

    // A file that fits the size limit but not into the memory left gives
    // an error, not an abort that would lose every unsaved tab: one too
    // large for its text, and one whose text fits but whose lines, each a
    // block of the edit, do not (the error comes before any of it goes in:
    // Qt's document does not survive running out half way).
    void fileBeyondTheMemoryLeftGivesAnError_data()
    {
        QTest::addColumn<bool>("shortLines");
        QTest::addColumn<qint64>("memoryLeft");
        QTest::newRow("64 MB, sparse") << false << qint64(48) * 1024 * 1024; // less than the file and its text
        QTest::newRow("4M short lines, about 2 GB of blocks")
            << true << qint64(300) * 1024 * 1024; // the bytes and their text fit many times over
    }
    void fileBeyondTheMemoryLeftGivesAnError()
    {
        SKIP_UNDER_ASAN();
        QFETCH(bool, shortLines);
        QFETCH(qint64, memoryLeft);
        const QString path = f.file("big.txt");
        if (shortLines) {
            writeBytes(path, QByteArray("a\n").repeated(4 * 1024 * 1024));
        } else {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(64 * 1024 * 1024)); // sparse
        }
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
        {
            const MemoryLimit limit{rlim_t(memoryLeft)};
            f.prompts->openAnswers = {{path}};
            f.menu({"File", "Open..."});
            f.waitForLoads();
        }
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.endsWith(QStringLiteral("There is not enough memory to open it.")),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("unsaved"));
    }

    // Memory running out halfway through a large load: the error, and the
    // reused tab empty and editable again, not stuck half loaded.
    void memoryRunningOutMidLoadLeavesTheTabUsable()
    {
        SKIP_UNDER_ASAN();
        const QString path = f.file("lines.txt");
        writeBytes(path, QByteArray("0123456789abcdef\n").repeated(32 * 1024 * 1024 / 17));
        {
            // The bytes fit, their text (twice their size) does not: the
            // load fails while decoding, before the document grows (Qt's
            // document itself does not survive running out of memory).
            MemoryLimit limit(48 * 1024 * 1024);
            f.prompts->openAnswers = {{path}};
            f.menu({"File", "Open..."});
            f.waitForLoads();
        }
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.endsWith(QStringLiteral("There is not enough memory to open it.")),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
        QVERIFY(!f.tab()->isLoading());
        QTest::keyClicks(f.memo(), QStringLiteral("typed"));
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("typed"));
        QVERIFY(f.tab()->isDirty());
    }

    // A tab saved under a path that has become a pipe, and a session cache
    // file that has, come back as an error at the next start, not a hang.
    void restoreRefusesSpecialFiles()
    {
        writeBytes(f.file("saved.txt"), "saved");
        f.w->OpenFileInTab(f.file("saved.txt"));
        f.menu({"File", "New Tab"});
        QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
        f.closeWindow();
        for (const QString &path : {f.file("saved.txt"), f.folders->sessionDir() + QStringLiteral("tab1.txt")}) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        Watchdog watchdog;
        f.start({}, true);
        QCOMPARE(f.prompts->count("error"), 2);
        for (const PromptCall &call : f.prompts->calls)
            QVERIFY2(call.text.contains(QStringLiteral("It is not a regular file but a named pipe.")), qPrintable(call.text));
    }

    void refusedHandOffOpensNothing()
    {
        writeBytes(f.file("a.txt"), "A");
        QVERIFY(handOver(f.file("a.txt").toUtf8() + QByteArray("\r\n\0", 3)));
        QVERIFY(handOver(f.file("a.txt").toUtf8() + "\r\n"));
        QTRY_COMPARE(f.names(), (QStringList{"a.txt"}));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // A folder named on the command line or by a later start exists: it
    // gets the error that it is a folder, not the offer to create a file
    // that could never be saved there.
    void aFolderNamedToOpenIsAnError()
    {
        QVERIFY(QDir(f.folders->path()).mkdir(QStringLiteral("folder")));
        f.start({f.file("folder")}, true);
        QCOMPARE(f.prompts->count("ask"), 0);
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.endsWith(QStringLiteral("It is a folder, not a file.")),
                 qPrintable(f.prompts->last().text));
        QCOMPARE(f.names(), (QStringList{"Untitled 1"}));
    }

    // Refusing a named pipe, socket or device does not even open it: an open
    // alone lets a program waiting to write into a pipe go on writing into
    // a reader that drops its data, or rewinds a tape.
    void aRefusedSpecialFileIsNotOpened()
    {
        const QString pipe = makeSpecialFile(QStringLiteral("fifo"), f.folders->path());
        QVERIFY(!pipe.isEmpty());
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(pipe).constData(), IN_OPEN) >= 0);
        f.prompts->openAnswers = {{pipe}};
        f.menu({"File", "Open..."});
        QCOMPARE(f.prompts->count("error"), 1);
        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events); // nothing to read: -1
        ::close(watch);
        QVERIFY2(n <= 0, "the named pipe was opened");
    }

    // A tab whose file has become a pipe, socket or device (or a link to
    // one) is not saved over it: the save is an error and the special file
    // stays what it was.
    void savingOverASpecialFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo" << false << "It is not a regular file but a named pipe.";
        QTest::newRow("socket") << "socket" << false << "It is not a regular file but a socket.";
        QTest::newRow("link to a fifo") << "fifo" << true << "It is not a regular file but a named pipe.";
        QTest::newRow("device") << "device" << false << "It is not a regular file but a device.";
    }
    void savingOverASpecialFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        QFETCH(QString, reason);
        const QString doc = f.file("doc.txt");
        writeBytes(doc, "old");
        f.w->OpenFileInTab(doc);
        QTest::keyClicks(f.memo(), QStringLiteral("new "));
        QVERIFY(QFile::remove(doc));
        QString special;
        if (kind == QLatin1String("device")) {
            // A device of its own, never one of /dev: a failing save would replace it.
            special = f.file("special-device");
            if (::mknod(QFile::encodeName(special).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
        } else {
            special = makeSpecialFile(kind, f.folders->path());
        }
        QVERIFY(!special.isEmpty());
        if (throughLink)
            QVERIFY(QFile::link(special, doc));
        else
            QCOMPARE(::rename(QFile::encodeName(special).constData(), QFile::encodeName(doc).constData()), 0);
        struct stat before{};
        QCOMPARE(::stat(QFile::encodeName(doc).constData(), &before), 0);
        Watchdog watchdog;
        QTest::keyClick(f.w.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("error"), 1);
        QVERIFY2(f.prompts->last().text.endsWith(reason), qPrintable(f.prompts->last().text));
        QVERIFY(f.tab()->isDirty());
        struct stat after{};
        QCOMPARE(::stat(QFile::encodeName(doc).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
    }

    // Files dropped anywhere on the window open; text dragged onto an edit is
    // text, not a list of files.
    void dropsOutsideTheTextOpenFilesAndTextDropsInsertText()
    {
        writeBytes(f.file("a.txt"), "A");
        dropOn(f.tabBar(), {f.file("a.txt")});
        QCOMPARE(f.names(), QStringList{"a.txt"});
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("A"));

        f.menu({"File", "New Tab"});
        QMimeData mime;
        mime.setText(QStringLiteral("dragged"));
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.memo()->viewport(), &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.memo()->viewport(), &drop);
        QCOMPARE(f.tab()->buffer()->text(), QStringLiteral("dragged"));
        QCOMPARE(f.w->EditorTabs().size(), 2);
        QCOMPARE(f.prompts->count("error"), 0);
    }

    // Large files named at the start (on the command line, or kept by the
    // session) do not hold the window back: it shows first, then they fill
    // in, the tab in front first, each tab read-only until all its text is
    // in. The tabs, their order and the tab in front are those of a start
    // that read every file before showing.
    void largeFilesNamedAtTheStartFillOnceTheWindowShows_data()
    {
        QTest::addColumn<QStringList>("session"); // files; "*" is a tab of unsaved text
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("closeWhileFilling");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("current");
        QTest::newRow("one large file") << QStringList{} << QStringList{"large.txt"} << false
                                        << QStringList{"large.txt"} << "large.txt";
        QTest::newRow("large, small, large UTF-16")
            << QStringList{} << QStringList{"large.txt", "small.txt", "wide.txt"} << false
            << QStringList{"large.txt", "small.txt", "wide.txt"} << "wide.txt";
        QTest::newRow("a large file named twice") << QStringList{} << QStringList{"large.txt", "small.txt", "large.txt"}
                                                  << false << QStringList{"large.txt", "small.txt"} << "large.txt";
        QTest::newRow("after a restored session") << QStringList{"small.txt", "*"} << QStringList{"large.txt"} << false
                                                  << QStringList{"small.txt", "Untitled 1", "large.txt"} << "large.txt";
        QTest::newRow("a restored large file, then one named")
            << QStringList{"wide.txt", "*"} << QStringList{"large.txt"} << false
            << QStringList{"wide.txt", "Untitled 1", "large.txt"} << "large.txt";
        QTest::newRow("closing the tab in front while it fills")
            << QStringList{} << QStringList{"large.txt", "wide.txt"} << true << QStringList{"large.txt"} << "large.txt";
    }
    void largeFilesNamedAtTheStartFillOnceTheWindowShows()
    {
        QFETCH(QStringList, session);
        QFETCH(QStringList, arguments);
        QFETCH(bool, closeWhileFilling);
        QFETCH(QStringList, names);
        QFETCH(QString, current);
        const QByteArray large = largeDocument();
        const QString wideText = files::decodeDocument(large + "wide");
        const QByteArray wide =
            "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(wideText.utf16()), 2 * wideText.size());
        const QHash<QString, QByteArray> contents{{"large.txt", large}, {"wide.txt", wide}, {"small.txt", "small"}};
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            writeBytes(f.file(it.key()), it.value());
        for (const QString &name : session) {
            if (name == u'*') {
                f.menu({QStringLiteral("File"), QStringLiteral("New Tab")});
                QTest::keyClicks(f.memo(), QStringLiteral("unsaved"));
            } else {
                f.w->OpenFileInTab(f.file(name));
            }
        }
        f.closeWindow();

        bool shownWhileFilling = false, loadingTabsReadOnly = true, closed = false;
        QStringList filledInFront, halfFilled; // tabs seen half filled: in front, anywhere
        QTimer ticks;
        QObject context;
        QObject::connect(&ticks, &QTimer::timeout, &context, [&] {
            if (!f.w || !f.w->isVisible())
                return;
            for (TEditorTab *tab : f.w->EditorTabs()) {
                if (!tab->isLoading())
                    continue;
                shownWhileFilling = true;
                loadingTabsReadOnly = loadingTabsReadOnly && tab->Memo->isReadOnly();
                if (tab->editBuffer()->isEmpty())
                    continue;
                if (!halfFilled.contains(tab->baseName()))
                    halfFilled.append(tab->baseName());
                if (tab == f.tab() && !filledInFront.contains(tab->baseName()))
                    filledInFront.append(tab->baseName());
            }
            if (closeWhileFilling && !closed && !filledInFront.isEmpty()) {
                closed = true;
                f.menu({QStringLiteral("File"), QStringLiteral("Close Tab")});
            }
        });
        ticks.start(0);
        QStringList paths;
        for (const QString &name : arguments)
            paths.append(f.file(name));
        f.start(paths, true);
        auto anyLoading = [&] {
            const QList<TEditorTab *> tabs = f.w->EditorTabs();
            return std::any_of(tabs.cbegin(), tabs.cend(), [](TEditorTab *t) { return t->isLoading(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!anyLoading(), 60000);
        ticks.stop();

        QVERIFY(shownWhileFilling);
        QVERIFY(loadingTabsReadOnly);
        QCOMPARE(f.names(), names);
        QCOMPARE(f.tab()->baseName(), current);
        QCOMPARE(f.w->windowTitle(), current + QStringLiteral(" - Quillet"));
        QCOMPARE(f.prompts->calls.size(), 0);
        // The tab in front is filled first; each large one is seen filling.
        QVERIFY(!halfFilled.isEmpty());
        QCOMPARE(halfFilled.first(), closeWhileFilling ? QStringLiteral("wide.txt") : current);
        for (TEditorTab *tab : f.w->EditorTabs()) {
            if (tab->filePath().isEmpty())
                continue;
            const QByteArray bytes = contents.value(tab->baseName());
            QVERIFY(tab->buffer()->text() == files::decodeDocument(bytes));
            QVERIFY(!tab->isDirty() && !tab->Memo->isReadOnly());
            QVERIFY(bytes.size() < 100 || halfFilled.contains(tab->baseName()));
        }
    }

    // A file of several read steps is read while events run: its tab is
    // read-only then, and closing it abandons the load and lets the file go.
    void aLargeFileIsReadInSteps_data()
    {
        QTest::addColumn<bool>("closeWhileReading");
        QTest::newRow("read to the end") << false;
        QTest::newRow("closing the tab while reading") << true;
    }
    void aLargeFileIsReadInSteps()
    {
        QFETCH(bool, closeWhileReading);
        QByteArray bytes = QByteArray("0123456789 caf\xC3\xA9\r\n").repeated(2 * files::kReadStep / 17 + 1);
        const QString path = f.file("steps.txt");
        writeBytes(path, bytes);
        auto fileOpen = [&] {
            QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::AllEntries | QDir::System);
            while (fds.hasNext())
                if (QFileInfo(fds.next()).symLinkTarget() == path)
                    return true;
            return false;
        };
        bool readingSeen = false, typedTookEffect = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, f.w.get(), [&] {
            // Still reading: none of its text is in yet.
            if (readingSeen || !f.tab()->isLoading() || !f.tab()->editBuffer()->isEmpty())
                return;
            readingSeen = true;
            QTest::keyClicks(f.memo(), QStringLiteral("typed"));
            typedTookEffect = !f.tab()->editBuffer()->isEmpty();
            if (closeWhileReading)
                f.menu({QStringLiteral("File"), QStringLiteral("Close Tab")});
        });
        ticks.start(0);
        f.prompts->openAnswers = {{path}};
        f.menu({QStringLiteral("File"), QStringLiteral("Open...")});
        f.waitForLoads();
        ticks.stop();
        QVERIFY(readingSeen);
        QVERIFY(!typedTookEffect);
        QVERIFY(!fileOpen());
        QCOMPARE(f.prompts->count("error") + f.prompts->count("ask"), 0);
        if (closeWhileReading) {
            QCOMPARE(f.names(), QStringList{"Untitled 1"});
            QVERIFY(f.tab()->buffer()->isEmpty());
            return;
        }
        QCOMPARE(f.names(), QStringList{"steps.txt"});
        QVERIFY(f.tab()->buffer()->text() == files::decodeDocument(bytes));
        QVERIFY(!f.tab()->isDirty() && !f.memo()->isReadOnly());
    }
    // A file this program may not write says so on its tab, in the title and
    // in the status bar, with the reason; Save offers Save As instead, and
    // the file is left alone. Root may write any file, so the cases are
    // another user's file seen by uid 65534, and a read-only file system.
    void aReadOnlyFileSaysSoAndOffersSaveAs_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's file") << true << "you have no permission to change it";
        QTest::newRow("read-only file system") << false << "its file system is read-only";
    }
    void aReadOnlyFileSaysSoAndOffersSaveAs()
    {
        QFETCH(bool, asNobody);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("acting as another user and mounting need root");
        QTemporaryDir shared; // a folder every user may read and write
        QVERIFY(QFile::setPermissions(shared.path(), QFile::Permissions(0x7777)));
        const QString mountPoint = shared.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mountPoint));
        std::unique_ptr<SmallDisk> disk;
        QString folder = shared.path();
        if (!asNobody) {
            disk = std::make_unique<SmallDisk>(mountPoint, "size=64k,mode=0777");
            if (!disk->mounted())
                QSKIP("cannot mount a small disk here");
            folder = mountPoint;
        }
        const QString file = folder + QStringLiteral("/locked.txt");
        const QString elsewhere = shared.filePath(QStringLiteral("copy.txt"));
        writeBytes(file, "locked\n");
        QVERIFY(QFile::setPermissions(file, QFile::Permissions(0x6644)));
        if (!asNobody)
            QCOMPARE(::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        std::unique_ptr<AsUser> nobody;
        if (asNobody) {
            nobody = std::make_unique<AsUser>(65534, 65534);
            QVERIFY(nobody->ok);
        }
        f.prompts->openAnswers = {{file}};
        f.menu({"File", "Open..."});
        QCOMPARE(f.caption(f.tab()), QStringLiteral("locked.txt [read-only]   \u00D7"));
        QCOMPARE(f.title(), QStringLiteral("locked.txt [read-only] - Quillet"));
        QCOMPARE(f.panel(2), QStringLiteral("%1  (read-only: %2)").arg(file, reason));

        QTest::keyClicks(f.memo(), QStringLiteral("mine "));
        QCOMPARE(f.title(), QStringLiteral("locked.txt [read-only] * - Quillet"));
        f.prompts->askAnswers = {QMessageBox::No};
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.prompts->calls.last().text,
                 QStringLiteral("\"%1\" is read-only: %2.\r\nSave it under another name?").arg(file, reason));
        QCOMPARE(f.prompts->calls.last().defaultButton, QMessageBox::Yes);
        QCOMPARE(f.prompts->count("error"), 0);
        QCOMPARE(f.prompts->count("save"), 0);
        QVERIFY(f.tab()->isDirty());

        f.prompts->askAnswers = {QMessageBox::Yes};
        f.prompts->saveAnswers = {elsewhere};
        QTest::keyClick(f.memo(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.prompts->count("save"), 1);
        QCOMPARE(f.prompts->count("error"), 0);
        QCOMPARE(readBytes(elsewhere), QByteArray("mine locked\n"));
        QCOMPARE(f.title(), QStringLiteral("copy.txt - Quillet"));
        QCOMPARE(f.panel(2), elsewhere);
        nobody.reset();
        QCOMPARE(readBytes(file), QByteArray("locked\n"));
    }

    // The mark follows the file: it comes when the file becomes read-only
    // while open, and goes when it can be written again.
    void theReadOnlyMarkFollowsTheFile()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        QTemporaryDir dir;
        const SmallDisk disk(dir.path(), "size=64k");
        if (!disk.mounted())
            QSKIP("cannot mount a small disk here");
        const QString file = dir.filePath(QStringLiteral("doc.txt"));
        writeBytes(file, "text\n");
        const QByteArray point = QFile::encodeName(dir.path());
        f.w->OpenFileInTab(file);
        QCOMPARE(f.title(), QStringLiteral("doc.txt - Quillet"));
        QCOMPARE(::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        f.w->CheckFilesOnDisk(); // as when the window is activated
        QCOMPARE(f.title(), QStringLiteral("doc.txt [read-only] - Quillet"));
        QCOMPARE(f.caption(f.tab()), QStringLiteral("doc.txt [read-only]   \u00D7"));
        QCOMPARE(::mount(nullptr, point.constData(), nullptr, MS_REMOUNT, nullptr), 0);
        f.w->CheckFilesOnDisk();
        QCOMPARE(f.title(), QStringLiteral("doc.txt - Quillet"));
        QCOMPARE(f.panel(2), file);
    }

};

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
