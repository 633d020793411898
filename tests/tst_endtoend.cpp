// The real executable under Xvfb, used as a person would: real keystrokes
// (xdotool), a second start handing over files, and real restarts. Every wait
// is for a condition, with generous time.
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <functional>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

static const int kPatience = 60000;

class TestEndToEnd : public QObject
{
    Q_OBJECT
    QProcess xvfb;
    QString display;
    std::unique_ptr<QTemporaryDir> home;
    QProcess *editor = nullptr;
    QList<QProcess *> others; // more processes of the program, ended by cleanup()

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), home->path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), home->filePath(QStringLiteral("state")));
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
    QStringList windowsNamed(const QString &name) const
    {
        return xdotool({"search", "--onlyvisible", "--name", u'^' + name + u'$'}).split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits for a box captioned `caption` and answers it with Enter.
    bool dismissBox(const QString &caption)
    {
        if (!waitFor([&] { return !windowsNamed(caption).isEmpty(); }))
            return false;
        xdotool({"windowfocus", "--sync", windowsNamed(caption).first()});
        key(QStringLiteral("Return"));
        return waitFor([&] { return windowsNamed(caption).isEmpty(); });
    }
    bool dismissErrorBox() { return dismissBox(QStringLiteral("Error")); }
    // The box the window shows as it opens.
    bool dismissStartNotice() { return dismissBox(QStringLiteral("Quillet")); }
    // Starts the editor with a file where the store's folder belongs, past
    // the box that says so, the editor focused. Returns that file; empty when
    // the start went otherwise.
    QString startWithoutAStore()
    {
        QDir().mkpath(home->filePath(QStringLiteral("data")));
        const QString blocker = home->filePath(QStringLiteral("data/Quillet"));
        QFile file(blocker);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.close();
        startEditor();
        if (!dismissStartNotice() || !waitForTitle(QStringLiteral("Untitled 1 - Quillet")))
            return QString();
        focusEditor();
        return blocker;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Documents named `names` with some text, in home/docs.
    QStringList makeDocs(const QStringList &names) const
    {
        const QString docs = home->filePath(QStringLiteral("docs"));
        QDir().mkpath(docs);
        QStringList paths;
        for (const QString &name : names) {
            QFile f(docs + u'/' + name);
            if (f.open(QIODevice::WriteOnly))
                f.write(name.toUtf8() + "\r\n");
            paths.append(f.fileName());
        }
        return paths;
    }
    QProcess *startProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        auto *p = new QProcess(this);
        p->setProcessEnvironment(env);
        p->start(program, args);
        others.append(p);
        return p;
    }
    // Makes a process started by startProcess() the editor the test drives.
    void becomeEditor(QProcess *p)
    {
        others.removeOne(p);
        editor = p;
    }
    // The paths of the files the session store holds, in tab order.
    QStringList storedFiles() const
    {
        QStringList files;
        for (const QByteArray &line : read(sessionFile(QStringLiteral("session.ini"))).split('\n'))
            if (line.startsWith("FilePath=") && line.trimmed().size() > 9)
                files.append(QString::fromUtf8(line.mid(9).trimmed()));
        return files;
    }
    // The files of the tabs the store holds, in tab order: Count sections.
    QStringList storedTabs() const
    {
        const QByteArray ini = read(sessionFile(QStringLiteral("session.ini")));
        const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("\\nCount=(\\d+)\\r\\n")).match(QString::fromUtf8(ini));
        QStringList files;
        for (int n = 0; n < count.captured(1).toInt(); ++n) {
            const QByteArray head = "[Tab" + QByteArray::number(n) + "]\r\nFilePath=";
            const qsizetype at = ini.indexOf(head);
            if (at < 0)
                break;
            const qsizetype from = at + head.size();
            files.append(QString::fromUtf8(ini.mid(from, ini.indexOf("\r\n", from) - from)));
        }
        return files;
    }
    static mode_t modeOf(const QString &path)
    {
        struct stat st{};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // A copy of the program that every user can run, in a folder of its own.
    std::unique_ptr<QTemporaryDir> sharedProgram()
    {
        auto dir = std::make_unique<QTemporaryDir>();
        ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
        if (!QFile::copy(QStringLiteral(QUILLET_EXE), dir->filePath(QStringLiteral("quillet"))))
            return nullptr;
        ::chmod(QFile::encodeName(dir->filePath(QStringLiteral("quillet"))).constData(), 0755);
        return dir;
    }

    // A large file in home/docs: short CR LF lines around one long line.
    QString makeLargeFile(const QString &name, int shortLines, QByteArray *bytes) const
    {
        const QString docs = home->filePath(QStringLiteral("docs"));
        QDir().mkpath(docs);
        QByteArray longLine;
        for (int i = 0; longLine.size() < 2 * 1024 * 1024; ++i)
            longLine += "abcdefghijklmnopqrstuvwxyz0123456789-"[i % 37];
        bytes->clear();
        for (int i = 0; i < shortLines; ++i)
            *bytes += "line " + QByteArray::number(i) + "\r\n";
        *bytes += longLine + "\r\n";
        for (int i = 0; i < shortLines; ++i)
            *bytes += "after " + QByteArray::number(i) + "\r\n";
        const QString path = docs + u'/' + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(*bytes);
        return path;
    }
    // Ctrl+S until the file holds `expected`: a tab still filling saves nothing.
    bool saveUntil(const QString &path, const QByteArray &expected)
    {
        for (int tries = 0; tries < 12; ++tries) {
            key(QStringLiteral("ctrl+s"));
            if (waitFor([&] { return read(path) == expected; }, 10000))
                return true;
        }
        return false;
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
        for (QProcess *p : std::exchange(others, {})) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }

    void typingMarksTheTabDirty()
    {
        startAndType(QStringLiteral("hello"));
        if (QTest::currentTestFailed())
            return;
    }

    // A shell script edited and saved keeps its LF line breaks: it still
    // runs, by sh and by its own first line.
    void anEditedShellScriptStillRuns()
    {
        const QString script = home->filePath(QStringLiteral("script.sh"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho one\n");
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        startEditor({script});
        QVERIFY(waitForTitle(QStringLiteral("script.sh - Quillet")));
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("echo two"));
        key(QStringLiteral("Return"));
        QVERIFY(waitForTitle(QStringLiteral("script.sh * - Quillet")));
        key(QStringLiteral("ctrl+s"));
        QVERIFY(waitForTitle(QStringLiteral("script.sh - Quillet")));
        QCOMPARE(read(script), QByteArray("#!/bin/sh\necho one\necho two\n"));
        for (const QStringList &command : {QStringList{QStringLiteral("sh"), script}, QStringList{script}}) {
            QProcess run;
            run.start(command.first(), command.mid(1));
            QVERIFY(run.waitForFinished(kPatience));
            QCOMPARE(run.exitCode(), 0);
            QCOMPARE(run.readAllStandardOutput(), QByteArray("one\ntwo\n"));
        }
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

    // SIGTERM while a box is open, at the start or later: the store is
    // saved and the program ends; the box's question stays unanswered, so
    // the file it asks about is not created.
    void terminationEndsAnOpenBox_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("a box of the start") << true;
        QTest::newRow("a box of a hand-off") << false;
    }
    void terminationEndsAnOpenBox()
    {
        QFETCH(bool, atStart);
        const QString missing = home->filePath(QStringLiteral("missing.txt"));
        if (atStart) {
            startEditor({missing});
        } else {
            startAndType(QStringLiteral("typed before the box"));
            if (QTest::currentTestFailed())
                return;
            QProcess later;
            QProcessEnvironment env = environment();
            env.remove(QStringLiteral("DISPLAY"));
            later.setProcessEnvironment(env);
            later.start(QStringLiteral(QUILLET_EXE), {missing});
            QVERIFY(later.waitForFinished(kPatience));
        }
        QVERIFY(waitFor([&] { return !windowsNamed(QStringLiteral("Quillet")).isEmpty(); }));
        editor->terminate(); // SIGTERM
        QVERIFY2(editor->waitForFinished(kPatience), "the editor did not end");
        delete editor;
        editor = nullptr;
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(QFileInfo::exists(sessionFile(QStringLiteral("session.ini"))));
        if (!atStart)
            QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("typed before the box"));
    }

    // Eight starts at the same instant, as a file manager makes them, each
    // naming a file: one window holds all eight, whether an instance ran
    // already or not, and a later start still hands over.
    void simultaneousStartsMakeOneInstance_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("no instance yet") << false;
        QTest::newRow("an instance running") << true;
    }
    void simultaneousStartsMakeOneInstance()
    {
        QFETCH(bool, running);
        QStringList names;
        for (int i = 1; i <= 8; ++i)
            names.append(QStringLiteral("file%1.txt").arg(i));
        const QStringList files = makeDocs(names + QStringList{QStringLiteral("later.txt")});
        if (running) {
            startEditor();
            QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        }
        // All eight wait on a FIFO, each for one line; writing eight lines at
        // once lets them go together.
        const QByteArray gate = QFile::encodeName(home->filePath(QStringLiteral("gate")));
        QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
        const int gateFd = ::open(gate.constData(), O_RDWR); // never blocks, unlike a write-only open
        QVERIFY(gateFd >= 0);
        QList<QProcess *> starts;
        for (int i = 0; i < 8; ++i)
            starts.append(startProcess(QStringLiteral("sh"),
                                       {"-c", "read go < \"$1\"; exec \"$2\" \"$3\"", "sh", QString::fromLocal8Bit(gate),
                                        QUILLET_EXE, files[i]},
                                       environment()));
        for (QProcess *p : starts)
            QVERIFY(p->waitForStarted());
        QCOMPARE(::write(gateFd, "\n\n\n\n\n\n\n\n", 8), ssize_t(8));
        // Every start but the one that became the instance hands over and ends.
        const int handing = running ? 8 : 7;
        QVERIFY(waitFor([&] {
            return std::count_if(starts.begin(), starts.end(),
                                 [](QProcess *p) { return p->state() == QProcess::NotRunning; }) >= handing;
        }));
        QProcess *instance = nullptr;
        for (QProcess *p : starts) {
            if (p->state() != QProcess::NotRunning) {
                QVERIFY2(!instance, "two starts became instances");
                instance = p;
            } else {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        ::close(gateFd);
        QCOMPARE(bool(instance), !running);
        if (instance)
            becomeEditor(instance);
        qint64 ms = 0;
        QCOMPARE(laterStart({files[8]}, home->path(), &ms), 0);
        qInfo("the later start took %lld ms", ms);
        // Hand-offs are opened in arrival order, so all eight came before it.
        QVERIFY(waitForTitle(QStringLiteral("later.txt - Quillet")));
        QCOMPARE(windowIds().size(), 1);
        exitByMenu();
        QStringList stored = storedFiles();
        QCOMPARE(stored.size(), 9);
        QCOMPARE(stored.last(), files[8]);
        stored.sort();
        QCOMPARE(stored, files);
    }

    // Without a runtime folder the program makes a private one of its own
    // under the temporary folder and works as usual there.
    void withoutRuntimeFolderAFolderOfItsOwn()
    {
        const QStringList files = makeDocs({QStringLiteral("a.txt")});
        const QString temp = home->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        becomeEditor(startProcess(QStringLiteral(QUILLET_EXE), {}, env));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        const QString own = temp + QStringLiteral("/quillet-") + QString::number(::getuid());
        QCOMPARE(modeOf(own), mode_t(0700));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess later;
        later.setProcessEnvironment(env);
        later.start(QStringLiteral(QUILLET_EXE), files);
        QVERIFY(later.waitForFinished(kPatience));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        QCOMPARE(windowIds().size(), 1);
    }

    // A fallback folder that is not the user's own and private: the start
    // says so, opens its own window and leaves the folder as it found it.
    void anUntrustedFolderMeansAWindowOfItsOwn_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("open to all (0777)") << false;
        QTest::newRow("of another user") << true;
    }
    void anUntrustedFolderMeansAWindowOfItsOwn()
    {
        QFETCH(bool, foreign);
        if (foreign && ::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QStringList files = makeDocs({QStringLiteral("a.txt")});
        const QString temp = home->filePath(QStringLiteral("tmp"));
        const QString own = temp + QStringLiteral("/quillet-") + QString::number(::getuid());
        QVERIFY(QDir().mkpath(own));
        ::chmod(QFile::encodeName(own).constData(), foreign ? 0700 : 0777);
        if (foreign)
            QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        becomeEditor(startProcess(QStringLiteral(QUILLET_EXE), files, env));
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        QVERIFY(waitFor([&] { return editor->readAllStandardError().contains(own.toUtf8()); }));
        QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden), QStringList());
        QCOMPARE(modeOf(own), mode_t(foreign ? 0700 : 0777));
    }

    // An instance of another user whose socket sits where this user's would
    // be gets nothing: the start says so and opens its own window.
    void anInstanceOfAnotherUserIsSentNothing()
    {
        if (::getuid() != 0)
            QSKIP("running the program as another user needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        const QStringList files = makeDocs({QStringLiteral("a.txt")});
        const auto shared = sharedProgram();
        QVERIFY(shared);
        const QString theirs = shared->filePath(QStringLiteral("home"));
        for (const QString &sub : {QString(), QStringLiteral("/run"), QStringLiteral("/data")}) {
            QVERIFY(QDir().mkpath(theirs + sub));
            QCOMPARE(::chown(QFile::encodeName(theirs + sub).constData(), 65534, 65534), 0);
            ::chmod(QFile::encodeName(theirs + sub).constData(), 0700);
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), theirs);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), theirs + QStringLiteral("/data"));
        QProcess *other = startProcess(QStringLiteral("setpriv"),
                                       {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        shared->filePath(QStringLiteral("quillet"))},
                                       env);
        const QString socket = theirs + QStringLiteral("/run/quillet");
        const auto shown = [&] { return titles().contains(QStringLiteral("Untitled 1 - Quillet")); };
        QVERIFY(waitFor([&] { return shown() || other->state() == QProcess::NotRunning; }));
        if (!shown() || !QFile::exists(socket))
            QSKIP(qPrintable(QStringLiteral("cannot run the program as uid 65534: ") + other->readAllStandardError()));
        QCOMPARE(::rename(QFile::encodeName(socket).constData(),
                          QFile::encodeName(home->filePath(QStringLiteral("run/quillet"))).constData()),
                 0);

        becomeEditor(startProcess(QStringLiteral(QUILLET_EXE), files, environment()));
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        QVERIFY(waitFor([&] { return editor->readAllStandardError().contains("another user"); }));
        QCOMPARE(windowIds().size(), 2);
        QVERIFY(titles().contains(QStringLiteral("Untitled 1 - Quillet"))); // theirs got nothing
    }

    // kill -9 leaves the socket file behind; the next start replaces it.
    void aKilledInstanceIsReplaced()
    {
        const QStringList files = makeDocs({QStringLiteral("a.txt")});
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        editor->kill();
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        QVERIFY(QFile::exists(home->filePath(QStringLiteral("run/quillet"))));
        startEditor(files);
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        QCOMPARE(laterStart({}, home->path()), 0);
    }

    // A named pipe on the command line and /dev/zero handed over by a later
    // start each bring the error box and nothing else: the editor neither
    // hangs nor grows, and keeps the unsaved text.
    void specialFilesGiveAnErrorAndNothingElse()
    {
        const QString pipe = home->filePath(QStringLiteral("pipe"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        startEditor({pipe});
        QVERIFY(dismissErrorBox());
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        focusEditor();
        type(QStringLiteral("still here"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));

        QElapsedTimer t;
        t.start();
        QCOMPARE(laterStart({QStringLiteral("/dev/zero")}, home->path()), 0);
        QVERIFY(dismissErrorBox());
        qInfo("error for /dev/zero after %lld ms", t.elapsed());
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("still here"));
    }

    // A sparse file of just under 2 GiB (it crashed Qt's layout) handed to
    // a window with unsaved text: the error box, and the window goes on
    // with its text.
    void aFileJustUnder2GiBGivesTheError()
    {
        const QString huge = home->filePath(QStringLiteral("huge.txt"));
        QFile sparse(huge);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize((qint64(2) << 30) - (qint64(1) << 20)));
        sparse.close();
        startAndType(QStringLiteral("still here"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(laterStart({huge}, home->path()), 0);
        QVERIFY(dismissErrorBox());
        QCOMPARE(editor->state(), QProcess::Running);
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        exitByMenu();
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("still here"));
    }

    // A running window that does not answer (stopped): a later start gives
    // up within seconds, says so and ends with 1. When the window goes on,
    // what that start sent is never opened, and nothing is asked.
    void aStoppedWindowIsGivenUpOn()
    {
        const QStringList files = makeDocs({QStringLiteral("late.txt"), QStringLiteral("next.txt")});
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        QCOMPARE(::kill(pid_t(editor->processId()), SIGSTOP), 0);
        QProcess later;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY"));
        later.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        later.start(QStringLiteral(QUILLET_EXE), {files[0], home->filePath(QStringLiteral("missing.txt"))});
        const bool ended = later.waitForFinished(kPatience);
        const qint64 ms = t.elapsed();
        ::kill(pid_t(editor->processId()), SIGCONT);
        QVERIFY(ended);
        qInfo("the later start ended after %lld ms", ms);
        QVERIFY2(ms < 6000, qPrintable(QString::number(ms)));
        QCOMPARE(later.exitCode(), 1);
        const QString said = QString::fromUtf8(later.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("the running window does not answer")), qPrintable(said));

        QCOMPARE(laterStart({files[1]}, home->path()), 0);
        QVERIFY(waitForTitle(QStringLiteral("next.txt - Quillet")));
        QVERIFY(windowsNamed(QStringLiteral("Quillet")).isEmpty()); // no question about missing.txt
        exitByMenu();
        QCOMPARE(storedFiles(), QStringList{files[1]});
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

    // A tab closed without saving, then kill -9 a few seconds later: the
    // closed tab must not come back. The 4 s are the fault's own timing.
    void aClosedTabStaysClosedAfterAKill()
    {
        startAndType(QStringLiteral("kept"));
        if (QTest::currentTestFailed())
            return;
        key(QStringLiteral("ctrl+n"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 2 - Quillet")));
        type(QStringLiteral("thrown away"));
        QVERIFY(waitFor([&] { return read(sessionFile(QStringLiteral("tab1.txt"))) == "thrown away"; }, 30000));
        key(QStringLiteral("ctrl+w"));
        QVERIFY(waitFor([&] { return !windowsNamed(QStringLiteral("Quillet")).isEmpty(); })); // save changes?
        xdotool({"windowfocus", "--sync", windowsNamed(QStringLiteral("Quillet")).first()});
        key(QStringLiteral("n"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        QTest::qWait(4000);
        editor->kill(); // SIGKILL: nothing more is written
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        exitByMenu();
        QVERIFY(read(sessionFile(QStringLiteral("session.ini"))).contains("Count=1\r\n"));
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), QByteArray("kept"));
    }

    // A file where the store's folder belongs: Exit asks before the text is
    // lost; Cancel keeps the editor; once the store can be written, Exit
    // saves without a question.
    void exitAsksWhenTheStoreCannotBeWritten()
    {
        const QString blocker = startWithoutAStore();
        QVERIFY(!blocker.isEmpty());
        type(QStringLiteral("nowhere to keep"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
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

    // SIGTERM while the store cannot be written: the unsaved text goes to a
    // rescue folder, and the next start says where.
    void terminationWithoutAStoreRescuesTheText()
    {
        const QString blocker = startWithoutAStore();
        QVERIFY(!blocker.isEmpty());
        type(QStringLiteral("rescue me"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        editor->terminate(); // SIGTERM
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        const QDir place(home->filePath(QStringLiteral("state/Quillet")));
        const QStringList made = place.entryList({QStringLiteral("rescue-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        QCOMPARE(read(place.filePath(made.first() + QStringLiteral("/1 - Untitled 1.txt"))), QByteArray("rescue me"));

        QVERIFY(QFile::remove(blocker));
        startEditor();
        QVERIFY(dismissStartNotice()); // where the text went
        exitByMenu();
    }

    // A second full instance on the same store (its channel is elsewhere, so
    // the two never meet): it says so, reads and writes nothing of the store,
    // and asks before unsaved text would go.
    void aSecondInstanceKeepsOffTheStore()
    {
        startEditor(makeDocs({QStringLiteral("a.txt")}));
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        focusEditor();
        type(QStringLiteral("first"));
        QVERIFY(waitForTitle(QStringLiteral("a.txt * - Quillet")));
        // The store is settled once the cache file has its plain name.
        QVERIFY(waitFor([&] {
            return read(sessionFile(QStringLiteral("session.ini"))).contains("Dirty=1")
                && read(sessionFile(QStringLiteral("tab0.txt"))).startsWith("first");
        }));
        const QByteArray ini = read(sessionFile(QStringLiteral("session.ini")));
        const QByteArray cache = read(sessionFile(QStringLiteral("tab0.txt")));

        const QString run = home->filePath(QStringLiteral("run2"));
        QVERIFY(QDir().mkpath(run));
        ::chmod(QFile::encodeName(run).constData(), 0700);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        QProcess *second = startProcess(QStringLiteral(QUILLET_EXE), {}, env);
        QVERIFY(waitFor([&] { return !windowsNamed(QStringLiteral("Quillet")).isEmpty(); })); // it says so
        xdotool({"windowfocus", "--sync", windowsNamed(QStringLiteral("Quillet")).first()});
        key(QStringLiteral("Return"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 - Quillet")));
        xdotool({"windowfocus", "--sync", windowsNamed(QStringLiteral("Untitled 1 - Quillet")).first()});
        type(QStringLiteral("second"));
        QVERIFY(waitForTitle(QStringLiteral("Untitled 1 * - Quillet")));
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("x"));
        QVERIFY(waitFor([&] { return !windowsNamed(QStringLiteral("Quillet")).isEmpty(); })); // the question
        xdotool({"windowfocus", "--sync", windowsNamed(QStringLiteral("Quillet")).first()});
        key(QStringLiteral("Escape"));
        QVERIFY(waitFor([&] { return windowsNamed(QStringLiteral("Quillet")).isEmpty(); }));
        QCOMPARE(second->state(), QProcess::Running);
        second->terminate(); // no one to ask: it ends, and writes nothing
        QVERIFY(second->waitForFinished(kPatience));
        QCOMPARE(read(sessionFile(QStringLiteral("session.ini"))), ini);
        QCOMPARE(read(sessionFile(QStringLiteral("tab0.txt"))), cache);

        exitByMenu();
        QVERIFY(read(sessionFile(QStringLiteral("tab0.txt"))).startsWith("first"));
    }

    // Under a file size limit (ulimit -f) a save that would pass it is an
    // error like a full disk: the editor stays, the file keeps its bytes,
    // whether it is replaced or, having a second name, written in place.
    void aSaveBeyondTheFileSizeLimitIsAnError_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced") << false;
        QTest::newRow("in place, second hard link") << true;
    }
    void aSaveBeyondTheFileSizeLimitIsAnError()
    {
        QFETCH(bool, inPlace);
        if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
            QSKIP("prlimit (util-linux) is not installed");
        const QString doc = makeDocs({QStringLiteral("big.txt")}).first();
        QByteArray old = QByteArray("a line\r\n").repeated(2046); // 16368 bytes, the limit 16384
        {
            QFile f(doc);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(old), old.size());
        }
        if (inPlace)
            QCOMPARE(::link(QFile::encodeName(doc).constData(), QFile::encodeName(doc + u'2').constData()), 0);
        becomeEditor(startProcess(QStringLiteral("prlimit"), {"--fsize=16384", QUILLET_EXE, doc}, environment()));
        QVERIFY(waitForTitle(QStringLiteral("big.txt - Quillet")));
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("well beyond the limit")); // 16391 bytes
        key(QStringLiteral("Return"));
        QVERIFY(waitForTitle(QStringLiteral("big.txt * - Quillet")));
        key(QStringLiteral("ctrl+s"));
        QVERIFY(dismissErrorBox());
        QCOMPARE(editor->state(), QProcess::Running);
        QVERIFY(waitForTitle(QStringLiteral("big.txt * - Quillet")));
        QCOMPARE(read(doc), old);
        QCOMPARE(QDir(sessionFile(QString())).entryList({QStringLiteral("*.before-save")}), QStringList());
    }

    // Another program replaces a file by rename, as editors and sync clients
    // do, while a clean tab shows it: the tab shows the new text and asks
    // nothing.
    void aFileReplacedByRenameIsFollowed()
    {
        const QString doc = makeDocs({QStringLiteral("doc.txt")}).first();
        startEditor({doc});
        QVERIFY(waitForTitle(QStringLiteral("doc.txt - Quillet")));
        const QString next = doc + QStringLiteral(".new");
        QFile file(next);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("their text, replacing the file\r\n");
        file.close();
        // The editor has read the new file once it closes it.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(next).constData(), IN_CLOSE_NOWRITE) >= 0);
        QProcess mv;
        mv.start(QStringLiteral("mv"), {next, doc});
        QVERIFY(mv.waitForFinished(kPatience));
        QCOMPARE(mv.exitCode(), 0);
        char events[4096];
        const bool seen = waitFor([&] { return ::read(watch, events, sizeof events) > 0; });
        ::close(watch);
        QVERIFY2(seen, "the editor never read the new file");
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("X"));
        QVERIFY(waitForTitle(QStringLiteral("doc.txt * - Quillet")));
        // The unsaved text, as the session keeps it, is the new file's.
        QVERIFY(waitFor([&] { return read(sessionFile(QStringLiteral("tab0.txt"))) == "their text, replacing the file\r\nX"; }));
        QVERIFY(!titles().contains(QStringLiteral("Quillet"))); // no question
        exitByMenu();
    }

    // Two pauses in typing into a file, each saved, then kill -9: the next
    // start shows the tab still bound to its file, with all the typing.
    void killedAfterTwoPausesKeepsTheFile()
    {
        const QString doc = makeDocs({QStringLiteral("doc.txt")}).first();
        startEditor({doc});
        QVERIFY(waitForTitle(QStringLiteral("doc.txt - Quillet")));
        focusEditor();
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("one"));
        QVERIFY(waitFor([&] { return read(sessionFile(QStringLiteral("tab0.txt"))).endsWith("one"); }, 30000));
        type(QStringLiteral("two"));
        QVERIFY(waitFor([&] { return read(sessionFile(QStringLiteral("tab0.txt"))).endsWith("onetwo"); }, 30000));
        editor->kill(); // SIGKILL: nothing more is written
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("doc.txt * - Quillet")));
        exitByMenu();
        QVERIFY(read(sessionFile(QStringLiteral("tab0.txt"))).endsWith("onetwo"));
    }

    // A 5 MB file of one line: keys typed at its start and its end, then
    // Ctrl+S, and the file holds its old bytes with just those keys added.
    void aKeyTypedInAFiveMegabyteLineIsSaved()
    {
        const QString docs = home->filePath(QStringLiteral("docs"));
        QDir().mkpath(docs);
        QByteArray bytes;
        for (int i = 0; bytes.size() < 5 * 1024 * 1024; ++i)
            bytes += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
        const QString path = docs + QStringLiteral("/long.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        startEditor({path});
        QVERIFY(waitForTitle(QStringLiteral("long.txt - Quillet")));
        focusEditor();
        // While the text is still going in, the edit takes no keys; the
        // caret stands at the start until the load ends.
        for (int tries = 0; tries < 10 && !titles().contains(QStringLiteral("long.txt * - Quillet")); ++tries) {
            type(QStringLiteral("K"));
            waitFor([&] { return titles().contains(QStringLiteral("long.txt * - Quillet")); }, 5000);
        }
        QVERIFY(waitForTitle(QStringLiteral("long.txt * - Quillet")));
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("Z"));
        key(QStringLiteral("ctrl+s"));
        const QByteArray expected = "K" + bytes + "Z";
        QVERIFY(waitFor([&] { return read(path) == expected; }));
        QVERIFY(waitForTitle(QStringLiteral("long.txt - Quillet")));
    }

    // A large file filled in after the start, typed into once filled, then
    // kill -9 as soon as the store holds the typing: the next start brings
    // the tab back with exactly that text.
    void aLargeStartFileTypedIntoSurvivesAKill()
    {
        QByteArray bytes;
        const QString path = makeLargeFile(QStringLiteral("large.txt"), 60000, &bytes);
        startEditor({path});
        QVERIFY(waitForTitle(QStringLiteral("large.txt - Quillet")));
        focusEditor();
        for (int tries = 0; tries < 10 && !titles().contains(QStringLiteral("large.txt * - Quillet")); ++tries) {
            type(QStringLiteral("K"));
            waitFor([&] { return titles().contains(QStringLiteral("large.txt * - Quillet")); }, 5000);
        }
        QVERIFY(waitForTitle(QStringLiteral("large.txt * - Quillet")));
        key(QStringLiteral("ctrl+End"));
        type(QStringLiteral("Z"));
        QVERIFY(waitFor([&] {
            const QByteArray stored = read(sessionFile(QStringLiteral("tab0.txt")));
            return stored.startsWith("Kline 0") && stored.endsWith("Z");
        }, 30000));
        editor->kill(); // SIGKILL: nothing more is written
        QVERIFY(editor->waitForFinished(kPatience));
        delete editor;
        editor = nullptr;
        QCOMPARE(read(path), bytes);
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("large.txt * - Quillet")));
        focusEditor();
        QVERIFY(saveUntil(path, "K" + bytes + "Z"));
    }

    // The window closed while a large start file is still being filled in:
    // the file stays as it is, and the next start shows its whole text.
    void closedWhileFillingKeepsTheLargeFile()
    {
        QByteArray bytes;
        const QString path = makeLargeFile(QStringLiteral("filling.txt"), 400000, &bytes);
        startEditor({path});
        QVERIFY(waitForTitle(QStringLiteral("filling.txt - Quillet")));
        exitByMenu();
        QCOMPARE(read(path), bytes);
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("filling.txt - Quillet")));
        focusEditor();
        // Typed until it takes (the tab may still be filling, the caret at its start).
        for (int tries = 0; tries < 10 && !titles().contains(QStringLiteral("filling.txt * - Quillet")); ++tries) {
            type(QStringLiteral("Y"));
            waitFor([&] { return titles().contains(QStringLiteral("filling.txt * - Quillet")); }, 5000);
        }
        QVERIFY(saveUntil(path, "Y" + bytes));
    }

private:
    // A window manager on the display, as on a desktop: it frames, places
    // and maximises windows. Ended by cleanup().
    bool startWindowManager()
    {
        // A window manager killed by an earlier test leaves its mark on the
        // root window: waiting for the mark must wait for this one, or the
        // editor maps its window while the new manager is taking over.
        QProcess clear;
        clear.setProcessEnvironment(environment());
        clear.start(QStringLiteral("xprop"), {"-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
        clear.waitForFinished(kPatience);
        startProcess(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, environment());
        return waitFor([&] {
            QProcess p;
            p.setProcessEnvironment(environment());
            p.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
            p.waitForFinished(kPatience);
            return p.readAllStandardOutput().contains("window id");
        });
    }
    // The window's client area on the screen: "x,y wxh".
    QString placeOf(const QString &id) const
    {
        const QString out = xdotool({"getwindowgeometry", id});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(out);
        return m.hasMatch() ? QStringLiteral("%1,%2 %3x%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4))
                            : out;
    }
    // The top left corner of the window's client area on the screen; the
    // title bar is just above it.
    QPoint clientCorner(const QString &id) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xwininfo"), {"-id", id});
        p.waitForFinished(kPatience);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        auto value = [&](const char *name) {
            return QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name))).match(out).captured(1).toInt();
        };
        return {value("Absolute upper-left X"), value("Absolute upper-left Y")};
    }
    bool isMaximized(const QString &id) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE"});
        p.waitForFinished(kPatience);
        const QByteArray state = p.readAllStandardOutput();
        return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

