// Saving into the file itself where a replace by rename would change it:
// another owner, hard links, a folder the user may not write. Runs as root;
// the unprivileged cases switch the effective user to "nobody".
#include "files/inplacesave.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

// Plain numbers, as chown takes them, so no lookup of a user name is needed.
static const uid_t kNobody = 65534;
static const gid_t kNoGroup = 65534;

// A file that cannot be opened gives a marker text, not empty bytes, so a comparison with an empty
// expected content cannot pass by mistake.
static QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening for writing truncates the existing file and does not replace it, so inode, owner and
// hard links stay. The loops below rely on this to reset a file together with its second name. A
// failed check returns from this helper only, not from the test that called it.
static void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The word struct is required, because the function stat hides the type of the same name.
static struct stat statOf(const QString &path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

static void chownTo(const QString &path, uid_t uid, gid_t gid)
{
    QCOMPARE(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
}

// Each test runs in a temporary folder of its own. Besides the test files it holds the mount point
// of the small disk and the folder aside, where writeInPlace puts its copy of the old content. As
// aside lies outside the small disk, filling that disk leaves the copy's room alone.
class TestInPlaceSave : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString disk; // a small file system of its own, to fill up
    std::unique_ptr<SmallDisk> smallDisk;

    QString path(const QString &name) const { return tmp->filePath(name); }
    QString aside() const { return path(QStringLiteral("aside")); }

private slots:
    // A skip in initTestCase skips the whole class, so no test starts without root.
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as other users and to mount a small disk");
    }
    // Runs before each test and each data row, so links, owners and a filled disk never carry over
    // to the next row.
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        // QTemporaryDir makes the folder for its owner alone. Mode 0755 lets nobody pass through
        // and read but not create or rename files, which is the folder situation tested below.
        QFile::setPermissions(tmp->path(), QFile::Permissions(0x7755));
        disk = path(QStringLiteral("disk"));
        QDir().mkpath(disk);
        smallDisk = std::make_unique<SmallDisk>(disk, "size=256k,mode=0777");
        // In the folder cases the save runs as nobody and must be able to create its copy here,
        // hence the change of owner.
        QDir().mkpath(aside());
        chownTo(aside(), kNobody, kNoGroup);
    }
    // The disk is mounted inside the temporary folder, so it has to go before the folder can be
    // removed.
    void cleanup()
    {
        smallDisk.reset();
        tmp.reset();
    }

    void decidesWhenRenameWouldChangeTheFile_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("own file, own folder") << "plain" << false;
        QTest::newRow("no file yet") << "missing" << false;
        QTest::newRow("a second hard link") << "linked" << true;
        QTest::newRow("another owner") << "owner" << true;
        QTest::newRow("another group") << "group" << true;
        QTest::newRow("a folder the user may not write") << "folder" << true;
    }
    void decidesWhenRenameWouldChangeTheFile()
    {
        QFETCH(QString, situation);
        QFETCH(bool, inPlace);
        const QString file = path(QStringLiteral("doc.txt"));
        if (situation != QLatin1String("missing"))
            put(file, "old");
        if (situation == QLatin1String("linked"))
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
        // Only the owner changes here, and only the group in the next case, so each row has a
        // single reason for writing in place.
        if (situation == QLatin1String("owner"))
            chownTo(file, kNobody, 0);
        if (situation == QLatin1String("group"))
            chownTo(file, 0, kNoGroup);
        // The file is given to nobody while the process still acts as root, since nobody could not
        // do it. Owner and group then match the user, which leaves the folder as the only reason.
        if (situation == QLatin1String("folder")) {
            chownTo(file, kNobody, kNoGroup); // the user's own file in root's folder
            AsUser nobody(kNobody, kNoGroup);
            QVERIFY(nobody.ok);
            QCOMPARE(files::mustWriteInPlace(file), inPlace);
            return;
        }
        QCOMPARE(files::mustWriteInPlace(file), inPlace);
    }

    // The file stays the same file (inode, owner, mode, its other name sees
    // the new text); with the disk full, the old bytes stay as they were.
    void keepsTheFileWhatItWas_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("diskFull");
        // Three situations, each with and without room on the disk, make six rows.
        for (bool full : {false, true}) {
            const char *suffix = full ? ", disk full" : "";
            QTest::newRow(qPrintable(QStringLiteral("hard link%1").arg(suffix))) << "linked" << full;
            QTest::newRow(qPrintable(QStringLiteral("another owner%1").arg(suffix))) << "owner" << full;
            QTest::newRow(qPrintable(QStringLiteral("read-only folder%1").arg(suffix))) << "folder" << full;
        }
    }
    void keepsTheFileWhatItWas()
    {
        QFETCH(QString, situation);
        QFETCH(bool, diskFull);
        if (!smallDisk->mounted())
            QSKIP("cannot mount a small disk here");
        const QString folder = disk + QStringLiteral("/docs");
        // The folder is created by root, so with the usual umask nobody cannot create files in it
        // even though the disk's top folder is open to everyone.
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/doc.txt");
        // 3000 lines of 10 bytes are 30,000 bytes. The new text is either 1,000 bytes, so the file
        // must also be cut to its new length, or 200,000 bytes, so it must grow by 170,000 on a
        // disk without that room.
        const QByteArray old = QByteArray("old line\r\n").repeated(3000);
        put(file, old);
        QFile::setPermissions(file, QFile::Permissions(0x6644));
        const bool asNobody = situation == QLatin1String("folder");
        if (situation == QLatin1String("linked"))
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + "/other").constData()), 0);
        if (situation == QLatin1String("owner") || asNobody)
            chownTo(file, kNobody, kNoGroup);
        // Taken after the link, mode and owner are set up, so any difference later comes from the
        // save.
        const struct stat before = statOf(file);
        if (diskFull)
            smallDisk->fill(8 * 1024);
        const QByteArray fresh = QByteArray("new line\r\n").repeated(diskFull ? 20000 : 100);

        bool saved = false;
        QString error;
        {
            // The pointer lets just one situation switch users. The block destroys it before the
            // checks that follow.
            std::unique_ptr<AsUser> nobody;
            if (asNobody) {
                nobody = std::make_unique<AsUser>(kNobody, kNoGroup);
                QVERIFY(nobody->ok);
            }
            QVERIFY(files::mustWriteInPlace(file));
            saved = files::writeInPlace(file, fresh, aside(), &error);
        }
        // An equal inode shows that the bytes went into the existing file; a replace by rename
        // would have brought a new one.
        const struct stat after = statOf(file);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(saved, !diskFull);
        QCOMPARE(bytesOf(file), diskFull ? old : fresh);
        if (situation == QLatin1String("linked"))
            QCOMPARE(bytesOf(folder + "/other"), diskFull ? old : fresh);
        // The message must name the file that could not be saved.
        if (diskFull)
            QVERIFY2(error.contains(file), qPrintable(error));
        // The copy is gone in both outcomes: after a good save, and after the old bytes were put
        // back.
        QCOMPARE(files::leftAsideCopies(aside()), QStringList());
    }

    // Whichever operation of the save fails (writing the copy or the file,
    // an fsync, a close, a folder flush), the failure is reported and the
    // file holds its old bytes; only tidying the copy away afterwards may
    // fail unnoticed.
    void everyFailureKeepsTheOldBytes()
    {
        const QString file = path(QStringLiteral("doc.txt"));
        const QByteArray old = QByteArray("old line\n").repeated(100);
        const QByteArray fresh = QByteArray("new\n").repeated(10);
        put(file, old);
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
        QString error;
        // The first save runs without a fault to list its operations in order. Each round of the
        // loop below then repeats that save and fails one of them.
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY2(files::writeInPlace(file, fresh, aside(), &error), qPrintable(error));
        const QList<files::SeenOperation> operations = files::fileOperations();
        // Becomes the index of the first Remove, or the number of operations if there is none.
        // Indexes start at 0 and fault numbers at 1, so with the first Remove at index 6,
        // operations 1 to 6 must fail the save and number 7 is the removal itself.
        int tidying = int(operations.size());
        QList<files::FileOperation> onTheFile;
        for (int i = 0; i < operations.size(); ++i) {
            if (operations[i].file == file)
                onTheFile.append(operations[i].operation);
            if (operations[i].operation == files::FileOperation::Remove)
                tidying = qMin(tidying, i);
        }
        // Without these two checks the loop would pass even if the save never synced or checked
        // the close of the file, as there would be no such operation to fail.
        QVERIFY(onTheFile.contains(files::FileOperation::Sync));
        QVERIFY(onTheFile.contains(files::FileOperation::Close));
        for (int k = 1; k <= operations.size(); ++k) {
            // Restores the content under both names, so every round starts like the recorded one
            // and operation k is the same step.
            put(file, old);
            files::injectFault(files::FaultKind::FailAt, k);
            error.clear();
            const bool saved = files::writeInPlace(file, fresh, aside(), &error);
            files::injectFault(files::FaultKind::None, 0);
            // Names the failing step in the message. Both strings are passed in one call, so a
            // percent sign in the path is not taken for a placeholder.
            const QString where = QStringLiteral("%1, %2 of %3")
                                      .arg(k)
                                      .arg(QLatin1String(files::operationName(operations[k - 1].operation)),
                                           operations[k - 1].file);
            if (k <= tidying) {
                QVERIFY2(!saved, qPrintable(where));
                QVERIFY(!error.isEmpty());
                QVERIFY2(bytesOf(file) == old, qPrintable(where));
                QCOMPARE(bytesOf(path("other")), old);
                QCOMPARE(files::leftAsideCopies(aside()), QStringList());
            } else {
                QVERIFY2(saved, qPrintable(where));
                QCOMPARE(bytesOf(file), fresh);
                // When the removal itself fails the copy may stay behind; it is deleted here to
                // leave aside empty for the next round.
                for (const QString &copy : files::leftAsideCopies(aside()))
                    QFile::remove(copy);
            }
        }
    }

    // Killed at any moment of the save, what the next start points out as
    // the previous content is all of it, never a copy cut short.
    void aCopyCutShortIsNeverPointedOut()
    {
        const QString file = path(QStringLiteral("doc.txt"));
        const QByteArray old = QByteArray("old line\n").repeated(1000);
        put(file, old);
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
        QString error;
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY2(files::writeInPlace(file, "new", aside(), &error), qPrintable(error));
        const int operations = files::fileOperationCount();
        // Starts at 0, a stop before anything was done, and ends one short of the full count,
        // which would be a completed save.
        for (int k = 0; k < operations; ++k) {
            put(file, old);
            files::injectFault(files::FaultKind::StopAfter, k);
            // The result is ignored, since a killed process reports nothing, and the file itself
            // may hold anything. Only the copies that leftAsideCopies would point out are checked.
            files::writeInPlace(file, "new", aside(), &error);
            files::injectFault(files::FaultKind::None, 0);
            for (const QString &copy : files::leftAsideCopies(aside())) {
                QVERIFY2(bytesOf(copy) == old, qPrintable(QStringLiteral("killed after %1 operations").arg(k)));
                QFile::remove(copy);
            }
        }
    }

    // Without room for the copy of the old content nothing is touched.
    void noCopyNoSave()
    {
        const QString file = path(QStringLiteral("doc.txt"));
        put(file, "old");
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()) == 0);
        // A regular file in the folder's place stops the copy even for root, whom folder
        // permissions would not hold back.
        put(path(QStringLiteral("blocked")), "a file where the folder should be");
        QString error;
        QVERIFY(!files::writeInPlace(file, "new", path(QStringLiteral("blocked")), &error));
        QCOMPARE(bytesOf(file), QByteArray("old"));
        QVERIFY2(error.contains(QStringLiteral("copy")), qPrintable(error));
    }

    // Through the window: Ctrl+S on a file with a second name updates both.
    void saveKeepsHardLinks()
    {
        WindowFixture f;
        f.start();
        const QString file = f.file(QStringLiteral("doc.txt"));
        const QString other = f.file(QStringLiteral("other name.txt"));
        put(file, "old\r\n");
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        f.w->OpenFileInTab(file);
        // Typing goes to the end of the text, so the result read through the other name is old,
        // the CRLF and then new.
        f.memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.memo(), QStringLiteral("new"));
        QTest::keyClick(f.w.get(), Qt::Key_S, Qt::ControlModifier);
        // No prompt may appear: writing in place happens without asking the user.
        QCOMPARE(f.prompts->calls.size(), 0);
        QVERIFY(!f.tab()->isDirty());
        QCOMPARE(bytesOf(other), QByteArray("old\r\nnew"));
        // Still two names for one file, so the other name was not just given equal bytes.
        QCOMPARE(statOf(other).st_nlink, nlink_t(2));
        QCOMPARE(files::leftAsideCopies(f.folders->sessionDir()), QStringList());
    }

    // A name as long as the file system allows still leaves room for the
    // copy's name.
    void longNamesAreSaved()
    {
        // The name has 244 characters. With the 12 of ".before-save" it would reach 256, one more
        // than the 255 bytes a name may have on common Linux file systems, so the copy cannot
        // simply append to the full name.
        const QString file = path(QString(240, u'n') + QStringLiteral(".txt"));
        put(file, "old");
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other")).constData()), 0);
        QString error;
        QVERIFY2(files::writeInPlace(file, "new", aside(), &error), qPrintable(error));
        QCOMPARE(bytesOf(path("other")), QByteArray("new"));
        QCOMPARE(files::leftAsideCopies(aside()), QStringList());
    }

    // A path that has become a device by the time of the write (its own
    // node, as /dev/zero) is refused before a byte of it is read.
    void aDeviceIsNeverRead()
    {
        const QString device = path(QStringLiteral("zero"));
        // Even root may be refused a device node, for example in a container, so this skips the
        // test.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("cannot make a device node here");
        rlimit old{};
        ::getrlimit(RLIMIT_AS, &old);
        rlimit limit = old;
        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        // The first field of statm is the size of the address space in pages. Times the page size
        // it gives bytes, and the limit is set 256 MiB above that.
        const rlim_t inUse = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // afterwards.
        limit.rlim_cur = inUse + (256u << 20); // reading it without end fails soon instead of filling the memory
        ::setrlimit(RLIMIT_AS, &limit);
        QString error;
        bool saved = false;
        bool readWithoutEnd = false;
        // Running out of memory arrives as bad_alloc. Catching it keeps the process alive to
        // restore the limit and report the failure.
        try {
            saved = files::writeInPlace(device, "new", aside(), &error);
        } catch (const std::bad_alloc &) {
            readWithoutEnd = true;
        }
        ::setrlimit(RLIMIT_AS, &old);
        // The checks wait until the limit is restored, because a failing one returns at once and
        // would leave the later tests short of memory.
        QVERIFY2(!readWithoutEnd, "the device was read until the memory ran out");
        QVERIFY(!saved);
        QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
        QCOMPARE(files::leftAsideCopies(aside()), QStringList());
    }

    // A copy left by an interrupted save is pointed out at the next start.
    void leftCopyIsPointedOut()
    {
        WindowFixture f;
        f.start();
        // The first window is closed before the copy is put there, so only the second start can
        // find it.
        f.closeWindow();
        // The name is joined on directly, so sessionDir() has to end in a separator.
        const QString copy = f.folders->sessionDir() + QStringLiteral("doc.txt.before-save");
        put(copy, "old");
        f.start({}, true);
        QCOMPARE(f.prompts->count(QStringLiteral("inform")), 1);
        QCOMPARE(f.prompts->last().caption, QStringLiteral("Quillet"));
        QVERIFY2(f.prompts->last().text.contains(copy), qPrintable(f.prompts->last().text));
    }
};

// Unlike an appless main, this one creates the application object that the tests with a window
// need.
QTEST_MAIN(TestInPlaceSave)
#include "tst_inplacesave.moc"
