// The writer: a write either replaces the file with all the new bytes or
// fails and leaves the old file as it was, whatever goes wrong and where.
#include "files/safewrite.h"
#include "windowfixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/xattr.h>

// Runs the files:: write, rename and remove functions on real temporary folders and checks both
// the reported result and what is left on disk. Faults are armed through files::injectFault, and
// files::fileOperations() and fileOperationCount() tell which operations a write went through;
// that state outlives a single call, so a fault is switched off before the disk is inspected. The
// exhaustive tests make one clean write to learn its operations, then repeat it with the fault
// moved one operation further. The full disk tests mount a small disk instead and skip when that
// is refused.
class TestSafeWrite : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &folder)
    {
        // Hidden matters because the writer's temporary files start with a dot. QDir sorts by name
        // unless told otherwise, which lets callers compare with a literal list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static mode_t modeOf(const QString &path)
    {
        // Zeroed so that a failing stat gives mode 0, which matches none of the expected modes,
        // instead of whatever was on the stack.
        struct stat st{};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }

private slots:
    // QtTest calls this after each data row, also when a failed check has returned early, so an
    // armed fault does not reach the next row.
    void cleanup() { files::injectFault(files::FaultKind::None, 0); }

    // A write cut short by a crash before its rename leaves its temporary
    // file beside the target: the next write of that file removes it, and
    // nothing else (another user's file, another name).
    void leftoversOfACrashAreRemovedAtTheNextWrite()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("doc.txt");
        QString error;
        QVERIFY(files::writeFileAtomically(target, "first", &error));
        // Called for the record rather than for the fault: the count below needs fileOperations()
        // to list the second write alone. The second write is the one measured because, like the
        // one to be cut short, it replaces an existing file.
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY(files::writeFileAtomically(target, "second", &error));
        // Counts what comes before the first Rename. A list of Create, Sync, Close, Rename would
        // give 3, and StopAfter 3 then lets those three happen and stops the rename itself.
        int beforeRename = 0;
        for (const files::SeenOperation &op : files::fileOperations())
            if (op.operation != files::FileOperation::Rename)
                ++beforeRename;
            else
                break;
        files::injectFault(files::FaultKind::StopAfter, beforeRename);
        QVERIFY(!files::writeFileAtomically(target, "cut short", &error));
        files::injectFault(files::FaultKind::None, 0);
        const QStringList left = entries(dir.path()).filter(QRegularExpression("^\\.doc\\.txt\\..*\\.tmp$"));
        QCOMPARE(left.size(), 1);
        // Both names fit the pattern above, so a clean-up that went by the pattern alone would
        // delete them.
        writeBytes(dir.filePath(".doc.txt.my-notes.tmp"), "not a leftover");
        writeBytes(dir.filePath(".doc.txt.abc123.tmp"), "another user's");
        // Giving a file to another user needs root, so the test has to run with those rights.
        QVERIFY(::chown(QFile::encodeName(dir.filePath(".doc.txt.abc123.tmp")).constData(), 65534, 65534) == 0);
        QVERIFY(files::writeFileAtomically(target, "third", &error));
        // The exact list covers three things at once: the cut write's leftover is gone, the third
        // write left no temporary file of its own, and the two foreign files stayed.
        QCOMPARE(entries(dir.path()), (QStringList{".doc.txt.abc123.tmp", ".doc.txt.my-notes.tmp", "doc.txt"}));
        QCOMPARE(readBytes(target), QByteArray("third"));
    }

    // A small disk that is nearly full: 9 bytes of document and a filler.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        // So few bytes can wait in a buffer, so the lack of space may show up as late as the flush
        // or the close and must be reported from there too.
        QTest::newRow("smaller than any buffer") << 20;
        QTest::newRow("larger than the disk") << 64 * 1024;
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        // Declared after dir and so destroyed before it: a folder cannot be removed while a disk
        // is still mounted on it.
        const SmallDisk disk(dir.path(), "size=12k");
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString doc = dir.filePath(QStringLiteral("doc.txt"));
        // The document has to be written before the filler takes the remaining space.
        writeBytes(doc, "old text\n");
        disk.fill();
        QString error;
        const bool written = files::replaceFileContent(doc, QByteArray(size, 'n'), files::FileAccess::Shared, &error);
        const QByteArray after = readBytes(doc);
        const QStringList left = entries(dir.path());
        QVERIFY(!written);
        QVERIFY2(error.contains(QStringLiteral("doc.txt")), qPrintable(error));
        QCOMPARE(after, QByteArray("old text\n"));
        // No temporary file may stay behind, where it would hold space on a disk that has none to
        // spare.
        QCOMPARE(left, (QStringList{"doc.txt", "filler"}));
    }

    // What is at a path: its bytes, or "<none>".
    static QByteArray contentAt(const QString &path)
    {
        // The marker keeps a missing file apart from an empty one. Without it the rows that write
        // empty bytes could not tell "nothing there" from "new file in place".
        return QFileInfo::exists(path) ? readBytes(path) : QByteArray("<none>");
    }

    // Whichever operation is the last to happen, the file is either the old
    // one or the new one, and success is only claimed for the new. Whichever
    // fails (a write, an fsync, a close, the rename, the folder flush), the
    // failure is reported and the old file, or no file, is there as before.
    void everyOperationCanFailOrStop_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("existed");
        QTest::addColumn<QByteArray>("bytes");
        // Two modes, two starting states and two contents make 2 * 2 * 2 = 8 rows, with names such
        // as "fail, new file, empty".
        for (bool stop : {false, true})
            for (bool existed : {true, false})
                for (const QByteArray &bytes : {QByteArray("new text"), QByteArray()})
                    QTest::addRow("%s, %s, %s", stop ? "stop" : "fail", existed ? "replacing" : "new file",
                                  bytes.isEmpty() ? "empty" : "text")
                        << stop << existed << bytes;
    }
    void everyOperationCanFailOrStop()
    {
        QFETCH(bool, stop);
        QFETCH(bool, existed);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("doc.txt"));
        // The same marker contentAt() gives for a missing file, so "now == old" also covers the
        // rows that start without one.
        const QByteArray old = existed ? QByteArray("old") : QByteArray("<none>");
        // Removes first, so that a new file left by the previous round cannot pass for the result
        // of this one.
        auto reset = [&] {
            QFile::remove(doc);
            if (existed)
                writeBytes(doc, "old");
        };
        reset();
        QString error;
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY(files::replaceFileContent(doc, bytes, files::FileAccess::Shared, &error));
        QList<files::FileOperation> kinds;
        for (const files::SeenOperation &seen : files::fileOperations())
            kinds.append(seen.operation);
        // If the writer stopped doing one of these operations, the loop below would quietly no
        // longer test it; this check makes that a failure.
        for (files::FileOperation kind : {files::FileOperation::Sync, files::FileOperation::Close,
                                          files::FileOperation::Rename, files::FileOperation::FlushFolder})
            QVERIFY2(kinds.contains(kind), files::operationName(kind));
        // StopAfter takes the number of operations that still happen, so it starts at 0; FailAt
        // takes the position of the failing one, so it starts at 1. With five operations the stop
        // rows run k = 0 to 5, where 5 cuts nothing off, and the fail rows run 1 to 5.
        for (int k = stop ? 0 : 1; k <= kinds.size(); ++k) {
            reset();
            files::injectFault(stop ? files::FaultKind::StopAfter : files::FaultKind::FailAt, k);
            error.clear();
            const bool written = files::replaceFileContent(doc, bytes, files::FileAccess::Shared, &error);
            files::injectFault(files::FaultKind::None, 0);
            const QByteArray now = contentAt(doc);
            // Names the round in a failure message: k and the k-th operation, which is kinds[k -
            // 1]. At k = 0 nothing happened, so there is no name to look up.
            const QByteArray where = QByteArray::number(k) + (k > 0 ? QByteArray(", ") + files::operationName(kinds[k - 1]) : "");
            QVERIFY2(now == old || now == bytes, where.constData());
            // Checked in one direction: success must mean the new bytes. A stopped run may report
            // failure with the new bytes already in place.
            if (written)
                QCOMPARE(now, bytes);
            // A stopped run stands for a dead process, which can neither report nor tidy up, so
            // leftover files and the error text are not checked for it.
            if (stop)
                continue;
            QVERIFY2(!written, where.constData());
            QVERIFY(!error.isEmpty());
            // Holds for the folder flush as well as for the earlier operations: reporting the
            // failure is not enough, the old state must be there.
            QVERIFY2(now == old, where.constData());
            QCOMPARE(entries(dir.path()), existed ? QStringList{"doc.txt"} : QStringList());
        }
    }

    // A store file written under a fresh name: a failed fsync or close is
    // reported and leaves no file.
    void newFileReportsEveryFailure()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tab0.g1.txt"));
        QString error;
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY(files::writeNewFile(file, "text", &error));
        // Taken from the clean write as the bound of the loop, so that each of its operations
        // fails once, the last one included.
        const int operations = files::fileOperationCount();
        for (int k = 1; k <= operations; ++k) {
            // The clean write has left the file there, and writeNewFile is meant for a name not
            // yet in use.
            QFile::remove(file);
            files::injectFault(files::FaultKind::FailAt, k);
            const bool written = files::writeNewFile(file, "text", &error);
            files::injectFault(files::FaultKind::None, 0);
            QVERIFY2(!written, qPrintable(QString::number(k)));
            QCOMPARE(entries(dir.path()), QStringList());
        }
    }

    void permissions_data()
    {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("after");
        QTest::newRow("existing keeps its bits") << 0640 << false << 0640;
        QTest::newRow("existing executable") << 0755 << false << 0755;
        // The usual mode for new files is 0666; taking away the umask bits, 0666 & ~022, leaves
        // 0644.
        QTest::newRow("new file follows umask 022") << -1 << false << 0644;
        QTest::newRow("new store file") << -1 << true << 0600;
        // OwnerOnly wins over the bits the file already has, while the Shared rows above keep
        // them.
        QTest::newRow("store file made private") << 0644 << true << 0600;
    }
    void permissions()
    {
        QFETCH(int, before);
        QFETCH(bool, ownerOnly);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("doc.txt"));
        if (before >= 0) {
            writeBytes(doc, "old");
            ::chmod(QFile::encodeName(doc).constData(), mode_t(before));
        }
        // The umask belongs to the whole process. It is put back before the first check, since a
        // failing check leaves the function at once.
        const mode_t mask = ::umask(022);
        QString error;
        const bool ok = files::replaceFileContent(doc, "new", ownerOnly ? files::FileAccess::OwnerOnly
                                                                        : files::FileAccess::Shared, &error);
        ::umask(mask);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(int(modeOf(doc)), after);
    }

    // A save keeps the file's extended attributes: the user's own, and the
    // access control list (kept as one).
    void attributesAreKept_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("user attribute") << QByteArray("user.origin") << QByteArray("downloaded");
        // An empty value reads back with size 0, while a lost attribute gives -1; the check on the
        // size below tells them apart.
        QTest::newRow("empty user attribute") << QByteArray("user.flag") << QByteArray();
        // version 2; the owner rw, user 65534 r, the group r, mask r, others none
        QByteArray acl;
        // Appends one entry of 8 bytes: tag, permission bits and id. After the 4-byte version,
        // five entries make 4 + 5 * 8 = 44 bytes.
        auto put = [&](quint16 tag, quint16 perm, quint32 id) {
            acl += QByteArray(reinterpret_cast<const char *>(&tag), 2) + QByteArray(reinterpret_cast<const char *>(&perm), 2)
                   + QByteArray(reinterpret_cast<const char *>(&id), 4);
        };
        const quint32 version = 2;
        acl = QByteArray(reinterpret_cast<const char *>(&version), 4);
        // Permissions are the usual bits, 6 for rw and 4 for r. The kernel accepts the entries in
        // this order of tags; a list out of order would be refused and the row would end as a
        // skip.
        put(0x01, 6, 0xffffffff);
        put(0x02, 4, 65534);
        put(0x04, 4, 0xffffffff);
        put(0x10, 4, 0xffffffff);
        put(0x20, 0, 0xffffffff);
        QTest::newRow("access control list") << QByteArray("system.posix_acl_access") << acl;
    }
    void attributesAreKept()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("doc.txt"));
        writeBytes(doc, "old");
        const QByteArray native = QFile::encodeName(doc);
        if (::setxattr(native.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("this file system refuses %1: %2")
                                 .arg(QString::fromLatin1(name), qt_error_string(errno))));
        QString error;
        QVERIFY2(files::replaceFileContent(doc, "new", files::FileAccess::Shared, &error), qPrintable(error));
        QCOMPARE(readBytes(doc), QByteArray("new"));
        // Larger than the longest value in the table, the 44 bytes of the access control list;
        // getxattr fails when the buffer is too small.
        QByteArray after(256, '\0');
        const ssize_t size = ::getxattr(native.constData(), name.constData(), after.data(), size_t(after.size()));
        QVERIFY2(size >= 0, "the attribute is gone");
        after.truncate(size);
        QCOMPARE(after, value);
    }

    // The document save on a nearly full disk: the error box, the tab stays
    // unsaved, the file keeps its bytes.
    void documentSaveOnAFullDisk()
    {
        WindowFixture f;
        f.start();
        const QString folder = f.file("disk");
        QDir().mkpath(folder);
        const SmallDisk disk(folder, "size=12k");
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString doc = folder + QStringLiteral("/doc.txt");
        writeBytes(doc, "old text\n");
        disk.fill();
        f.w->OpenFileInTab(doc);
        f.memo()->moveCursor(QTextCursor::End);
        f.memo()->insertPlainText(QStringLiteral("typed"));
        f.menu({"File", "Save"});
        // The results are gathered while the window still exists, since the tab goes with it. The
        // window is then destroyed before the checks and while the disk is still mounted.
        const QByteArray after = readBytes(doc);
        const int errors = f.prompts->count("error");
        const bool dirty = f.tab()->isDirty();
        f.w.reset();
        QCOMPARE(errors, 1);
        QVERIFY(dirty);
        QCOMPARE(after, QByteArray("old text\n"));
    }

    void renameAndRemove()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        writeBytes(a, "A");
        writeBytes(b, "B");
        QString error;
        // The target exists here, so this also checks that a rename replaces it.
        QVERIFY(files::renameFile(a, b, &error));
        QCOMPARE(readBytes(b), QByteArray("A"));
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(files::removeFile(b, &error));
        // Removing a file that is not there counts as success, so a caller may repeat a removal.
        QVERIFY(files::removeFile(b, &error)); // already gone
        // The first rename took the source away, so this one has nothing to move and must say so.
        QVERIFY(!files::renameFile(a, b, &error));
        QVERIFY(error.contains(QStringLiteral("a")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below.
QTEST_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
