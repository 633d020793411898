// The command line: what the arguments ask for, the places files open at,
// their hand-off to a running window, and the real executable asked for
// help, its version or an unknown option, with and without a display and a
// running window.
#include <QLocalSocket>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "app/commandline.h"
#include "app/handoff.h"
#include "platform/channel.h"
#include "session/payload.h"
#include "windowfixture.h"

#include <csignal>

using app::CommandLine;
using files::FileAt;

// Follows command line arguments through the stages they pass: read into an action and a file
// list, packed into a hand-off payload and unpacked again, opened by a window in this process, and
// given to the built program. Table-driven tests take their rows from the function of the same
// name ending in _data, and the two must agree on column names and types. Tests that build a
// window here share the fixture and one socket, which cleanup() resets. Tests that start the
// program use folders of their own, and wait for the first instance's session.ini before a second
// one is run.
Q_DECLARE_METATYPE(QList<files::FileAt>)

namespace {

// "name@line:column" for each file, to compare lists at a glance.
QStringList shown(const QList<FileAt> &list)
{
    // A file asked for without a place has line and column 0 and shows as "a.txt@0:0"; real places
    // count from 1, as in "a.txt@12:1".
    QStringList out;
    for (const FileAt &f : list)
        out.append(QStringLiteral("%1@%2:%3").arg(f.path).arg(f.line).arg(f.column));
    return out;
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so a caller has to
// check for content it expects.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the caller
// runs on. The bytes are flushed when the file object goes out of scope, so a program started
// afterwards reads them whole.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The fixture and the socket are members so that they outlive a single helper call and cleanup()
// can reach them. The tests that run the real program use neither.
class TestCommandLine : public QObject
{
    Q_OBJECT
    WindowFixture f;

    // The real program, its folders those of `folders`; without a display
    // unless `offscreen`.
    QProcessEnvironment programEnvironment(const TestFolders &folders, bool offscreen) const
    {
        // Starting from the inherited environment keeps what the program needs to run at all; the
        // folders below are then redirected. Two processes given the same `folders` share them,
        // which the tests with a running window rely on.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), folders.path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.path(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), folders.path(QStringLiteral("state")));
        env.insert(QStringLiteral("HOME"), folders.path(QStringLiteral("home")));
        // Left in place, these two could lead a start to the display of whoever runs the tests,
        // and a window shown by mistake would go unnoticed.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // xcb with no display cannot show a window: a start that tried would fail.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), offscreen ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        return env;
    }
    struct Run
    {
        // Stays -1 when the program did not finish in time or could not start; run() sets -2 after
        // a crash. The tests expect 0 or 2, so neither can pass for a proper exit.
        int exitCode = -1;
        QByteArray out, err;
    };
    Run run(const TestFolders &folders, const QStringList &args, const QString &cwd)
    {
        QProcess p;
        p.setProcessEnvironment(programEnvironment(folders, false));
        p.setWorkingDirectory(cwd);
        p.start(QStringLiteral(QUILLET_EXE), args);
        Run r;
        // Also false when the program could not be started, so a missing executable shows as -1
        // with no output. After a kill the second wait lets the process end before its QProcess is
        // destroyed.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash gets a value
        // of its own.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // The caret's line and column in `tab`, both from 1.
    static QString caret(TEditorTab *tab)
    {
        qsizetype line = 0, column = 0;
        tab->caretLineColumn(&line, &column);
        return QStringLiteral("%1:%2").arg(line + 1).arg(column + 1);
    }
    // A later start's message, as the channel brings it, taken by the window.
    QLocalSocket socket;
    // Writes one frame, waits for a reply, then calls IPCTimerTick() by hand so that a test can
    // check the tabs as soon as this returns. The wait runs events, which lets the window in this
    // process work meanwhile. It needs f.w to be set.
    void send(qint32 kind, const QByteArray &payload)
    {
        // Several messages of one test go over the same connection.
        if (socket.state() != QLocalSocket::ConnectedState) {
            socket.connectToServer(platform::channelEndpoint(app::kChannelId));
            QVERIFY(socket.waitForConnected(5000));
        }
        // Replies are not read off the socket, so they pile up there. Comparing with the count
        // before the write, not with 0, keeps the reply to an earlier message from being taken for
        // this one's.
        const qint64 before = socket.bytesAvailable();
        socket.write(platform::encodeFrame(kind, payload));
        socket.flush();
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesAvailable() > before; }, 10000));
        f.w->IPCTimerTick();
    }
    // The text ends with a line break, so an editor shows one more, empty line: lines(3) has its
    // last caret position at 4:1.
    static QByteArray lines(int count)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        return text;
    }

