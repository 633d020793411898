// The real executable under Xvfb, used as a person would: real keystrokes
// (xdotool), a second start handing over files, and real restarts. Every wait
// is for a condition, with generous time.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

static const int kPatience = 60000;

class TestEndToEnd : public QObject
{
    Q_OBJECT
    QProcess xvfb;
    QString display;
    std::unique_ptr<QTemporaryDir> home;
    QProcess *editor = nullptr;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), home->path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }
    QString sessionFile(const QString &name) const { return home->filePath(QStringLiteral("data/Quillet/")) + name; }

    static bool waitFor(const std::function<bool()> &condition, int ms = kPatience)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    QString xdotool(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(kPatience);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QStringList windowIds() const
    {
        return xdotool({"search", "--onlyvisible", "--name", "Quillet"}).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList titles() const
    {
        QStringList list;
        for (const QString &id : windowIds())
            list.append(xdotool({"getwindowname", id}));
        return list;
    }
    bool waitForTitle(const QString &title) const
    {
        if (waitFor([&] { return titles().contains(title); }))
            return true;
        qWarning("no window titled \"%s\"; windows: [%s]; editor %s, exit code %d", qPrintable(title),
                 qPrintable(titles().join(QStringLiteral(", "))),
                 editor && editor->state() == QProcess::Running ? "running" : "not running",
                 editor ? editor->exitCode() : -1);
        return false;
    }
    void focusEditor()
    {
        const QStringList ids = windowIds();
        QVERIFY(!ids.isEmpty());
        xdotool({"windowfocus", "--sync", ids.first()});
    }
    void type(const QString &text) { xdotool({"type", "--delay", "30", text}); }
    void key(const QString &keys) { xdotool({"key", "--delay", "80", keys}); }

    void startEditor(const QStringList &args = {}, const QString &cwd = QString())
    {
        editor = new QProcess(this);
        editor->setProcessEnvironment(environment());
        if (!cwd.isEmpty())
            editor->setWorkingDirectory(cwd);
        editor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor->start(QStringLiteral(QUILLET_EXE), args);
        QVERIFY(editor->waitForStarted());
    }
    // A fresh editor with one untitled tab, typed into until it shows as unsaved.
    void startAndType(const QString &text)
    {
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        focusEditor();
        type(text);
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
    }
    // File > Exit from the keyboard; the editor must end by itself, asking nothing.
    void exitByMenu()
    {
        focusEditor();
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("x"));
        QVERIFY2(editor->waitForFinished(kPatience), "the editor did not exit");
        QCOMPARE(editor->exitCode(), 0);
        delete editor;
        editor = nullptr;
    }
    int laterStart(const QStringList &args, const QString &cwd, qint64 *ms = nullptr)
    {
        QProcess second;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY")); // a hand-off needs no display
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(cwd);
        QElapsedTimer t;
        t.start();
        second.start(QStringLiteral(QUILLET_EXE), args);
        if (!second.waitForFinished(kPatience))
            return -1;
        if (ms)
            *ms = t.elapsed();
        return second.exitCode();
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is needed; ./test.sh installs it").arg(QLatin1String(tool))));
        // Without -noreset the server resets when its last client leaves, and
        // an editor started in that moment cannot connect.
        xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        QVERIFY(xvfb.waitForStarted());
        QVERIFY(waitFor([&] { return xvfb.canReadLine(); }));
        display = u':' + QString::fromLatin1(xvfb.readLine()).trimmed();
    }
    void cleanupTestCase()
    {
        xvfb.terminate();
        xvfb.waitForFinished();
    }
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QDir(home->path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home->filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void cleanup()
    {
        if (editor) {
            editor->kill();
            editor->waitForFinished();
            delete editor;
            editor = nullptr;
        }
    }

    void typingMarksTheTabDirty()
    {
        startAndType(QStringLiteral("hello"));
        if (QTest::currentTestFailed())
            return;
    }

    void aSecondStartHandsItsFilesOver()
    {
        const QString docs = home->filePath(QStringLiteral("docs"));
        QDir().mkpath(docs);
        for (const QString &name : {QStringLiteral("first.txt"), QStringLiteral("\u00FCber.txt")}) {
            QFile f(docs + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("content\r\n");
        }
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        qint64 ms = 0;
        QCOMPARE(laterStart({QStringLiteral("first.txt"), QStringLiteral("\u00FCber.txt")}, docs, &ms), 0);
        qInfo("hand-off took %lld ms", ms);
        QVERIFY(waitForTitle(QStringLiteral("\u00FCber.txt - Quillet")));
        QCOMPARE(windowIds().size(), 1); // no second window

        QCOMPARE(laterStart({}, docs), 0); // an empty hand-off only raises
        QCOMPARE(windowIds().size(), 1);
        QVERIFY(waitForTitle(QStringLiteral("\u00FCber.txt - Quillet")));

        exitByMenu();
        const QByteArray ini = read(sessionFile(QStringLiteral("session.ini")));
        // The pristine tab took the first file; the second came after it.
        QVERIFY(ini.contains("[Tab0]\r\nFilePath=" + (docs + QStringLiteral("/first.txt")).toUtf8()));
        QVERIFY(ini.contains("[Tab1]\r\nFilePath=" + (docs + QStringLiteral("/\u00FCber.txt")).toUtf8()));
        QVERIFY(ini.contains("Count=2\r\n"));
    }

    void tabsSurviveARestart()
    {
        startAndType(QStringLiteral("first tab"));
        if (QTest::currentTestFailed())
            return;
        key(QStringLiteral("ctrl+n"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 2 - Quillet")));
        type(QStringLiteral("second tab"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 2 * - Quillet")));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("first tab"));
        QCOMPARE(read(sessionFile(QStringLiteral("tab1.txt"))), QByteArray("second tab"));

        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 2 * - Quillet"))); // same active tab, still unsaved
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("!"));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("first tab"));
        QCOMPARE(read(sessionFile(QStringLiteral("tab1.txt"))), QByteArray("second tab!"));
    }

    void terminationKeepsTheText()
    {
        startAndType(QStringLiteral("before the signal"));
        if (QTest::currentTestFailed())
            return;
        editor->terminate(); // SIGTERM
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("before the signal"));
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
    }

    // A pause in typing is enough for the text to reach the store: a kill -9
    // right after it loses nothing.
    void killedAfterAPauseKeepsTheText()
    {
        startAndType(QStringLiteral("typed, then killed"));
        if (QTest::currentTestFailed())
            return;
        // Well before the minute's timer: the pause itself must trigger the save.
        QVERIFY(waitFor([&] { return read(sessionFile(QStringLiteral("tab0.txt"))) == "typed, then killed"; }, 30000));
        editor->kill(); // SIGKILL: nothing more is written
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("!"));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("typed, then killed!"));
    }

    // A file where the store's folder belongs: Exit asks before the text is
    // lost; Cancel keeps the editor; once the store can be written, Exit
    // saves without a question.
    void exitAsksWhenTheStoreCannotBeWritten()
    {
        QDir().mkpath(home->filePath(QStringLiteral("data")));
        const QString blocker = home->filePath(QStringLiteral("data/Quillet"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        startAndType(QStringLiteral("nowhere to keep"));
        if (QTest::currentTestFailed())
            return;
        focusEditor();
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("x"));
        QVERIFY(waitForTitle(QStringLiteral("Quillet"))); // the question
        for (const QString &id : windowIds())
            if (xdotool({"getwindowname", id}) == QStringLiteral("Quillet"))
                xdotool({"windowfocus", "--sync", id});
        key(QStringLiteral("Escape"));
        QVERIFY(waitFor([&] { return !titles().contains(QStringLiteral("Quillet")); }));
        QCOMPARE(editor->state(), QProcess::Running);
        QVERIFY(titles().contains(QStringLiteral("Untitled 1 * - Quillet")));
        QVERIFY(QFile::remove(blocker));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("nowhere to keep"));
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
