// Files that other programs change, replace or remove while they are open:
// the stamps that tell a change from a touch, and through the real window
// what a clean tab, a dirty tab, a tab in front and one behind do about it.
#include "windowfixture.h"

#include "files/textcodec.h"
#include "files/diskstate.h"
#include "files/documentloader.h"
#include "files/fileread.h"
#include "files/loadchunks.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cstdio>

using files::DiskChange;
using files::FileStamp;

static FileStamp changedAt(FileStamp s, qint64 ctimeNs)
{
    s.ctimeNs = ctimeNs;
    return s;
}

static FileStamp stamp(bool exists, quint64 inode, qint64 size, qint64 mtimeNs, const QByteArray &sum = {})
{
    FileStamp s;
    s.known = true;
    s.exists = exists;
    s.device = 7;
    s.inode = inode;
    s.size = size;
    s.mtimeNs = mtimeNs;
    s.sum = sum;
    return s;
}

// Another program writing a file: in place (the same file) or a new file
// renamed over the old one, as editors and sync clients do.
static void rewriteInPlace(const QString &path, const QByteArray &bytes)
{
    writeBytes(path, bytes);
}

static void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".other~");
    writeBytes(temporary, bytes);
    QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
}

// Sets the file's modification time to `seconds` after the epoch.
static void touch(const QString &path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

static void moveFile(const QString &from, const QString &to)
{
    QVERIFY(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0);
}

static QString text(const TEditorTab *tab)
{
    return tab->buffer()->text();
}

static QString reloaded(const QString &name)
{
    return QStringLiteral("Reloaded: %1 changed on disk").arg(name);
}

static const QString kAskReload = QStringLiteral("%1 was changed by another program. Reload it and lose your changes in Quillet?");
static const QString kAskOverwrite =
    QStringLiteral("%1 was changed by another program since it was opened. Overwrite it with the text in Quillet?");

class TestDiskChanges : public QObject
{
    Q_OBJECT
    WindowFixture f;
    QStringList messages; // every message the status bar showed

    void startWatchingMessages()
    {
        messages.clear();
        connect(f.w->statusBar(), &QStatusBar::messageChanged, this, [this](const QString &m) {
            if (!m.isEmpty())
                messages.append(m);
        });
    }
    TEditorTab *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = f.file(name);
        writeBytes(path, bytes);
        f.w->OpenFileInTab(path);
        return f.tabNamed(name);
    }
    // Another file, clean in a tab of its own, changed after everything the
    // test did: once its reload shows, every check up to that change is done.
    void settle()
    {
        TEditorTab *current = f.tab();
        TEditorTab *marker = f.tabNamed(QStringLiteral("marker.txt"));
        if (!marker)
            marker = open(QStringLiteral("marker.txt"), "m");
        if (current && current != marker)
            f.clickTab(current);
        const QString next = text(marker) + QStringLiteral("m");
        replaceByRename(f.file(QStringLiteral("marker.txt")), next.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(text(marker), next, 10000);
    }

private slots:
    void init()
    {
        f.start();
        startWatchingMessages();
    }
    void cleanup()
    {
        files::fileOperationHook = nullptr;
        f.w.reset();
    }

    // --- the stamps, without a window

    void compareStamps_data()
    {
        QTest::addColumn<FileStamp>("recorded");
        QTest::addColumn<FileStamp>("now");
        QTest::addColumn<QByteArray>("sumNow");
        QTest::addColumn<DiskChange>("expected");
        QTest::addColumn<bool>("readsTheFile");
        const FileStamp read = stamp(true, 10, 5, 1000, "abc");
        const FileStamp gone = stamp(false, 0, -1, 0);
        QTest::newRow("unchanged") << read << stamp(true, 10, 5, 1000) << QByteArray("x") << DiskChange::None << false;
        QTest::newRow("nothing recorded") << FileStamp() << read << QByteArray("x") << DiskChange::None << false;
        QTest::newRow("other size") << read << stamp(true, 10, 6, 1000) << QByteArray("abc") << DiskChange::Changed
                                    << false;
        QTest::newRow("nanoseconds later, same bytes") << read << stamp(true, 10, 5, 1001) << QByteArray("abc")
                                                       << DiskChange::Touched << true;
        QTest::newRow("nanoseconds later, other bytes") << read << stamp(true, 10, 5, 1001) << QByteArray("abd")
                                                        << DiskChange::Changed << true;
        QTest::newRow("new file, same bytes") << read << stamp(true, 11, 5, 1000) << QByteArray("abc")
                                              << DiskChange::Touched << true;
        QTest::newRow("new file, other bytes") << read << stamp(true, 11, 5, 1000) << QByteArray("xyz")
                                               << DiskChange::Changed << true;
        QTest::newRow("cannot be read now") << read << stamp(true, 10, 5, 1001) << QByteArray()
                                            << DiskChange::Changed << true;
        QTest::newRow("no checksum recorded") << stamp(true, 10, 5, 1000) << stamp(true, 10, 5, 1001)
                                              << QByteArray("abc") << DiskChange::Changed << false;
        QTest::newRow("gone") << read << gone << QByteArray() << DiskChange::Gone << false;
        QTest::newRow("still not there") << gone << gone << QByteArray() << DiskChange::None << false;
        QTest::newRow("there again") << gone << read << QByteArray("abc") << DiskChange::Changed << false;
        FileStamp pipe = stamp(true, 12, 0, 2000);
        pipe.regular = false;
        QTest::newRow("no regular file now") << read << pipe << QByteArray() << DiskChange::Gone << false;
        QTest::newRow("a file again after a pipe") << pipe << read << QByteArray("abc") << DiskChange::Changed << false;
        // The status change time moves with every write, also one that
        // keeps the size and sets the modification time back.
        const FileStamp statusRead = changedAt(read, 500);
        QTest::newRow("status changed, same bytes") << statusRead << changedAt(read, 600) << QByteArray("abc")
                                                    << DiskChange::Touched << true;
        QTest::newRow("status changed, other bytes") << statusRead << changedAt(read, 600) << QByteArray("abd")
                                                     << DiskChange::Changed << true;
        QTest::newRow("status change time not recorded") << read << changedAt(read, 600) << QByteArray("abd")
                                                         << DiskChange::None << false;
        // Our own write is read once, though the state agrees: another
        // program may have written in the same tick of the clock.
        FileStamp ours = statusRead;
        ours.verify = true;
        QTest::newRow("our write, same bytes") << ours << statusRead << QByteArray("abc") << DiskChange::Touched
                                               << true;
        QTest::newRow("our write, other bytes") << ours << statusRead << QByteArray("abd") << DiskChange::Changed
                                                << true;
    }
    void compareStamps()
    {
        QFETCH(FileStamp, recorded);
        QFETCH(FileStamp, now);
        QFETCH(QByteArray, sumNow);
        QFETCH(DiskChange, expected);
        QFETCH(bool, readsTheFile);
        bool read = false;
        QCOMPARE(files::compareStamps(recorded, now,
                                      [&] {
                                          read = true;
                                          return sumNow;
                                      }),
                 expected);
        QCOMPARE(read, readsTheFile);
    }

    // A file that keeps changing settles once it stays as it is for a
    // while: each look gives the state seen (by size here) and the time.
    void changeBurstSettles_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<bool>>("settled");
        const int wait = int(files::ChangeBurst::kSettleMs);
        QTest::newRow("one change, looked at again later") << QList<int>{5, 5} << QList<int>{0, wait}
                                                          << QList<bool>{false, true};
        QTest::newRow("too soon") << QList<int>{5, 5} << QList<int>{0, wait - 1} << QList<bool>{false, false};
        QTest::newRow("a log written every 10 ms")
            << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{0, 10, 20, 30, 40, 50} << QList<bool>(6, false);
        QTest::newRow("still written after the wait")
            << QList<int>{1, 2, 3} << QList<int>{0, wait - 10, 2 * wait - 20} << QList<bool>{false, false, false};
        QTest::newRow("written, then quiet") << QList<int>{1, 2, 3, 3, 3} << QList<int>{0, 10, 20, 500, wait + 20}
                                             << QList<bool>{false, false, false, false, true};
        QTest::newRow("changes again after settling") << QList<int>{1, 1, 2, 2}
                                                      << QList<int>{0, wait, wait + 5, 2 * wait + 5}
                                                      << QList<bool>{false, true, false, true};
    }
    void changeBurstSettles()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, times);
        QFETCH(QList<bool>, settled);
        files::ChangeBurst burst;
        for (int i = 0; i < sizes.size(); ++i) {
            QCOMPARE(burst.settled(stamp(true, 10, sizes[i], 1000), times[i]), settled[i]);
            if (!settled[i])
                QVERIFY(burst.waitMs(times[i]) > 0);
        }
    }

    void stampsAsText_data()
    {
        QTest::addColumn<FileStamp>("written");
        QTest::newRow("file") << stamp(true, 123456789012ULL, 42, 1702654321123456789LL, "0011aabbccddeeff");
        QTest::newRow("without checksum") << stamp(true, 5, 0, 0);
        QTest::newRow("gone") << stamp(false, 0, -1, 0);
        QTest::newRow("unknown") << FileStamp();
        QTest::newRow("with its status change time")
            << changedAt(stamp(true, 9, 3, 1702654321123456789LL, "ab"), 1702654322987654321LL);
    }
    void stampsAsText()
    {
        QFETCH(FileStamp, written);
        const FileStamp back = files::stampFromText(files::stampToText(written));
        QCOMPARE(back.known, written.known);
        QVERIFY(back.sameState(written));
        QCOMPARE(back.sum, written.sum);
        QCOMPARE(back.ctimeNs, written.ctimeNs);
    }

    // A store of an earlier version has no status change time in its stamps.
    void stampOfAnEarlierVersion()
    {
        const FileStamp back = files::stampFromText("1 1 2 3 4 5 abc");
        QVERIFY(back.known);
        QCOMPARE(back.inode, 3u);
        QCOMPARE(back.mtimeNs, 5);
        QCOMPARE(back.ctimeNs, 0);
        QCOMPARE(back.sum, QByteArray("abc"));
    }

    void damagedStampTextIsUnknown_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("dash") << QByteArray("-");
        QTest::newRow("short") << QByteArray("1 1 2 3 4 5");
        QTest::newRow("not a number") << QByteArray("1 1 2 x 4 5 -");
        QTest::newRow("long") << QByteArray("1 1 2 3 4 5 - 6");
        QTest::newRow("status time not a number") << QByteArray("1 1 2 3 4 5 - cx");
    }
    void damagedStampTextIsUnknown()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!files::stampFromText(line).known);
    }

    void stampOfAFile()
    {
        const QString path = f.file("s.txt");
        QVERIFY(!files::stampOf(path).exists);
        writeBytes(path, "hello");
        touch(path, 1000000000);
        const FileStamp s = files::stampOf(path);
        QVERIFY(s.exists && s.regular);
        QCOMPARE(s.size, 5);
        QCOMPARE(s.mtimeNs, 1000000000LL * 1000000000LL);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(s.inode, quint64(st.st_ino));
        replaceByRename(path, "hello");
        QVERIFY(files::stampOf(path).inode != s.inode);
    }

    void caretPlaceInNewText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("offset");
        QTest::newRow("same place") << "ab\ncdef\ng" << 1 << 2 << 5;
        QTest::newRow("line shorter") << "ab\ncd\ng" << 1 << 9 << 5;
        QTest::newRow("fewer lines") << "ab\ncd" << 7 << 1 << 4;
        QTest::newRow("fewer lines, last shorter") << "ab\ncd" << 7 << 9 << 5;
        QTest::newRow("empty text") << "" << 3 << 3 << 0;
        QTest::newRow("start") << "ab" << 0 << 0 << 0;
        QTest::newRow("empty last line") << "ab\n" << 1 << 4 << 3;
    }
    void caretPlaceInNewText()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, offset);
        QCOMPARE(files::offsetOfLineColumn(text, line, column), offset);
    }

    // --- saving over a changed file

    // The change is made just before Save, so only the save's own look
    // can find it.
    void savingOverAChangedFileAsks_data()
    {
        QTest::addColumn<bool>("byRename");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("rewritten, No") << false << QMessageBox::No;
        QTest::newRow("rewritten, Yes") << false << QMessageBox::Yes;
        QTest::newRow("replaced, No") << true << QMessageBox::No;
        QTest::newRow("replaced, Yes") << true << QMessageBox::Yes;
    }
    void savingOverAChangedFileAsks()
    {
        QFETCH(bool, byRename);
        QFETCH(QMessageBox::StandardButton, answer);
        open("doc.txt", "first");
        QTest::keyClicks(f.memo(), "mine ");
        const QByteArray theirs = "theirs, longer";
        if (byRename)
            replaceByRename(f.file("doc.txt"), theirs);
        else
            rewriteInPlace(f.file("doc.txt"), theirs);
        f.prompts->askAnswers = {answer};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QCOMPARE(f.prompts->last().text, kAskOverwrite.arg("doc.txt"));
        if (answer == QMessageBox::No) {
            QCOMPARE(readBytes(f.file("doc.txt")), theirs);
            QVERIFY(f.tab()->isDirty());
            QCOMPARE(text(f.tab()), QStringLiteral("mine first"));
        } else {
            QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("mine first"));
            QVERIFY(!f.tab()->isDirty());
        }
        // Asked about once: the question after Save does not come again.
        settle();
        QCOMPARE(f.prompts->count("ask"), 1);
    }

    // A Yes covers the version it was asked about: a change made while the
    // question is open is asked about again, and No then keeps it.
    void changeWhileAskingIsAskedAgain_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("second");
        QTest::newRow("then No") << QMessageBox::No;
        QTest::newRow("then Yes") << QMessageBox::Yes;
    }
    void changeWhileAskingIsAskedAgain()
    {
        QFETCH(QMessageBox::StandardButton, second);
        open("doc.txt", "first");
        QTest::keyClicks(f.memo(), "mine ");
        rewriteInPlace(f.file("doc.txt"), "theirs");
        const QByteArray newest = "theirs again, never shown";
        f.prompts->whileAskShown = [&] { rewriteInPlace(f.file("doc.txt"), newest); };
        f.prompts->askAnswers = {QMessageBox::Yes, second};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 2);
        QCOMPARE(f.prompts->last().text, kAskOverwrite.arg("doc.txt"));
        QCOMPARE(readBytes(f.file("doc.txt")), second == QMessageBox::Yes ? QByteArray("mine first") : newest);
        QCOMPARE(f.tab()->isDirty(), second == QMessageBox::No);
    }

    // A file only touched, or written again with the same bytes, is no change.
    void touchedFileIsSavedWithoutQuestion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("touched") << "touch";
        QTest::newRow("same bytes by rename") << "rename";
        QTest::newRow("same bytes in place") << "rewrite";
    }
    void touchedFileIsSavedWithoutQuestion()
    {
        QFETCH(QString, how);
        open("doc.txt", "same");
        QTest::keyClicks(f.memo(), "x");
        if (how == "touch")
            touch(f.file("doc.txt"), 1234567890);
        else if (how == "rename")
            replaceByRename(f.file("doc.txt"), "same");
        else
            rewriteInPlace(f.file("doc.txt"), "same");
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 0);
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("xsame"));
    }

    // Another program writes the file in the moment after our save put it
    // in place (let in through the writer's seam, before the folder's
    // flush): that is its change, not ours, and the clean tab follows it.
    void aChangeRightAfterOurSaveIsSeen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("in place, same size") << "same size";
        QTest::newRow("in place") << "rewrite";
        QTest::newRow("replaced by rename") << "rename";
        // Saved in place (the file has a second name): written in the same
        // tick of the file system's clock, only its bytes tell it from ours.
        QTest::newRow("our save in place, then theirs, same size") << "linked";
    }
    void aChangeRightAfterOurSaveIsSeen()
    {
        QFETCH(QString, how);
        TEditorTab *doc = open("doc.txt", "first");
        QTest::keyClicks(doc->Memo, "mine ");
        static QString s_how;
        static QString s_path;
        static bool s_written;
        s_how = how;
        s_path = f.file("doc.txt");
        s_written = false;
        if (how == "linked")
            QVERIFY(::link(QFile::encodeName(s_path).constData(), QFile::encodeName(f.file("second.txt")).constData())
                    == 0);
        files::fileOperationHook = [](files::FileOperation operation, const QString &file) {
            const auto after = s_how == "linked" ? files::FileOperation::Close : files::FileOperation::FlushFolder;
            if (operation == after && !s_written
                && QFileInfo(file).fileName() == QStringLiteral("doc.txt")) {
                s_written = true;
                if (s_how == "rename")
                    replaceByRename(s_path, "theirs, by rename");
                else
                    rewriteInPlace(s_path, s_how == "rewrite" ? "theirs, longer" : "THEIRS ten");
            }
            return true;
        };
        f.menu({"File", "Save"});
        files::fileOperationHook = nullptr;
        QVERIFY(s_written);
        const QByteArray theirs = readBytes(f.file("doc.txt"));
        QVERIFY(theirs.startsWith("THEIRS") || theirs.startsWith("theirs"));
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), QString::fromUtf8(theirs), 10000);
        QVERIFY(!doc->isDirty());
        QVERIFY(messages.contains(reloaded("doc.txt")));
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // A rewrite that keeps the size and sets the modification time back is
    // a change all the same: Save asks, a clean tab follows it.
    void aRewriteKeepingSizeAndTimeIsSeen_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("dirty tab, Save asks") << true;
        QTest::newRow("clean tab reloads") << false;
    }
    void aRewriteKeepingSizeAndTimeIsSeen()
    {
        QFETCH(bool, dirty);
        const QString path = f.file("doc.txt");
        writeBytes(path, "file text");
        touch(path, 1000000000);
        f.w->OpenFileInTab(path);
        TEditorTab *doc = f.tabNamed("doc.txt");
        QVERIFY(doc);
        if (dirty)
            QTest::keyClicks(doc->Memo, "typed ");
        rewriteInPlace(path, "their txt");
        touch(path, 1000000000);
        if (!dirty) {
            QTRY_COMPARE_WITH_TIMEOUT(text(doc), QStringLiteral("their txt"), 10000);
            return;
        }
        f.prompts->askAnswers = {QMessageBox::No};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(f.prompts->last().text, kAskOverwrite.arg("doc.txt"));
        QCOMPARE(readBytes(path), QByteArray("their txt"));
    }

    // Our own saves replace the file too; none of them is taken for a change.
    void ownSavesAreNoChange()
    {
        open("doc.txt", "0");
        for (int i = 1; i <= 20; ++i) {
            QTest::keyClick(f.memo(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(f.memo(), QString::number(i % 10));
            f.menu({"File", "Save"});
            QVERIFY(!f.tab()->isDirty());
            if (i % 4 == 0)
                QTest::qWait(1); // let some watch signals in between
        }
        TEditorTab *doc = f.tab();
        settle();
        QCOMPARE(f.prompts->count("ask"), 0);
        QVERIFY(!messages.contains(reloaded("doc.txt")));
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("012345678901234567890"));
        QVERIFY(!doc->isDirty());
    }

    // --- a clean tab follows its file

    void cleanTabFollowsItsFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten in place") << "rewrite";
        QTest::newRow("replaced by rename") << "rename";
        QTest::newRow("changed twice quickly") << "twice";
        QTest::newRow("in place, same size") << "same size";
    }
    void cleanTabFollowsItsFile()
    {
        QFETCH(QString, how);
        TEditorTab *doc = open("doc.txt", "old text\r\n");
        const QString path = f.file("doc.txt");
        if (how == "rewrite") {
            rewriteInPlace(path, "new text, rewritten\r\n");
        } else if (how == "rename") {
            replaceByRename(path, "new text, rewritten\r\n");
        } else if (how == "twice") {
            replaceByRename(path, "between");
            rewriteInPlace(path, "new text, rewritten\r\n");
        } else {
            rewriteInPlace(path, "new text\r\n");
            touch(path, 1500000000); // the size and even the time tell nothing
        }
        const QString expected = how == "same size" ? "new text\n" : "new text, rewritten\n";
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), expected, 10000);
        QVERIFY(!doc->isDirty());
        QCOMPARE(f.prompts->calls.size(), 0);
        QTRY_VERIFY(messages.contains(reloaded("doc.txt")));
        // It goes on following it: the watch moved to the new file, also
        // while another program still holds the old one open.
        QFile holder(path);
        QVERIFY(holder.open(QIODevice::ReadOnly));
        replaceByRename(path, "third");
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), QStringLiteral("third"), 10000);
        rewriteInPlace(path, "fourth");
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), QStringLiteral("fourth"), 10000);
    }

    // Not after it was opened, nor after our own save, nor after the user
    // kept the tab's text over a change: each keeps the checksum of the
    // file's bytes, so a dirty tab is not asked again either.
    void touchedFileIsNotReloaded_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("opened") << "opened";
        QTest::newRow("saved") << "saved";
        QTest::newRow("kept over a change") << "kept";
    }
    void touchedFileIsNotReloaded()
    {
        QFETCH(QString, after);
        TEditorTab *doc = open("doc.txt", "text");
        if (after == "saved") {
            QTest::keyClicks(doc->editor(), "saved ");
            f.menu({"File", "Save"});
            QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("saved text"));
        } else if (after == "kept") {
            QTest::keyClicks(doc->editor(), "typed ");
            f.prompts->askAnswers = {QMessageBox::No};
            rewriteInPlace(f.file("doc.txt"), "their text");
            QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        }
        const QString shown = doc->buffer()->text();
        const QByteArray onDisk = readBytes(f.file("doc.txt"));
        touch(f.file("doc.txt"), 1400000000);
        settle(); // seen as a touch: the record follows it, checksum and all
        replaceByRename(f.file("doc.txt"), onDisk);
        settle();
        f.clickTab(doc);
        settle(); // in front again: a change would be asked about now
        QVERIFY(!messages.contains(reloaded("doc.txt")));
        QCOMPARE(f.prompts->count("ask"), after == "kept" ? 1 : 0);
        QCOMPARE(doc->buffer()->text(), shown);
        QCOMPARE(doc->isDirty(), after == "kept");
        if (after == "opened")
            QVERIFY(!f.item({"Edit", "Undo"})->isEnabled());
    }

    void reloadKeepsCaretAndViewAndIsOneUndoStep()
    {
        QByteArray bytes;
        for (int i = 0; i < 300; ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        TEditorTab *doc = open("doc.txt", bytes);
        for (int i = 0; i < 120; ++i)
            QTest::keyClick(doc->Memo, Qt::Key_Down);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(doc->Memo, Qt::Key_Right);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 121, Col 4"));
        QScrollBar *bar = doc->Memo->verticalScrollBar();
        bar->setValue(200); // the caret out of view
        const int top = bar->value();
        QVERIFY(top > 0);

        replaceByRename(f.file("doc.txt"), "changed\r\n" + bytes);
        QTRY_VERIFY_WITH_TIMEOUT(text(doc).startsWith("changed\n"), 10000);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 121, Col 4"));
        QCOMPARE(bar->value(), top);
        QVERIFY(!doc->isDirty());

        f.menu({"Edit", "Undo"});
        QCOMPARE(text(doc), QString::fromLatin1(bytes).replace("\r\n", "\n"));
        QVERIFY(doc->isDirty()); // the text is no longer the file's
    }

    void reloadOfAShorterFileKeepsTheCaretInside()
    {
        TEditorTab *doc = open("doc.txt", "one\r\ntwo\r\nthree long line");
        QTest::keyClick(doc->Memo, Qt::Key_End, Qt::ControlModifier);
        replaceByRename(f.file("doc.txt"), "1\r\n2");
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), QStringLiteral("1\n2"), 10000);
        QCOMPARE(f.panel(0), QStringLiteral("Ln 2, Col 2"));
    }

    // A large file reloads as it opens, in pieces while events run, and is
    // still one step for Undo; also when it turns out to be in the ANSI code
    // page only at its end (its pieces read as UTF-8 are replaced).
    void largeFileReloadsInPieces_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("UTF-8") << QByteArray("new last line");
        QTest::newRow("ANSI") << QByteArray("new last line caf\xE9 na\xEFve \xE0");
    }
    void largeFileReloadsInPieces()
    {
        QFETCH(QByteArray, last);
        QByteArray old;
        while (old.size() < 3 * files::kLoadChunk)
            old += "old line " + QByteArray::number(old.size()) + "\r\n";
        const QByteArray changed = "new first line d\xC3\xA9j\xC3\xA0\r\n" + old + last;
        TEditorTab *doc = open("big.txt", old);
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isLoading(), 20000);
        bool sawLoading = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] { sawLoading = sawLoading || doc->isLoading(); });
        poll.start(0);
        replaceByRename(f.file("big.txt"), changed);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(reloaded("big.txt")), 20000);
        poll.stop();
        QVERIFY(sawLoading);
        QCOMPARE(text(doc), files::decodeDocument(changed));
        QCOMPARE(doc->encoding(), last.contains('\xE9') ? QStringLiteral("ANSI") : QStringLiteral("UTF-8"));
        QVERIFY(!doc->isDirty());
        QVERIFY(!doc->Memo->isReadOnly());
        f.menu({"Edit", "Undo"});
        QCOMPARE(text(doc), QString::fromLatin1(old).replace("\r\n", "\n"));
    }

    // A reload of a large file that fails half way (memory runs out once its
    // first piece is in) leaves the tab with the text it had, marked unsaved
    // since that is no longer the file's, and editable.
    void aReloadFailingHalfWayKeepsTheTabsText_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("a clean tab") << false;
        QTest::newRow("a dirty tab, reloaded when asked") << true;
    }
    void aReloadFailingHalfWayKeepsTheTabsText()
    {
        QFETCH(bool, dirty);
        QByteArray old;
        while (old.size() < 3 * files::kLoadChunk)
            old += "old line " + QByteArray::number(old.size()) + "\r\n";
        TEditorTab *doc = open("big.txt", old);
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isLoading(), 20000);
        if (dirty) {
            QTest::keyClicks(doc->editor(), "typed ");
            f.prompts->askAnswers = {QMessageBox::Yes};
        }
        const QString before = doc->buffer()->text();
        std::atomic<int> piecesAsked{0};
        files::decodeSeam = [&] { return ++piecesAsked > 1; }; // the second piece is not decoded
        const auto noSeam = qScopeGuard([] { files::decodeSeam = nullptr; });
        replaceByRename(f.file("big.txt"), "new first line\r\n" + old);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(messages.cbegin(), messages.cend(),
                                             [](const QString &m) { return m.startsWith("Could not reload big.txt: "); }),
                                 20000);
        QCOMPARE(piecesAsked.load(), 1);
        QVERIFY(!doc->isLoading());
        QCOMPARE(doc->buffer()->text(), before);
        QVERIFY(doc->isDirty());
        QVERIFY(!f.item({"Edit", "Redo"})->isEnabled()); // the half text cannot come back
        // The file as it is now is the one the tab's text was kept over: not
        // asked about again, nor reloaded.
        settle();
        QCOMPARE(f.prompts->count("ask"), dirty ? 1 : 0);
        QVERIFY(!messages.contains(reloaded("big.txt")));
        QCOMPARE(doc->buffer()->text(), before);
        QTest::keyClick(doc->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(doc->editor(), "!");
        QCOMPARE(doc->buffer()->text(), before + u'!');
    }

    // A file is stamped before it is read: a change another program makes
    // while the bytes are read shows afterwards, and the clean tab then
    // follows it. Large files are read on a thread of their own.
    void aChangeWhileAFileIsReadIsFollowed_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("small") << qsizetype(100);
        QTest::newRow("large") << 3 * files::kLoadChunk;
    }
    void aChangeWhileAFileIsReadIsFollowed()
    {
        QFETCH(qsizetype, size);
        QByteArray old;
        while (old.size() < size)
            old += "old line " + QByteArray::number(old.size()) + "\r\n";
        const QByteArray changed = "changed while read\r\n" + old;
        const QString path = f.file("doc.txt");
        writeBytes(path, old);
        const QString next = f.file("doc.txt.other~");
        writeBytes(next, changed);
        std::atomic<bool> done{false};
        files::readStepSeam = [&](const QString &shown) { // as another program replaces the file
            if (shown == QDir::toNativeSeparators(path) && !done.exchange(true))
                std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData());
        };
        const auto noSeam = qScopeGuard([] { files::readStepSeam = nullptr; });
        f.w->OpenFileInTab(path);
        TEditorTab *doc = f.tabNamed("doc.txt");
        QVERIFY(doc);
        QTRY_VERIFY_WITH_TIMEOUT(done && !doc->isLoading(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(reloaded("doc.txt")), 20000);
        QVERIFY(doc->buffer()->text() == files::decodeDocument(changed));
        QVERIFY(!doc->isDirty());
    }

    // A reload is cut short (the window ends, or the program is killed after
    // an idle save) while the new text fills in: the store keeps the tab by
    // its file's name, never the half of the text that was in, so the next
    // start shows the file and a Save cannot cut it short. Also for a tab
    // whose unsaved changes the user gave up for the reload.
    void aReloadCutShortKeepsTheFileNotItsHalf_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("a clean tab") << false;
        QTest::newRow("a dirty tab, reloaded when asked") << true;
    }
    void aReloadCutShortKeepsTheFileNotItsHalf()
    {
        QFETCH(bool, dirty);
        auto lines = [](const char *word, qsizetype size) {
            QByteArray bytes;
            while (bytes.size() < size)
                bytes += QByteArray(word) + " line " + QByteArray::number(bytes.size()) + "\r\n";
            return bytes;
        };
        TEditorTab *doc = open("big.txt", lines("old", 3 * files::kLoadChunk));
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isLoading(), 20000);
        if (dirty) {
            QTest::keyClicks(doc->Memo, "typed ");
            f.prompts->askAnswers = {QMessageBox::Yes};
        }
        const QByteArray changed = lines("new", 40 * files::kLoadChunk);
        replaceByRename(f.file("big.txt"), changed);
        QTRY_VERIFY_WITH_TIMEOUT(doc->isLoading() && doc->editBuffer()->text().startsWith(u"new line"), 20000); // shown
        QVERIFY(f.w->SaveSession()); // what an idle save writes just before a kill
        f.w.reset();                  // and nothing at the end
        f.start({}, true);
        f.waitForLoads();
        TEditorTab *back = f.tabNamed(QStringLiteral("big.txt"));
        QVERIFY(back);
        QVERIFY(!back->isDirty());
        QVERIFY(text(back) == files::decodeDocument(changed));
        f.clickTab(back);
        f.menu({"File", "Save"});
        QVERIFY(readBytes(f.file("big.txt")) == changed);
    }

    // --- a dirty tab asks

    void dirtyTabAsks_data() { savingOverAChangedFileAsks_data(); }
    void dirtyTabAsks()
    {
        QFETCH(bool, byRename);
        QFETCH(QMessageBox::StandardButton, answer);
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        f.prompts->askAnswers = {answer};
        const QByteArray theirs = "their text";
        if (byRename)
            replaceByRename(f.file("doc.txt"), theirs);
        else
            rewriteInPlace(f.file("doc.txt"), theirs);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QCOMPARE(f.prompts->last().text, kAskReload.arg("doc.txt"));
        if (answer == QMessageBox::Yes) {
            QCOMPARE(text(doc), QStringLiteral("their text"));
            QVERIFY(!doc->isDirty());
            f.menu({"Edit", "Undo"});
            QCOMPARE(text(doc), QStringLiteral("typed file text"));
            QVERIFY(doc->isDirty());
            return;
        }
        QCOMPARE(text(doc), QStringLiteral("typed file text"));
        QVERIFY(doc->isDirty());
        settle();
        f.clickTab(doc);
        settle(); // shown again: not asked again about the same change
        f.clickTab(doc);
        QCOMPARE(f.prompts->count("ask"), 1);
        // The user chose to keep this text over that file: Save asks nothing.
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 1);
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("typed file text"));
    }

    void eachChangeIsAskedAboutOnce()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        rewriteInPlace(f.file("doc.txt"), "second");
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        replaceByRename(f.file("doc.txt"), "third, longer");
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 2, 10000);
        QCOMPARE(text(doc), QStringLiteral("typed file text"));
        // Kept twice; a save now goes over the third state without a question.
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 2);
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("typed file text"));
    }

    // A log written every 10 ms into the file of a dirty tab in front: no
    // question while it is being written, the status bar says so, and one
    // question once it stops.
    void aFileThatKeepsChangingIsAskedAboutOnce()
    {
        TEditorTab *doc = open("log.txt", "start\n");
        QTest::keyClicks(doc->Memo, "typed ");
        QFile log(f.file("log.txt"));
        QVERIFY(log.open(QIODevice::Append));
        int lines = 0;
        QTimer logger;
        QElapsedTimer sinceLast;
        qint64 longestPause = 0; // a machine too busy to run the logger lets the file stand still
        connect(&logger, &QTimer::timeout, this, [&] {
            if (sinceLast.isValid())
                longestPause = qMax(longestPause, sinceLast.restart());
            else
                sinceLast.start();
            log.write("line " + QByteArray::number(++lines) + '\n');
            log.flush();
        });
        logger.start(10);
        // As long as a user would take to give up on typing: 300 lines.
        QTRY_VERIFY_WITH_TIMEOUT(lines >= 300, 60000);
        if (longestPause < files::ChangeBurst::kSettleMs / 2)
            QCOMPARE(f.prompts->count("ask"), 0);
        QVERIFY(messages.contains(QStringLiteral("log.txt is being changed by another program")));
        logger.stop();
        log.close();
        const int asked = f.prompts->count("ask");
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), asked + 1, 10000);
        QCOMPARE(f.prompts->last().text, kAskReload.arg("log.txt"));
        settle();
        QCOMPARE(f.prompts->count("ask"), asked + 1);
        QCOMPARE(text(doc), QStringLiteral("typed start\n"));
    }

    // Saving over a file that changes under every question: asked again
    // once, then the save goes over it as the user asked twice.
    void aFileChangingUnderEveryQuestionIsAskedTwiceAtASave()
    {
        open("doc.txt", "first");
        QTest::keyClicks(f.memo(), "mine ");
        int lines = 0;
        std::function<void()> change;
        change = [&] {
            writeBytes(f.file("doc.txt"), "log line " + QByteArray::number(++lines));
            f.prompts->whileAskShown = change;
        };
        change();
        f.prompts->askAnswers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 2);
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("mine first"));
        QVERIFY(!f.tab()->isDirty());
        f.prompts->whileAskShown = {};
    }

    // While the question is up (its box runs the events), the file changes
    // again: no second question comes over the first; it comes after.
    void noQuestionOverAQuestion()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        QFileSystemWatcher seen({f.file("doc.txt")});
        int asksWhileUp = -1;
        f.prompts->whileAskShown = [&] {
            const int before = f.prompts->count("ask");
            QSignalSpy changed(&seen, &QFileSystemWatcher::fileChanged);
            rewriteInPlace(f.file("doc.txt"), "changed while asked");
            QVERIFY(changed.wait(10000));
            QTest::qWait(1500); // the user reads the box; the window's checks come due
            asksWhileUp = f.prompts->count("ask") - before;
        };
        rewriteInPlace(f.file("doc.txt"), "first change");
        QTRY_COMPARE_WITH_TIMEOUT(asksWhileUp, 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 2, 10000);
        QCOMPARE(text(doc), QStringLiteral("typed file text"));
    }

    // The question waits until the tab is shown, and then comes once.
    void backgroundTabIsAskedWhenShown()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        TEditorTab *other = open("other.txt", "other");
        QCOMPARE(f.tab(), other);
        rewriteInPlace(f.file("doc.txt"), "theirs");
        settle();
        QCOMPARE(f.prompts->count("ask"), 0);
        f.prompts->askAnswers = {QMessageBox::Yes};
        f.clickTab(doc);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        QCOMPARE(f.prompts->last().text, kAskReload.arg("doc.txt"));
        QCOMPARE(text(doc), QStringLiteral("theirs"));
    }

    // A clean tab behind follows its file at once.
    void cleanBackgroundTabReloads()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        open("other.txt", "other");
        replaceByRename(f.file("doc.txt"), "theirs");
        QTRY_COMPARE_WITH_TIMEOUT(text(doc), QStringLiteral("theirs"), 10000);
        QVERIFY(f.tab() != doc);
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // A window the user is not looking at asks once it is activated again.
    void inactiveWindowAsksWhenActivated()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        rewriteInPlace(f.file("doc.txt"), "theirs");
        settle();
        QCOMPARE(f.prompts->count("ask"), 0);
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
    }

    // --- a file deleted or moved away

    // Typed, then the file changed (the user kept the text) or went: undo
    // back to the text once read leaves a text no file holds, still unsaved.
    void undoAfterTheFileChangedOrWentStaysUnsaved_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("kept over a change") << false;
        QTest::newRow("gone") << true;
    }
    void undoAfterTheFileChangedOrWentStaysUnsaved()
    {
        QFETCH(bool, gone);
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        if (gone) {
            QVERIFY(QFile::remove(f.file("doc.txt")));
            QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("doc.txt no longer exists on disk")), 10000);
        } else {
            f.prompts->askAnswers = {QMessageBox::No};
            replaceByRename(f.file("doc.txt"), "their text");
            QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        }
        while (f.item({"Edit", "Undo"})->isEnabled())
            f.menu({"Edit", "Undo"});
        QCOMPARE(text(doc), QStringLiteral("file text"));
        QVERIFY(doc->isDirty());
    }

    void goneFileMarksTheTabAndSaveBringsItBack_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("deleted") << false;
        QTest::newRow("moved away") << true;
    }
    void goneFileMarksTheTabAndSaveBringsItBack()
    {
        QFETCH(bool, moved);
        TEditorTab *doc = open("doc.txt", "kept text");
        if (moved)
            moveFile(f.file("doc.txt"), f.file("elsewhere.txt"));
        else
            QVERIFY(QFile::remove(f.file("doc.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(doc->isDirty(), 10000);
        QCOMPARE(f.caption(doc), QStringLiteral("doc.txt *   \u00D7"));
        QTRY_VERIFY(messages.contains(QStringLiteral("doc.txt no longer exists on disk")));
        QCOMPARE(text(doc), QStringLiteral("kept text"));
        QTest::keyClicks(doc->Memo, "x"); // undone: still no file holds it
        f.menu({"Edit", "Undo"});
        QCOMPARE(text(doc), QStringLiteral("kept text"));
        QVERIFY(doc->isDirty());
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->calls.size(), 0);
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("kept text"));
        QVERIFY(!doc->isDirty());
        settle();
        QCOMPARE(f.prompts->calls.size(), 0);
    }

    // Anything but a regular file in the file's place (a folder, a pipe, a
    // link to a pipe or to a device) holds none of its text: the tab keeps
    // it, marked unsaved, as for a deleted file, and so does the next start.
    void nonFileInItsPlaceIsLikeGone_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to a pipe") << "link to pipe";
        QTest::newRow("link to a device") << "link to device";
    }
    void nonFileInItsPlaceIsLikeGone()
    {
        QFETCH(QString, what);
        TEditorTab *doc = open("doc.txt", "kept text");
        const QString path = f.file("doc.txt");
        const QByteArray name = QFile::encodeName(path);
        const QByteArray aside = QFile::encodeName(f.file("aside"));
        // In one step, as far as the window can see: no events run between.
        if (what == "folder") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (what == "pipe") {
            QVERIFY(::mkfifo(aside.constData(), 0600) == 0);
        } else if (what == "link to pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(f.file("fifo")).constData(), 0600) == 0);
            QVERIFY(::symlink(QFile::encodeName(f.file("fifo")).constData(), aside.constData()) == 0);
        } else {
            QVERIFY(::symlink("/dev/null", aside.constData()) == 0);
        }
        if (what != "folder")
            QVERIFY(std::rename(aside.constData(), name.constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(doc->isDirty(), 10000);
        QTRY_VERIFY(messages.contains(QStringLiteral("doc.txt no longer exists on disk")));
        QCOMPARE(text(doc), QStringLiteral("kept text"));
        f.closeWindow();
        f.start({}, true);
        doc = f.tabNamed("doc.txt");
        QVERIFY(doc);
        QCOMPARE(text(doc), QStringLiteral("kept text"));
        QVERIFY(doc->isDirty());
    }

    // Moved away and back as it was: the tab is clean again; back with
    // other content: a change like any other.
    void fileComingBack_data()
    {
        QTest::addColumn<bool>("typedMeanwhile");
        QTest::addColumn<bool>("otherContent");
        QTest::newRow("same file, tab untouched") << false << false;
        QTest::newRow("other content, tab untouched") << false << true;
        QTest::newRow("same file, typed meanwhile") << true << false;
        QTest::newRow("other content, typed meanwhile") << true << true;
    }
    void fileComingBack()
    {
        QFETCH(bool, typedMeanwhile);
        QFETCH(bool, otherContent);
        TEditorTab *doc = open("doc.txt", "kept text");
        moveFile(f.file("doc.txt"), f.file("aside.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(doc->isDirty(), 10000);
        if (typedMeanwhile)
            QTest::keyClicks(doc->Memo, "typed ");
        f.prompts->askAnswers = {QMessageBox::No};
        if (otherContent)
            replaceByRename(f.file("aside.txt"), "other content");
        moveFile(f.file("aside.txt"), f.file("doc.txt"));
        settle();
        const QString mine = typedMeanwhile ? "typed kept text" : "kept text";
        if (!typedMeanwhile) {
            QCOMPARE(f.prompts->count("ask"), 0);
            QCOMPARE(text(doc), otherContent ? QStringLiteral("other content") : mine);
            QVERIFY(!doc->isDirty());
            return;
        }
        f.clickTab(doc);
        if (otherContent) {
            QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
            QCOMPARE(f.prompts->last().text, kAskReload.arg("doc.txt"));
        } else {
            settle();
            QCOMPARE(f.prompts->count("ask"), 0);
        }
        QCOMPARE(text(doc), mine);
        QVERIFY(doc->isDirty());
    }

    // Back as it was, then gone once more: missed once more.
    void fileGoneAgainAfterComingBack()
    {
        TEditorTab *doc = open("doc.txt", "kept text");
        moveFile(f.file("doc.txt"), f.file("aside.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(doc->isDirty(), 10000);
        moveFile(f.file("aside.txt"), f.file("doc.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isDirty(), 10000);
        QCOMPARE(f.caption(doc), QStringLiteral("doc.txt   \u00D7"));
        QVERIFY(QFile::remove(f.file("doc.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(doc->isDirty(), 10000);
        QCOMPARE(f.caption(doc), QStringLiteral("doc.txt *   \u00D7"));
    }

    // --- across restarts

    void restoredDirtyTabAsksAboutAChangeMadeMeanwhile_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed while closed") << true;
        QTest::newRow("unchanged") << false;
    }
    void restoredDirtyTabAsksAboutAChangeMadeMeanwhile()
    {
        QFETCH(bool, changed);
        open("doc.txt", "file text");
        QTest::keyClicks(f.memo(), "typed ");
        f.closeWindow();
        if (changed)
            replaceByRename(f.folders->path("doc.txt"), "changed while closed");
        f.start({}, true, [](FakePrompts *p) { p->askAnswers = {QMessageBox::No}; });
        startWatchingMessages();
        TEditorTab *doc = f.tabNamed("doc.txt");
        QVERIFY(doc);
        QCOMPARE(text(doc), QStringLiteral("typed file text"));
        if (changed) {
            QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
            QCOMPARE(f.prompts->last().text, kAskReload.arg("doc.txt"));
        } else {
            settle();
            QCOMPARE(f.prompts->count("ask"), 0);
        }
        QVERIFY(doc->isDirty());
        // Kept: the next run does not ask again about the same file, nor
        // after another program only touched it while Quillet was closed.
        f.closeWindow();
        f.start({}, true);
        startWatchingMessages();
        settle();
        QCOMPARE(f.prompts->count("ask"), 0);
        f.closeWindow();
        const QByteArray onDisk = readBytes(f.folders->path("doc.txt"));
        touch(f.folders->path("doc.txt"), 1300000000);
        replaceByRename(f.folders->path("doc.txt"), onDisk);
        f.start({}, true);
        startWatchingMessages();
        settle();
        QCOMPARE(f.prompts->count("ask"), 0);
        QCOMPARE(f.tabNamed("doc.txt")->buffer()->text(), QStringLiteral("typed file text"));
    }

    // Killed right after a save, before the store took it in: the next start
    // finds the file holding just the tab's text, which is no other
    // program's change. The tab comes back clean; nothing is asked.
    void aKillRightAfterASaveIsNoChange()
    {
        open("doc.txt", "file text");
        QTest::keyClicks(f.memo(), "typed ");
        QVERIFY(f.w->SaveSession());
        f.menu({"File", "Save"});
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("typed file text"));
        f.w.reset(); // as a kill: the store still holds the unsaved tab
        f.start({}, true);
        startWatchingMessages();
        TEditorTab *doc = f.tabNamed("doc.txt");
        QVERIFY(doc);
        f.clickTab(doc);
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isDirty(), 10000);
        QCOMPARE(f.prompts->count("ask"), 0);
        QCOMPARE(text(doc), QStringLiteral("typed file text"));
        QTest::keyClicks(doc->Memo, "more ");
        f.menu({"File", "Save"});
        QCOMPARE(f.prompts->count("ask"), 0);
    }

    void restoredCleanTabLoadsTheFileAsItIsNow()
    {
        open("doc.txt", "file text");
        f.closeWindow();
        replaceByRename(f.folders->path("doc.txt"), "changed while closed");
        f.start({}, true);
        QCOMPARE(text(f.tabNamed("doc.txt")), QStringLiteral("changed while closed"));
        QCOMPARE(f.prompts->calls.size(), 0);
    }
};

QTEST_MAIN(TestDiskChanges)
#include "tst_diskchanges.moc"
