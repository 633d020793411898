// Speed and memory of the editor against a baseline measured in the same
// run, so a busy machine moves both. Run by hand (see README, Performance);
// never part of the tests.
#include "app/frmmain.h"
#include "files/diskstate.h"
#include "files/documentloader.h"
#include "files/fileread.h"
#include "files/safewrite.h"
#include "files/textcodec.h"
#include "tabs/pagecontrol.h"
#include "tabs/textbuffer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

class SilentPrompts : public TPrompts
{
public:
    QMessageBox::StandardButton ask(QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override
    {
        return QMessageBox::No; // never a dialog: closing drops, lossy saves are skipped
    }
    void inform(QWidget *, const QString &, const QString &) override {}
    void error(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
};

// 80-character lines (CR LF), every fifth with a few non-ASCII letters.
QByteArray generateText(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 100);
    const QByteArray plain = "The quick brown fox jumps over the lazy dog while the editor keeps every byte. ";
    const QByteArray accented = QString::fromUtf8("Größe café naïve façade — déjà vu, Ærø, smörgåsbord; ").toUtf8();
    for (int line = 0; out.size() < bytes; ++line) {
        QByteArray l = (line % 5 == 0 ? accented : QByteArray()) + plain + plain;
        l.truncate(78);
        while (l.size() > 0 && (static_cast<unsigned char>(l.back()) & 0xC0) == 0x80)
            l.chop(1); // never cut a character in half
        if (l.size() > 0 && static_cast<unsigned char>(l.back()) >= 0xC0)
            l.chop(1);
        out += l + "\r\n";
    }
    return out;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()> &f, int runs = 5, const std::function<void()> &before = {})
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        f();
        times.append(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void report(const QString &name, double ms, double baselineMs, const QString &target)
{
    std::printf("%-52s %9.1f ms  baseline %8.1f ms  ratio %6.2f  (target %s)\n", qPrintable(name), ms, baselineMs,
                baselineMs > 0 ? ms / baselineMs : 0.0, qPrintable(target));
    std::fflush(stdout);
}

std::unique_ptr<TfrmMain> freshWindow()
{
    auto w = std::make_unique<TfrmMain>(QStringList(), std::make_unique<SilentPrompts>());
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    return w;
}

void loadText(TfrmMain *, TEditorTab *tab, const QString &text)
{
    {
        const LoadingScope loading(tab);
        tab->editBuffer()->setText(text);
    }
    tab->setDirty(true);
}

// A menu item as the user reaches it: the menu's title, then the item's
// text (submenus in between), access-key ampersands ignored.
QAction *menuItem(TfrmMain *w, const QStringList &path)
{
    auto plain = [](QString text) { return text.remove(u'&'); };
    QList<QAction *> actions = w->menuBar()->actions();
    QAction *found = nullptr;
    for (const QString &step : path) {
        const auto it = std::find_if(actions.cbegin(), actions.cend(), [&](QAction *a) { return plain(a->text()) == step; });
        found = it == actions.cend() ? nullptr : *it;
        if (!found)
            return nullptr;
        actions = found->menu() ? found->menu()->actions() : QList<QAction *>{};
    }
    return found;
}

void newTab(TfrmMain *w)
{
    menuItem(w, {QStringLiteral("File"), QStringLiteral("New Tab")})->trigger();
}

// Takes a find text and the Match case box through the Find window, as a
// user does (the first search runs then).
void findWith(TfrmMain *w, const QString &text, bool matchCase)
{
    w->ShowFindReplace(false);
    w->findChild<QLineEdit *>(QStringLiteral("findWhat"))->setText(text);
    w->findChild<QCheckBox *>(QStringLiteral("matchCase"))->setChecked(matchCase);
    w->findChild<QPushButton *>(QStringLiteral("findNext"))->click();
    w->findChild<QWidget *>(QStringLiteral("findWindow"))->hide();
}

// A large file fills in while events run: until it is whole.
void waitForLoads(TfrmMain *w)
{
    while (!w->findChildren<files::DocumentLoader *>().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Opens the file in a fresh window and prints the peak memory, the memory
// held once the load is done, and the longest pause of the event loop.
int openForPeak(const QString &path)
{
    auto w = freshWindow();
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestPause = qMax(longestPause, sinceTick.restart());
    });
    ticker.start(5);
    sinceTick.start();
    QElapsedTimer open;
    open.start();
    w->OpenFileInTab(path);
    waitForLoads(w.get());
    const qint64 openMs = open.elapsed();
    longestPause = qMax(longestPause, sinceTick.elapsed());
    ticker.stop();
    QCoreApplication::processEvents();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%ld %lld %lld %lld\n", ru.ru_maxrss, qint64(residentKb()), longestPause, openMs);
    return 0;
}

qint64 emptyWindowPeakKb(const QString &self)
{
    QProcess p;
    p.start(self, {QStringLiteral("--open-peak"), QString()});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().split(' ').value(0).toLongLong();
}

// Later starts of the real program handing files to a running first instance
// in folders of its own: one at a time, and eight at once.
void benchHandOff(const QTemporaryDir &dir, const QString &program = QStringLiteral(QUILLET_EXE))
{
    const QString a = dir.filePath(QStringLiteral("a.txt")), b = dir.filePath(QStringLiteral("b.txt")),
                  c = dir.filePath(QStringLiteral("c.txt"));
    for (const QString &p : {a, b, c})
        writeFile(p, "x");
    QTemporaryDir other;
    QDir(other.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(other.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), other.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    while (!QFile::exists(other.filePath(QStringLiteral("run/quillet"))))
        QTest::qWait(20);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    auto runProcess = [&env](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "%s exited with %d\n", qPrintable(program), p.exitCode());
    };
    // The socket listens before the window exists: one hand-off waits until
    // the first instance runs its event loop.
    runProcess(program, {});
    const double baseline = timeMs([&] { runProcess(QStringLiteral("/bin/true"), {}); }, 11);
    const double ms = timeMs([&] { runProcess(program, {a, b, c}); }, 11);
    report(QStringLiteral("later start handing over 3 files (whole process)"), ms, baseline,
           QStringLiteral("<= 60 ms"));

    auto burst = [&env](const QString &program, const QStringList &args) {
        QList<QProcess *> starts;
        for (int i = 0; i < 8; ++i) {
            starts.append(new QProcess);
            starts.last()->setProcessEnvironment(env);
            starts.last()->start(program, args);
        }
        for (QProcess *p : starts) {
            p->waitForFinished(-1);
            delete p;
        }
    };
    const double burstBaseline = timeMs([&] { burst(QStringLiteral("/bin/true"), {}); }, 5);
    const double burstMs = timeMs([&] { burst(program, {a}); }, 5);
    report(QStringLiteral("8 later starts at once, 1 file each (until all end)"), burstMs, burstBaseline,
           QStringLiteral("report only"));
    first.terminate();
    first.waitForFinished();
}


// The tab a file was opened into through the real open path, once its text
// is whole (a large file fills in while the events run).
TEditorTab *openAndWait(TfrmMain *w, const QString &path)
{
    w->OpenFileInTab(path);
    waitForLoads(w);
    TEditorTab *tab = w->CurrentTab();
    while (tab->isLoading())
        QTest::qWait(5);
    QCoreApplication::processEvents();
    return tab;
}

void closeTab(TfrmMain *w, TEditorTab *tab)
{
    w->CloseTab(tab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!w->CurrentTab())
        newTab(w);
}

void minMax(const QList<double> &v, double *lo, double *hi)
{
    *lo = *std::min_element(v.cbegin(), v.cend());
    *hi = *std::max_element(v.cbegin(), v.cend());
}

void reportRange(const QString &name, const QList<double> &ms, const QList<double> &baseline, const QString &target)
{
    double lo, hi, blo, bhi;
    minMax(ms, &lo, &hi);
    minMax(baseline, &blo, &bhi);
    const double m = median(ms), b = median(baseline);
    std::printf("%-52s %9.1f ms (%.1f-%.1f)  baseline %8.1f ms (%.1f-%.1f)  ratio %6.2f  (target %s)\n",
                qPrintable(name), m, lo, hi, b, blo, bhi, b > 0 ? m / b : 0.0, qPrintable(target));
    std::fflush(stdout);
}

// Ctrl+F and the find text typed, `pauseMs` after each key as a user types
// (0: all at once), the events running meanwhile.
void typeFindText(TfrmMain *w, const QString &needle, int pauseMs)
{
    QTest::keyClick(w->CurrentTab()->Memo, Qt::Key_F, Qt::ControlModifier);
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("findWhat"));
    for (QChar c : needle) {
        QTest::keyClicks(edit, QString(c));
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
}

// Return in the Find window: the search runs from the caret at the start of
// the text; then the events run, so the selection is painted.
[[gnu::noinline]] void findByKeys(TfrmMain *w)
{
    QTest::keyClick(w->findChild<QLineEdit *>(QStringLiteral("findWhat")), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The first Find in a tab of 50 MB just opened (the real open, in a shown
// window of its own, nothing searched before), against the same keys in a
// file of 10 KB: the wait from Return until the occurrence is shown. The
// find text is typed as a fast typist does, a key every 100 ms; a key
// every 30 ms and every key at once show what is left when the Find comes
// before the copy is ready. And a later Find in the large tab (F3 from the
// start again). The one occurrence is near the end, so every search runs
// over nearly the whole text.
void benchFirstFind(const QTemporaryDir &dir, int runs)
{
    const QString needle = QStringLiteral("Needle-in-the-haystack");
    const QByteArray tail = "x " + needle.toUtf8() + "\r\n";
    const QString big = dir.filePath(QStringLiteral("find50.txt")), small = dir.filePath(QStringLiteral("find10k.txt"));
    writeFile(big, generateText(50 * 1000 * 1000) + tail);
    writeFile(small, generateText(10 * 1000) + tail);
    QList<double> typed, typedSmall, fast, fastSmall, atOnce, atOnceSmall, later;
    auto timeFirst = [&](const QString &path, int pauseMs, QList<double> *into, bool alsoLater) {
        auto w = freshWindow();
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w.get());
        TEditorTab *tab = openAndWait(w.get(), path);
        typeFindText(w.get(), needle, pauseMs);
        QElapsedTimer t;
        t.start();
        findByKeys(w.get());
        into->append(t.nsecsElapsed() / 1e6);
        if (!tab->Memo->textCursor().hasSelection())
            std::fprintf(stderr, "the find did not select the occurrence\n");
        w->findChild<QWidget *>(QStringLiteral("findWindow"))->hide();
        if (alsoLater) {
            QTest::keyClick(tab->Memo, Qt::Key_Home, Qt::ControlModifier);
            t.restart();
            QTest::keyClick(tab->Memo, Qt::Key_F3);
            QCoreApplication::processEvents();
            later.append(t.nsecsElapsed() / 1e6);
        }
    };
    for (int i = 0; i < runs; ++i) {
        timeFirst(small, 100, &typedSmall, false);
        timeFirst(big, 100, &typed, true);
        timeFirst(small, 30, &fastSmall, false);
        timeFirst(big, 30, &fast, false);
        timeFirst(small, 0, &atOnceSmall, false);
        timeFirst(big, 0, &atOnce, false);
    }
    reportRange(QStringLiteral("first Find after opening 50 MB, typed"), typed, typedSmall,
                QStringLiteral("<= 150 ms over the 10 KB file"));
    std::printf("%-52s %9.1f ms over the 10 KB file\n", "", median(typed) - median(typedSmall));
    reportRange(QStringLiteral("  the same, a key every 30 ms"), fast, fastSmall, QStringLiteral("report only"));
    std::printf("%-52s %9.1f ms over the 10 KB file\n", "", median(fast) - median(fastSmall));
    reportRange(QStringLiteral("  the same, the keys all at once"), atOnce, atOnceSmall, QStringLiteral("report only"));
    std::printf("%-52s %9.1f ms over the 10 KB file\n", "", median(atOnce) - median(atOnceSmall));
    reportRange(QStringLiteral("later Find (F3) in that tab"), later, typedSmall, QStringLiteral("report only"));
    QFile::remove(big);
}

// One key, and the events it leads to. Not inlined: a profiler can collect
// from here alone (valgrind --toggle-collect='*typeKeyAndWait*').
[[gnu::noinline]] void typeKeyAndWait(QWidget *edit)
{
    QTest::keyClick(edit, Qt::Key_A);
    QCoreApplication::processEvents();
}

// The same for the first key in a clean tab ('*firstKeyAndWait*').
[[gnu::noinline]] void firstKeyAndWait(QWidget *edit)
{
    QTest::keyClick(edit, Qt::Key_B);
    QCoreApplication::processEvents();
}

// A key typed at the end of a 10 MB tab opened through the real open path,
// with the window's handlers and until the events have run (painted),
// against the same in an empty tab; interleaved. The first key in a clean
// tab also marks it dirty (caption, title, Undo): that is the key a user
// sees answered in the title, so each run starts from a clean tab.
void benchTyping(TfrmMain *w, const QString &path10, int runs)
{
    TEditorTab *big = openAndWait(w, path10);
    big->Memo->moveCursor(QTextCursor::End);
    TEditorTab *empty = w->NewTab(QString());
    QList<double> first, firstBaseline, later, laterBaseline;
    auto typeInto = [&](TEditorTab *tab, QList<double> *firstKey, QList<double> *laterKeys) {
        w->findChild<TPageControl *>()->setActivePage(tab);
        tab->setDirty(false);
        tab->Memo->setFocus();
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) {
            QElapsedTimer t;
            t.start();
            if (i == 0)
                firstKeyAndWait(tab->Memo);
            else
                typeKeyAndWait(tab->Memo);
            (i == 0 ? firstKey : laterKeys)->append(t.nsecsElapsed() / 1e6);
        }
    };
    for (int i = 0; i < runs; ++i) {
        typeInto(empty, &firstBaseline, &laterBaseline);
        typeInto(big, &first, &later);
    }
    reportRange(QStringLiteral("key at the end of 10 MB, clean tab, until painted"), first, firstBaseline,
                QStringLiteral("<= 3 ms"));
    reportRange(QStringLiteral("  later keys there (tab dirty already)"), later, laterBaseline,
                QStringLiteral("report only"));
    for (TEditorTab *tab : {big, empty}) {
        {
            const LoadingScope loading(tab); // closed without a save question
            tab->editBuffer()->setText(QString());
        }
        tab->setDirty(false);
        closeTab(w, tab);
    }
}

// Writes the bytes as cp + sync -f do, in process: a new file written in
// one go, flushed, renamed over the target and the folder flushed.
void writeAndSync(const QString &target, const QByteArray &bytes)
{
    const QByteArray temp = QFile::encodeName(target + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::fprintf(stderr, "cannot write %s\n", temp.constData());
    ::close(fd);
    ::rename(temp.constData(), QFile::encodeName(target).constData());
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
}

// Save of a dirty 10 MB tab (UTF-8, a key typed before each) against cp +
// sync -f of the same file, run as processes, and against the same bytes
// written in process (write, fsync, rename, folder fsync); interleaved.
void benchSave(TfrmMain *w, const QTemporaryDir &dir, const QString &path10, int runs)
{
    const QString path = dir.filePath(QStringLiteral("save10.txt"));
    QFile::remove(path);
    QFile::copy(path10, path);
    TEditorTab *tab = openAndWait(w, path);
    tab->Memo->moveCursor(QTextCursor::End);
    const QString copy = dir.filePath(QStringLiteral("copy10.txt"));
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(-1);
    };
    QList<double> ms, cpSync, inProcess;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run(QStringLiteral("cp"), {path, copy});
        run(QStringLiteral("sync"), {QStringLiteral("-f"), copy});
        cpSync.append(t.nsecsElapsed() / 1e6);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        t.restart();
        writeAndSync(copy, f.readAll());
        inProcess.append(t.nsecsElapsed() / 1e6);
        QTest::keyClick(tab->Memo, Qt::Key_A);
        QCoreApplication::processEvents();
        t.restart();
        if (!w->SaveTab(tab, false))
            std::fprintf(stderr, "the save did not write\n");
        ms.append(t.nsecsElapsed() / 1e6);
    }
    reportRange(QStringLiteral("save dirty 10 MB tab (UTF-8) vs cp + sync -f"), ms, cpSync, QStringLiteral("<= 2x"));
    reportRange(QStringLiteral("  the same vs write+fsync+rename in process"), ms, inProcess, QStringLiteral("report only"));
    // Where a save's time goes, step by step, on the same tab, with the
    // memory pages touched for the first time (minor faults); and, for
    // comparison, the whole text taken out of the edit in one copy.
    QList<double> steps[5];
    long faults[5] = {};
    for (int i = 0; i < runs; ++i) {
        int step = 0;
        QElapsedTimer t;
        rusage before{};
        auto lap = [&] {
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            if (step > 0) {
                steps[step - 1].append(t.nsecsElapsed() / 1e6);
                faults[step - 1] += after.ru_minflt - before.ru_minflt;
            }
            ++step;
            before = after;
            t.restart();
        };
        lap();
        files::TextEncoder encoder(tab->form(), tab->buffer()->length());
        tab->buffer()->forEachPiece([&encoder](QStringView piece) { encoder.add(piece); });
        const QByteArray bytes = encoder.take();
        lap();
        QString error;
        files::replaceFileContent(copy, bytes, files::FileAccess::Shared, &error);
        lap();
        files::FileStamp written = files::stampOf(copy);
        written.sum = files::contentSum(bytes);
        lap();
        const QString whole = tab->buffer()->text();
        lap();
        const QByteArray again = files::encodeEditText(whole, tab->form());
        lap();
    }
    const char *names[5] = {"text taken and encoded", "write+fsync+rename+folder", "stamp and checksum",
                            "(the whole text in one copy)", "(that copy encoded)"};
    for (int i = 0; i < 5; ++i)
        std::printf("  step: %-28s %7.1f ms  %6ld page faults a run\n", names[i], median(steps[i]), faults[i] / runs);
    closeTab(w, tab);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--open-peak")
        return openForPeak(QString::fromLocal8Bit(argv[2]));
    // Only the rows named, e.g. --rows first-find,typing,save [runs].
    if (argc >= 3 && QByteArray(argv[1]) == "--rows") {
        const QList<QByteArray> rows = QByteArray(argv[2]).split(',');
        const int runs = argc >= 4 ? QByteArray(argv[3]).toInt() : 5;
        const QString path10 = dir.filePath(QStringLiteral("ten.txt"));
        writeFile(path10, generateText(10 * 1000 * 1000));
        auto w = freshWindow();
        if (rows.contains("first-find"))
            benchFirstFind(dir, runs);
        if (rows.contains("typing"))
            benchTyping(w.get(), path10, runs);
        if (rows.contains("save"))
            benchSave(w.get(), dir, path10, runs);
        return 0;
    }
    // Only the hand-off rows, optionally of another build of the program.
    if (argc >= 2 && QByteArray(argv[1]) == "--handoff-only") {
        benchHandOff(dir, argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUILLET_EXE));
        return 0;
    }

    const bool longLinesOnly = qEnvironmentVariableIsSet("QUILLET_BENCH_LONG_LINES_ONLY");
    const QByteArray bytes10 = generateText(10 * 1000 * 1000);
    const QString path10 = dir.filePath(QStringLiteral("ten.txt"));
    writeFile(path10, bytes10);
    const QString text10 = files::decodeDocument(bytes10);

    // Peak memory first, in a child of its own.
    if (!longLinesOnly) {
        const QByteArray bytes50 = generateText(50 * 1000 * 1000);
        const QString path50 = dir.filePath(QStringLiteral("fifty.txt"));
        writeFile(path50, bytes50);
        const qint64 emptyKb = emptyWindowPeakKb(QCoreApplication::applicationFilePath());
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-peak"), path50});
        p.waitForFinished(-1);
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        const qint64 peakKb = out.value(0).toLongLong(), heldKb = out.value(1).toLongLong();
        std::printf("%-52s %9.1f MB  empty window %5.1f MB  ratio to file %4.2f  (target <= 5x file size)\n",
                    "peak memory opening the 50 MB file", peakKb / 1024.0, emptyKb / 1024.0,
                    peakKb * 1024.0 / bytes50.size());
        std::printf("%-52s %9.1f MB  ratio to file %4.2f  (target <= 4x file size)\n",
                    "memory held after opening the 50 MB file", heldKb / 1024.0, heldKb * 1024.0 / bytes50.size());
        std::printf("%-52s %9lld ms  (target <= 100 ms; the whole open took %lld ms)\n",
                    "longest event-loop pause opening 50 MB", out.value(2).toLongLong(), out.value(3).toLongLong());
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("QUILLET_BENCH_MEMORY_ONLY"))
            return 0;
        QFile::remove(path50);
    }