private slots:
    void windowAndRecentFilesComeBackAfterARestart()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox is needed; ./test.sh installs it");
        QVERIFY(startWindowManager());
        const QStringList docs = makeDocs({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
        startEditor(docs);
        QVERIFY(waitForTitle(QStringLiteral("two.txt - Quillet")));
        QString id = windowIds().value(0);
        xdotool({"windowsize", "--sync", id, "640", "430"});
        xdotool({"windowmove", "--sync", id, "137", "91"});
        QString place;
        QVERIFY(waitFor([&] { place = placeOf(id); return place.endsWith(QStringLiteral(" 640x430")); }));
        exitByMenu();
        const QByteArray ini = read(sessionFile(QStringLiteral("session.ini")));
        QVERIFY2(ini.contains(("Recent0=" + docs[1] + "\r\nRecent1=" + docs[0] + "\r\nRecent2=\r\n").toUtf8()), ini.constData());

        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("two.txt - Quillet")));
        id = windowIds().value(0);
        QVERIFY2(waitFor([&] { return placeOf(id) == place; }, 10000),
                 qPrintable(placeOf(id) + QStringLiteral(" instead of ") + place));
        QVERIFY(!isMaximized(id));

        // File > Recent Files > 2 opens the first file again, once closed.
        focusEditor();
        key(QStringLiteral("alt+1"));
        QVERIFY(waitForTitle(QStringLiteral("one.txt - Quillet")));
        key(QStringLiteral("ctrl+w"));
        QVERIFY(waitForTitle(QStringLiteral("two.txt - Quillet")));
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("r"));
        key(QStringLiteral("2"));
        QVERIFY(waitForTitle(QStringLiteral("one.txt - Quillet")));

        // Maximised by a double click on its title bar, it comes back so.
        const QPoint client = clientCorner(id);
        xdotool({"mousemove", "--sync", QString::number(client.x() + 200), QString::number(client.y() - 8)});
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        QVERIFY(waitFor([&] { return isMaximized(id); }));
        exitByMenu();
        startEditor();
        QVERIFY(waitForTitle(QStringLiteral("one.txt - Quillet")));
        id = windowIds().value(0);
        QVERIFY(waitFor([&] { return isMaximized(id); }));
    }

    // The box saying that a text is not there hands the keys back to the
    // Find window, under a real window manager: the next keys search on and
    // never reach the document.
    void theFindWindowKeepsTheKeysAfterItsBox()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox is needed; ./test.sh installs it");
        QVERIFY(startWindowManager());
        startEditor(makeDocs({QStringLiteral("notes.txt")}));
        QVERIFY(waitForTitle(QStringLiteral("notes.txt - Quillet")));
        focusEditor();
        // The Find window and the box are both captioned "Find".
        auto findWindows = [&] { return windowsNamed(QStringLiteral("Find")).size(); };
        key(QStringLiteral("ctrl+f"));
        QVERIFY(waitFor([&] { return findWindows() == 1; }));
        type(QStringLiteral("zzz"));
        for (int box = 0; box < 3; ++box) {
            if (box > 0)
                type(QStringLiteral("q")); // the find text is "zzzq", then "zzzqq"
            key(QStringLiteral("Return"));
            QVERIFY2(waitFor([&] { return findWindows() == 2; }), "no box");
            key(QStringLiteral("Return"));
            QVERIFY(waitFor([&] { return findWindows() == 1; }));
        }
        QVERIFY(titles().contains(QStringLiteral("notes.txt - Quillet")));
    }
    // Under a window manager, with the real mouse: a tab dragged along the
    // strip takes its new place, and the tab's menu closes the others and
    // shows the file's folder in the desktop's file manager.
    void theTabStripDragAndMenu()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox is needed; ./test.sh installs it");
        QVERIFY(startWindowManager());
        // The desktop's opener, as QDesktopServices finds it: notes what it is given.
        const QString bin = home->filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString opened = home->filePath(QStringLiteral("opened.txt"));
        {
            QFile opener(bin + QStringLiteral("/xdg-open"));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + opened + "'\n").toUtf8());
        }
        ::chmod(QFile::encodeName(bin + QStringLiteral("/xdg-open")).constData(), 0755);
        const QStringList docs = makeDocs({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        editor = new QProcess(this);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        editor->setProcessEnvironment(env);
        editor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor->start(QStringLiteral(QUILLET_EXE), docs);
        QVERIFY(editor->waitForStarted());
        QVERIFY(waitForTitle(QStringLiteral("c.txt - Quillet")));
        const QString id = windowIds().value(0);
        xdotool({"windowsize", "--sync", id, "700", "400"});
        focusEditor();
        const QPoint client = clientCorner(id);
        auto at = [&](int x, int y) {
            xdotool({"mousemove", "--sync", QString::number(client.x() + x), QString::number(client.y() + y)});
        };
        // The strip's row: where a click near the left edge brings the first tab
        // to the front (a click on the menu bar opens a menu, closed again).
        int row = -1;
        for (int y = 8; y < 120 && row < 0; y += 4) {
            at(12, y);
            xdotool({"click", "1"});
            if (waitFor([&] { return titles().contains(QStringLiteral("a.txt - Quillet")); }, 400))
                row = y;
            else
                key(QStringLiteral("Escape"));
        }
        QVERIFY2(row > 0, "no tab strip found");

        // The first tab dragged far to the right goes last, before the plus tab.
        at(12, row);
        xdotool({"mousedown", "1"});
        for (int x = 30; x <= 620; x += 20)
            at(x, row);
        xdotool({"mouseup", "1"});
        QVERIFY(waitForTitle(QStringLiteral("a.txt - Quillet")));
        // The store follows the new order a moment later.
        QVERIFY2(waitFor([&] { return storedTabs() == QStringList{docs[1], docs[2], docs[0]}; }),
                 qPrintable(storedTabs().join(u' ')));

        // The menu of the tab now first (b.txt): Close Others.
        at(12, row);
        xdotool({"click", "3"});
        QVERIFY(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--class", "quillet"}).isEmpty(); }));
        key(QStringLiteral("o"));
        QVERIFY(waitForTitle(QStringLiteral("b.txt - Quillet")));

        // And Open Containing Folder.
        at(12, row);
        xdotool({"click", "3"});
        key(QStringLiteral("f"));
        QVERIFY(waitFor([&] { return read(opened).contains(QUrl::fromLocalFile(QFileInfo(docs[0]).path()).toEncoded()); }));
        exitByMenu();
        QCOMPARE(storedTabs(), QStringList{docs[1]});
    }

    // Save As over a file that exists, the question to replace it answered
    // Yes: the window has the keys again every time, so typing goes on in
    // the document.
    void afterReplacingByFileDialogTheKeysAreBack()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(), "openbox is needed; ./test.sh installs it");
        QVERIFY(startWindowManager());
        const QStringList docs = makeDocs({QStringLiteral("source.txt"), QStringLiteral("target.txt")});
        startEditor({docs[0]});
        QVERIFY(waitForTitle(QStringLiteral("source.txt - Quillet")));
        focusEditor();
        for (int round = 0; round < 5; ++round) {
            const QString name = round % 2 ? docs[0] : docs[1];
            const QString base = QFileInfo(name).fileName();
            key(QStringLiteral("ctrl+shift+s"));
            QVERIFY2(waitFor([&] { return !windowsNamed(QStringLiteral("Save As")).isEmpty(); }), "no Save As dialog");
            xdotool({"windowfocus", "--sync", windowsNamed(QStringLiteral("Save As")).first()});
            key(QStringLiteral("ctrl+a"));
            type(name);
            key(QStringLiteral("Return"));
            // The question whether to replace it: Yes.
            QVERIFY2(waitFor([&] { return windowsNamed(QStringLiteral("Save As")).size() == 2; }), "no question to replace");
            key(QStringLiteral("alt+y"));
            QVERIFY(waitFor([&] { return windowsNamed(QStringLiteral("Save As")).isEmpty(); }));
            QVERIFY(waitForTitle(base + QStringLiteral(" - Quillet")));
            type(QStringLiteral("k"));
            QVERIFY2(waitForTitle(base + QStringLiteral(" * - Quillet")), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