private slots:
    // Qt Test calls this after each test function and data row, also after a failure. Aborting the
    // socket drops its unread replies and makes the next send() connect anew, to the window of its
    // own test.
    void cleanup()
    {
        socket.abort();
        f.w.reset();
    }

    // `existing` holds the names the existence check reports as there. A refused line expects no
    // files, even when good names came before the bad argument.
    void readsTheArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");
        const int open = int(CommandLine::Action::Open), help = int(CommandLine::Action::Help),
                  version = int(CommandLine::Action::Version), refuse = int(CommandLine::Action::Refuse);
        QTest::newRow("names") << QStringList{"a.txt", "b"} << QStringList{} << open
                               << QStringList{"a.txt@0:0", "b@0:0"} << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << open << QStringList{} << "";
        QTest::newRow("help") << QStringList{"--help"} << QStringList{} << help << QStringList{} << "";
        QTest::newRow("help after a name") << QStringList{"a", "--help"} << QStringList{} << help << QStringList{} << "";
        QTest::newRow("version") << QStringList{"--version"} << QStringList{} << version << QStringList{} << "";
        QTest::newRow("+N name") << QStringList{"+5", "a.txt"} << QStringList{} << open << QStringList{"a.txt@5:1"}
                                 << "";
        QTest::newRow("+N only for the next name")
            << QStringList{"+5", "a", "b"} << QStringList{} << open << QStringList{"a@5:1", "b@0:0"} << "";
        QTest::newRow("+N takes its name as written")
            << QStringList{"+2", "a:7"} << QStringList{} << open << QStringList{"a:7@2:1"} << "";
        // Lines count from 1 and 0 means no place was asked for, so +0 is raised to 1 rather than
        // passed on.
        QTest::newRow("+0 is line 1") << QStringList{"+0", "a"} << QStringList{} << open << QStringList{"a@1:1"} << "";
        QTest::newRow("+N without a name") << QStringList{"a", "+5"} << QStringList{} << refuse << QStringList{}
                                           << "quillet: +5 needs a file name after it (see quillet --help)";
        // A plus sign without a number after it starts an ordinary name.
        QTest::newRow("a plus name") << QStringList{"+x", "+"} << QStringList{} << open
                                     << QStringList{"+x@0:0", "+@0:0"} << "";
        QTest::newRow("name:N") << QStringList{"a.txt:12"} << QStringList{} << open << QStringList{"a.txt@12:1"}
                                << "";
        QTest::newRow("name:N:C") << QStringList{"/d/a.txt:12:4"} << QStringList{} << open
                                  << QStringList{"/d/a.txt@12:4"} << "";
        QTest::newRow("a name that exists whole")
            << QStringList{"a:12"} << QStringList{"a:12"} << open << QStringList{"a:12@0:0"} << "";
        // Only the number at the end is cut off. "y" is no number, so 3 is the line and not a
        // column.
        QTest::newRow("name:N of a name with colons")
            << QStringList{"x:y:3"} << QStringList{} << open << QStringList{"x:y@3:1"} << "";
        // A suffix counts only with digits after the colon and a name before it.
        QTest::newRow("not a number") << QStringList{"a:b", "a:", ":5"} << QStringList{} << open
                                      << QStringList{"a:b@0:0", "a:@0:0", ":5@0:0"} << "";
        // A number too large for a 32-bit int is held at its maximum, 2147483647; the window later
        // clamps it to the last line.
        QTest::newRow("huge line") << QStringList{"a:99999999999999999999"} << QStringList{} << open
                                   << QStringList{"a@2147483647:1"} << "";
        QTest::newRow("unknown long option") << QStringList{"a", "--bogus", "b"} << QStringList{} << refuse
                                             << QStringList{} << "quillet: unknown option \"--bogus\" (see quillet --help)";
        QTest::newRow("unknown short option") << QStringList{"-n", "5", "a"} << QStringList{} << refuse
                                              << QStringList{} << "quillet: unknown option \"-n\" (see quillet --help)";
        QTest::newRow("a dash alone is a name") << QStringList{"-"} << QStringList{} << open << QStringList{"-@0:0"}
                                                << "";
        // The first -- is dropped and what follows is taken as names, the second -- included.
        QTest::newRow("-- ends the options")
            << QStringList{"--", "--help", "-x", "+3", "--"} << QStringList{} << open
            << QStringList{"--help@0:0", "-x@0:0", "+3@0:0", "--@0:0"} << "";
        // The pending +3 outlasts the -- and goes to the name after it.
        QTest::newRow("+N before --") << QStringList{"+3", "--", "-x"} << QStringList{} << open
                                      << QStringList{"-x@3:1"} << "";
        QTest::newRow("./--help is a name") << QStringList{"./--help"} << QStringList{} << open
                                            << QStringList{"./--help@0:0"} << "";
    }
    void readsTheArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, existing);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        // The row decides which names exist, so no files have to be made.
        const CommandLine line = app::readCommandLine(args, [&](const QString &name) { return existing.contains(name); });
        QCOMPARE(int(line.action), action);
        QCOMPARE(shown(line.files), files);
        QCOMPARE(line.error, error);
        // The message must be a single line without its line break; the program adds that when
        // printing, as the rows of answersWithoutADisplay_data() expect.
        QVERIFY(!line.error.contains(u'\n'));
    }

    void placedPayloadRoundTrip()
    {
        // Covers a relative name, a path to be cleaned, a name that is not ASCII and has a colon,
        // and a name with a line break, which the line-based payload cannot carry.
        const QList<FileAt> given{{"a.txt", 3, 2}, {"/x/../b c.txt", 0, 0}, {"\u00E9:1", 7, 1}, {"bad\nname", 1, 1}};
        const QByteArray payload = app::buildPlacedPayload(given, QStringLiteral("/docs"));
        // Relative names are put under /docs, "/x/../b c.txt" becomes "/b c.txt", and "bad\nname"
        // is left out while the others still go.
        QCOMPARE(payload, QByteArray("3:2:/docs/a.txt\r\n0:0:/b c.txt\r\n7:1:/docs/\xC3\xA9:1\r\n"));
        const auto got = session::placedPayloadFiles(payload);
        QVERIFY(got.has_value());
        QCOMPARE(shown(*got), (QStringList{"/docs/a.txt@3:2", "/b c.txt@0:0", "/docs/\u00E9:1@7:1"}));
    }

    // A payload is refused as a whole: in "one line bad" the good first line is not returned
    // either.
    void refusedPlacedPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("no place") << QByteArray("/a.txt\r\n");
        QTest::newRow("no column") << QByteArray("3:/a.txt\r\n");
        QTest::newRow("one line bad") << QByteArray("1:1:/a\r\nx:1:/b\r\n");
        QTest::newRow("no name") << QByteArray("1:1:\r\n");
        // The byte E9 starts a longer UTF-8 sequence, which the line break after it cuts off.
        QTest::newRow("not utf-8") << QByteArray("1:1:/\xE9\r\n");
    }
    void refusedPlacedPayloads()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!session::placedPayloadFiles(payload).has_value());
    }

    // The first start opens its files with the caret at their places, each
    // clamped to what the file has.
    void filesOpenAtTheirPlaces()
    {
        f.folders = std::make_unique<TestFolders>();
        writeFile(f.file("ten.txt"), lines(10));
        // Its second line has four characters, so the column 99 asked for below becomes 5, just
        // after the last one.
        writeFile(f.file("two.txt"), "ab\ncdef");
        writeFile(f.file("end.txt"), lines(3));
        writeFile(f.file("plain.txt"), lines(5));
        // The window takes ownership of the prompts, so the plain pointer is taken before the move
        // and must not be used once the window is gone.
        auto owned = std::make_unique<FakePrompts>();
        f.prompts = owned.get();
        f.w = std::make_unique<TfrmMain>(QList<FileAt>{{f.file("ten.txt"), 7, 3},
                                                       {f.file("two.txt"), 2, 99},
                                                       {f.file("end.txt"), 1000, 1},
                                                       {f.file("plain.txt"), 0, 0}},
                                         std::move(owned));
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QCOMPARE(f.names(), (QStringList{"ten.txt", "two.txt", "end.txt", "plain.txt"}));
        QCOMPARE(caret(f.tabNamed("ten.txt")), QStringLiteral("7:3"));
        QCOMPARE(caret(f.tabNamed("two.txt")), QStringLiteral("2:5"));  // the line's end
        QCOMPARE(caret(f.tabNamed("end.txt")), QStringLiteral("4:1"));  // the last line, empty after the break
        QCOMPARE(caret(f.tabNamed("plain.txt")), QStringLiteral("1:1"));
        QVERIFY(f.prompts->calls.isEmpty());
    }

    // A line far down is scrolled into view when the window shows, and in a
    // window shown already.
    void aPlaceFarDownIsShown()
    {
        f.folders = std::make_unique<TestFolders>();
        writeFile(f.file("long.txt"), lines(2000));
        writeFile(f.file("later.txt"), lines(2000));
        f.w = std::make_unique<TfrmMain>(QList<FileAt>{{f.file("long.txt"), 1500, 1}}, std::make_unique<FakePrompts>());
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        // Polled, since the scrolling may come after the window is first exposed.
        QTRY_VERIFY(f.memo()->viewport()->rect().contains(f.memo()->cursorRect().center()));
        QVERIFY(f.memo()->verticalScrollBar()->value() > 1000);
        // The same check for a tab opened while the window is already on screen.
        send(app::kPlacedFilesMessage, "1800:1:" + f.file("later.txt").toUtf8() + "\r\n");
        QCOMPARE(f.tab()->baseName(), QStringLiteral("later.txt"));
        QTRY_VERIFY(f.memo()->viewport()->rect().contains(f.memo()->cursorRect().center()));
        QVERIFY(f.memo()->verticalScrollBar()->value() > 1000);
    }

    // A later start's files with places: new ones open there, one already
    // open gets its caret moved; a message of today's form still opens its
    // files, and one of a kind not known only raises the window.
    void handedOverFilesOpenAtTheirPlaces()
    {
        f.start();
        writeFile(f.file("a.txt"), lines(10));
        writeFile(f.file("b.txt"), lines(10));
        send(app::kPlacedFilesMessage, "4:2:" + f.file("a.txt").toUtf8() + "\r\n");
        QCOMPARE(f.names(), QStringList{"a.txt"});
        QCOMPARE(caret(f.tab()), QStringLiteral("4:2"));
        // This kind of message carries bare paths without places, so the caret stays at the start.
        send(app::kStringMessage, f.file("b.txt").toUtf8() + "\r\n");
        QCOMPARE(f.names(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(caret(f.tab()), QStringLiteral("1:1"));
        // a.txt is open with its caret at 4:2 and moves to 9:1 without a second tab; 0:0 asks for
        // no place in b.txt. The last file named ends up in front.
        send(app::kPlacedFilesMessage, "9:1:" + f.file("a.txt").toUtf8() + "\r\n0:0:" + f.file("b.txt").toUtf8() + "\r\n");
        QCOMPARE(f.names(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(caret(f.tabNamed("a.txt")), QStringLiteral("9:1"));
        QCOMPARE(f.tab(), f.tabNamed("b.txt"));
        // c.txt is not written to disk; the tab names and the prompts together show that the
        // window did not try to open it.
        send(77, f.file("c.txt").toUtf8() + "\r\n");
        QCOMPARE(f.names(), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(f.prompts->calls.isEmpty()); // nothing was asked about c.txt
    }

    // Help, the version and a refused option: no display, no window, no
    // store, nothing asked; with a window running too, nothing handed over.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<bool>("running");
        // Answers go to standard output with exit code 0, refusals to standard error with 2, and a
        // running window must make no difference to either.
        for (const bool running : {false, true}) {
            const char *suffix = running ? " (a window running)" : "";
            QTest::addRow("help%s", suffix) << QStringList{"--help"} << 0 << app::helpText().toUtf8() << QByteArray()
                                            << running;
            QTest::addRow("version%s", suffix) << QStringList{"--version"} << 0 << QByteArray("Quillet 1.0\n")
                                               << QByteArray() << running;
            // The good name comes before the bad option, so handing names over before all
            // arguments were read would add a tab to the running window.
            QTest::addRow("unknown option%s", suffix)
                << QStringList{"x.txt", "--bogus"} << 2 << QByteArray()
                << QByteArray("quillet: unknown option \"--bogus\" (see quillet --help)\n") << running;
            QTest::addRow("+N at the end%s", suffix)
                << QStringList{"x.txt", "+3"} << 2 << QByteArray()
                << QByteArray("quillet: +3 needs a file name after it (see quillet --help)\n") << running;
        }
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(bool, running);
        // New folders for each row, so that a session folder found afterwards can only come from
        // this row's program.
        const TestFolders folders;
        QProcess window;
        if (running) {
            writeFile(folders.path("first.txt"), "first\n");
            window.setProcessEnvironment(programEnvironment(folders, true));
            // The window's own output goes to the test's output, where it helps to explain a
            // failure.
            window.setProcessChannelMode(QProcess::ForwardedChannels);
            window.start(QStringLiteral(QUILLET_EXE), {folders.path("first.txt")});
            QVERIFY(window.waitForStarted());
            // Listening once its store holds the session it opened with.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folders.sessionDir() + "session.ini"), 30000);
        }
        const Run r = run(folders, args, folders.path());
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, err);
        if (!running) {
            QVERIFY(!QFileInfo::exists(folders.sessionDir())); // the store was not touched
            return;
        }
        ::kill(window.processId(), SIGTERM);
        QVERIFY(window.waitForFinished(30000));
        const QByteArray ini = readAll(folders.sessionDir() + "session.ini");
        // The one file is first.txt; x.txt handed over would make it 2. The line break in the
        // pattern keeps 1 from matching 10 or more.
        QVERIFY2(ini.contains("Count=1\r\n"), ini.constData()); // nothing came from the later start
    }

    // The real program opens names that look like options the ways meant for
    // it, on its own and through the hand-off from a later start without a
    // display; the places come along.
    void namesLikeOptionsAndPlacesReachTheWindow()
    {
        const TestFolders folders;
        for (const char *name : {"--help", "-x", "a.txt", "b.txt", "c:2"})
            writeFile(folders.path(QString::fromLatin1(name)), lines(10));
        QProcess window;
        window.setProcessEnvironment(programEnvironment(folders, true));
        window.setWorkingDirectory(folders.path());
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        // The names are relative to the working directory set above, and "./" keeps the first from
        // being read as the help option.
        window.start(QStringLiteral(QUILLET_EXE), {"./--help", "+3", "a.txt"});
        QVERIFY(window.waitForStarted());
        // A later start before the window listens would be a window of its own.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folders.sessionDir() + "session.ini"), 30000);
        const Run later = run(folders, {"--", "-x", "b.txt:5:2", "c:2"}, folders.path());
        QCOMPARE(later.exitCode, 0);
        QCOMPARE(later.err, QByteArray());
        // Gives the stored paths in file order. "FilePath=" is 9 characters long, and trimmed()
        // removes the carriage return that splitting at the line feed leaves behind.
        auto stored = [&] {
            QStringList paths;
            for (const QByteArray &line : readAll(folders.sessionDir() + "session.ini").split('\n'))
                if (line.startsWith("FilePath="))
                    paths.append(QString::fromUtf8(line.mid(9).trimmed()));
            return paths;
        };
        const QStringList expected{folders.path("--help"), folders.path("a.txt"), folders.path("-x"),
                                   folders.path("b.txt"), folders.path("c:2")};
        // The store follows the tabs a moment after the hand-off.
        (void)QTest::qWaitFor([&] { return stored() == expected; }, 30000);
        ::kill(window.processId(), SIGTERM);
        QVERIFY(window.waitForFinished(30000));
        QCOMPARE(window.exitCode(), 0);
        // The result of the wait above is dropped, so a list that never matched fails here, where
        // both lists are printed. It also shows that closing the window kept the list.
        QCOMPARE(stored(), expected);
    }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