    auto w = freshWindow();

    if (!longLinesOnly) {
        const double baseline = timeMs([&] {
            QFile f(path10);
            f.open(QIODevice::ReadOnly);
            const QString s = QString::fromUtf8(f.readAll());
        });
        const double ms = timeMs(
            [&] {
                w->OpenFileInTab(path10);
                waitForLoads(w.get());
                QCoreApplication::processEvents(); // shown
            },
            5, [&] { w->CloseTab(w->CurrentTab()); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); newTab(w.get()); });
        report(QStringLiteral("open 10 MB, word wrap on"), ms, baseline, QStringLiteral("<= 1000 ms and <= 8x"));
    }

    if (!longLinesOnly) {
        // Keeping invalid bytes must not cost much over Qt's own decoder
        // (with the same turning of CR LF into line breaks).
        const double baseline = timeMs([&] { const QString s = files::normalizeBreaks(QString::fromUtf8(bytes10)); });
        const double ms = timeMs([&] { const QString s = files::decodeDocument(bytes10); });
        report(QStringLiteral("decode 10 MB UTF-8"), ms, baseline, QStringLiteral("<= 2x"));
        const QByteArray oneBad = bytes10 + "\xE9";
        const double msBad = timeMs([&] { const QString s = files::decodeDocument(oneBad); });
        report(QStringLiteral("decode 10 MB UTF-8 with one invalid byte"), msBad, baseline, QStringLiteral("<= 2x"));
    }

    if (!longLinesOnly) {
        const double baseline = timeMs([&] {
            QSaveFile f(dir.filePath(QStringLiteral("base.txt")));
            f.open(QIODevice::WriteOnly);
            f.write(bytes10);
            f.commit();
        });
        TEditorTab *tab = w->CurrentTab();
        tab->setFilePath(dir.filePath(QStringLiteral("saved.txt")));
        w->SaveTab(tab, false); // the file exists from here on, as for every save below
        for (int tag = 0; tag < 4; ++tag) {
            menuItem(w.get(), {QStringLiteral("Format"), QStringLiteral("Encoding")})->menu()->actions()[tag]->trigger();
            bool saved = true;
            const double ms = timeMs([&] { saved = w->SaveTab(tab, false) && saved; }, 5, [&] { tab->setDirty(true); });
            if (!saved)
                std::printf("  (the save below did not write)\n");
            report(QStringLiteral("save 10 MB dirty tab as ") + tab->encoding(), ms, baseline, QStringLiteral("<= 3x"));
        }
    }

    if (!longLinesOnly) {
        // One occurrence near the start; the caret stands after it, so the
        // search runs to the end and wraps.
        const QString needle = QStringLiteral("Needle-in-the-haystack");
        TEditorTab *tab = w->NewTab(QString());
        loadText(w.get(), tab, QStringLiteral("x ") + needle + u' ' + text10);
        const QString hay = tab->buffer()->text();
        const double baseline = timeMs([&] { volatile qsizetype at = hay.indexOf(needle, 100); (void)at; });
        findWith(w.get(), needle, false);
        auto placeCaret = [&] {
            QTextCursor c(tab->Memo->document());
            c.setPosition(100);
            tab->Memo->setTextCursor(c);
        };
        const double ms = timeMs([&] { w->DoFindNext(true); }, 5, placeCaret);
        report(QStringLiteral("Find Next over 10 MB, wrapping, any case"), ms, baseline, QStringLiteral("<= 3x"));
        findWith(w.get(), needle, true);
        const double msCase = timeMs([&] { w->DoFindNext(true); }, 5, placeCaret);
        report(QStringLiteral("Find Next over 10 MB, wrapping, match case"), msCase, baseline, QStringLiteral("<= 3x"));
        w->CloseTab(tab);
    }

    if (!longLinesOnly) {
        // The first Find Next after typing into 50 MB: the searched copy is
        // mended, not taken again.
        const QString needle = QStringLiteral("Needle-in-the-haystack");
        TEditorTab *tab = w->NewTab(QString());
        loadText(w.get(), tab, needle + u' ' + files::decodeDocument(generateText(50 * 1000 * 1000)));
        const QString hay = tab->buffer()->text();
        const double baseline = timeMs([&] { volatile qsizetype at = hay.indexOf(needle, 100); (void)at; });
        findWith(w.get(), needle, false);
        auto typeInMiddle = [&] {
            QTextCursor c(tab->Memo->document());
            c.setPosition(int(hay.size() / 2));
            tab->Memo->setTextCursor(c);
            QTest::keyClick(tab->Memo, Qt::Key_A);
        };
        const double ms = timeMs([&] { w->DoFindNext(true); }, 5, typeInMiddle);
        report(QStringLiteral("first Find Next after typing, 50 MB, any case"), ms, baseline,
               QStringLiteral("< 50 ms"));
        w->CloseTab(tab);
    }

    if (!longLinesOnly) {
        // 100 000 occurrences of "quick" -> "slow" in 10 MB.
        QString text = text10;
        int occurrences = int(text.count(QStringLiteral("quick")));
        TEditorTab *tab = w->NewTab(QString());
        w->ShowFindReplace(true);
        w->findChild<QLineEdit *>(QStringLiteral("findWhat"))->setText(QStringLiteral("quick"));
        w->findChild<QLineEdit *>(QStringLiteral("replaceWith"))->setText(QStringLiteral("slow"));
        const QString replaced = QString(text).replace(QStringLiteral("quick"), QStringLiteral("slow"));
        const double baseline = timeMs(
            [&] {
                QTextCursor c(tab->Memo->document());
                c.select(QTextCursor::Document);
                c.insertText(replaced);
            },
            3, [&] { loadText(w.get(), tab, text); });
        auto *replaceAll = w->findChild<QPushButton *>(QStringLiteral("replaceAll"));
        const double ms = timeMs([&] { replaceAll->click(); }, 3, [&] { loadText(w.get(), tab, text); });
        report(QStringLiteral("Replace All, %1 occurrences in 10 MB").arg(occurrences), ms, baseline,
               QStringLiteral("<= 2x"));
        w->findChild<QWidget *>(QStringLiteral("findWindow"))->hide();
        w->CloseTab(tab);
    }

    if (!longLinesOnly) {
        auto s = freshWindow();
        s.reset();
        w.reset();
        w = freshWindow();
        const QString chunk = text10.left(200 * 1000);
        QList<TEditorTab *> tabs;
        for (int i = 0; i < 50; ++i) {
            TEditorTab *tab = i == 0 ? w->CurrentTab() : w->NewTab(QString());
            loadText(w.get(), tab, QString::number(i) + chunk);
            tabs.append(tab);
        }
        const QByteArray one = QString(chunk).replace(u'\n', QStringLiteral("\r\n")).toUtf8();
        const double baseline = timeMs([&] {
            for (int i = 0; i < 50; ++i) {
                QSaveFile f(dir.filePath(QStringLiteral("base%1.txt").arg(i)));
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray::number(i) + one);
                f.commit();
            }
        });
        const double ms = timeMs([&] { w->SaveSession(); }, 5, [&] {
            for (TEditorTab *t : tabs) { // every tab changed since the last save, its text as it was
                QTextCursor end(t->Memo->document());
                end.movePosition(QTextCursor::End);
                end.insertText(QStringLiteral("x"));
                end.deletePreviousChar();
            }
        });
        report(QStringLiteral("SaveSession, 50 dirty tabs of 200 KB"), ms, baseline, QStringLiteral("<= 2x"));
        const double unchanged = timeMs([&] { w->SaveSession(); }, 9);
        report(QStringLiteral("SaveSession again, nothing changed"), unchanged, 0, QStringLiteral("<= 5 ms"));
    }

    if (!longLinesOnly) {
        TEditorTab *big = w->NewTab(QString());
        loadText(w.get(), big, text10);
        big->Memo->moveCursor(QTextCursor::End);
        big->Memo->setFocus();
        const double ms = timeMs([&] { QTest::keyClick(big->Memo, Qt::Key_A); }, 21);
        TEditorTab *empty = w->NewTab(QString());
        empty->Memo->setFocus();
        const double baseline = timeMs([&] { QTest::keyClick(empty->Memo, Qt::Key_A); }, 21);
        report(QStringLiteral("typing one character into a 10 MB tab"), ms, baseline, QStringLiteral("<= 3x"));
        // The same with a long line in it, held as several blocks: the status
        // bar counts lines over the blocks before the caret.
        TEditorTab *mixed = w->NewTab(QString());
        loadText(w.get(), mixed, text10 + QString(20000, u'x'));
        mixed->Memo->moveCursor(QTextCursor::End);
        mixed->Memo->setFocus();
        const double msMixed = timeMs([&] { QTest::keyClick(mixed->Memo, Qt::Key_A); }, 21);
        report(QStringLiteral("typing into a 10 MB tab holding a long line"), msMixed, baseline, QStringLiteral("<= 3x"));
    }

    if (!longLinesOnly) {
        // What an idle save costs the window's thread with one dirty 10 MB
        // tab (the other tabs unchanged); baseline: the same save with the
        // tab unchanged. The same window: a second one would not get the
        // store while this one holds it.
        TfrmMain *idle = w.get();
        TEditorTab *big = idle->NewTab(QString());
        loadText(idle, big, text10);
        idle->SaveSession();
        const double ms = timeMs([&] { idle->IdleSaveTick(); }, 5, [&] {
            idle->SaveSession(); // waits for the last one
            big->Memo->insertPlainText(QStringLiteral("a"));
        });
        const double baseline = timeMs([&] { idle->IdleSaveTick(); }, 5, [&] { idle->SaveSession(); });
        report(QStringLiteral("idle save, one dirty 10 MB tab (window thread)"), ms, baseline, QStringLiteral("< 50 ms"));
    }

    {
        // Single-line files: open until the window has shown the text and
        // answered a key ("ready"), then one keystroke until shown, at the
        // end and in the middle of the line, against the same for as many
        // bytes in 80-character lines.
        QByteArray alnum(5 * 1000 * 1000, 'a');
        quint32 seed = 14;
        for (char &c : alnum) {
            seed = seed * 1103515245u + 12345u;
            c = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
        }
        QByteArray json;
        for (int i = 0; json.size() < 2 * 1000 * 1000; ++i)
            json += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item-" + QByteArray::number(i)
                    + "\",\"tags\":[\"a-b\",\"c.d\",\"x-1\"],\"v\":1.5},";
        const QList<QPair<QString, QByteArray>> inputs{
            {QStringLiteral("200 000 hyphens"), QByteArray(200 * 1000, '-')},
            {QStringLiteral("400 KB of a-b-1-- patterns"), QByteArray("a-b-1--").repeated(400 * 1000 / 7)},
            {QStringLiteral("5 MB letters and digits"), alnum},
            {QStringLiteral("2 MB minified JSON"), json}};
        for (const auto &[name, bytes] : inputs) {
            const QString single = dir.filePath(QStringLiteral("single.txt"));
            const QString lines = dir.filePath(QStringLiteral("lines.txt"));
            writeFile(single, bytes);
            writeFile(lines, generateText(bytes.size()));
            auto typeKey = [&] {
                QTest::keyClick(w->CurrentTab()->Memo, Qt::Key_A);
                QCoreApplication::processEvents();
            };
            auto openAndType = [&](const QString &path, double *typeEnd, double *typeMiddle) {
                QElapsedTimer t;
                t.start();
                w->OpenFileInTab(path);
                waitForLoads(w.get());
                QCoreApplication::processEvents();
                typeKey();
                const double readyMs = t.nsecsElapsed() / 1e6;
                w->CurrentTab()->Memo->moveCursor(QTextCursor::End);
                *typeEnd = timeMs(typeKey, 3);
                QTextCursor middle(w->CurrentTab()->Memo->document());
                middle.setPosition(w->CurrentTab()->Memo->document()->characterCount() / 2);
                w->CurrentTab()->Memo->setTextCursor(middle);
                *typeMiddle = timeMs(typeKey, 3);
                w->CloseTab(w->CurrentTab());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return readyMs;
            };
            double endSingle = 0, endLines = 0, middleSingle = 0, middleLines = 0;
            const double openLines = openAndType(lines, &endLines, &middleLines);
            const double openSingle = openAndType(single, &endSingle, &middleSingle);
            report(QStringLiteral("ready, one line: ") + name, openSingle, openLines, QStringLiteral("< 2 s"));
            report(QStringLiteral("type at the end of one line: ") + name, endSingle, endLines, QStringLiteral("< 100 ms"));
            report(QStringLiteral("type in the middle of one line: ") + name, middleSingle, middleLines,
                   QStringLiteral("< 100 ms"));
        }
    }

    if (longLinesOnly)
        return 0;
    benchFirstFind(dir, 3);
    benchTyping(w.get(), path10, 5);
    benchSave(w.get(), dir, path10, 5);
    benchHandOff(dir);

    {
        w.reset();
        QDir(TfrmMain::SessionDir()).removeRecursively(); // an empty session
        QElapsedTimer t;
        t.start();
        auto first = freshWindow();
        const double ms = t.nsecsElapsed() / 1e6;
        report(QStringLiteral("first window shown, empty session (in process)"), ms, 0, QStringLiteral("report only"));
    }
    return 0;
}
