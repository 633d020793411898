// The store's files without a window: which cache text a restore trusts.
#include "files/safewrite.h"
#include "platform/datafolder.h"
#include "platform/savedebounce.h"
#include "session/rescue.h"
#include "session/sessionstore.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <limits>
#include <sys/mount.h>
#include <sys/stat.h>


using session::CacheText;
using session::SessionStore;

// Tests the session store without a window: a folder of session.ini, session.sums and cache files
// is laid out by hand or by a save, then damaged or hit by a file fault, and judged by what a
// restore gives back. A record in session.sums ties the files together: it holds the checksum of
// its session.ini and the generation, length and checksum of the cache files, which are named
// tab0.txt or, before their last rename, tab0.g4.txt. Further tests cover the folder check, rescue
// folders, the save delay and the checksum. Faults, the umask and environment variables belong to
// the process and must be put back.
Q_DECLARE_METATYPE(CacheText)


class TestSessionFiles : public QObject
{
    Q_OBJECT

private slots:
    void whichTextIsTrusted_data()
    {
        QTest::addColumn<QString>("sums"); // none, match, other session, no entry, wrong text, unknown
        QTest::addColumn<QString>("file"); // plain, tagged, none
        QTest::addColumn<CacheText>("expected");
        // With no session.sums there is nothing to contradict the text, so it counts as the tab's
        // own.
        QTest::newRow("store without checksums") << "none" << "plain" << CacheText::Own;
        QTest::newRow("checksum matches") << "match" << "plain" << CacheText::Own;
        // The file still has its generation in its name, tab0.g4.txt, and the record says
        // generation 4, so the text is found although the plain name was never put in place.
        QTest::newRow("interrupted rename") << "match" << "tagged" << CacheText::Own;
        QTest::newRow("file holds other text") << "wrong text" << "plain" << CacheText::Foreign;
        QTest::newRow("no record of this session") << "other session" << "plain" << CacheText::Foreign;
        // Compare with the next row. Here the record is complete and says nothing about tab 0, so
        // the file on disk does not belong to the tab. Below, the record lacks its End line, so a
        // missing entry proves nothing and the text is kept as Foreign.
        QTest::newRow("entry left out") << "no entry" << "plain" << CacheText::None;
        QTest::newRow("record cut before its cache lines") << "cut" << "plain" << CacheText::Foreign;
        QTest::newRow("file missing") << "match" << "none" << CacheText::None;
        // Length -1 with an empty checksum records that the text could not be read at save time.
        // There is nothing to compare, and the file is accepted.
        QTest::newRow("unreadable when saved") << "unknown" << "plain" << CacheText::Own;
    }
    void whichTextIsTrusted()
    {
        QFETCH(QString, sums);
        QFETCH(QString, file);
        QFETCH(CacheText, expected);
        QTemporaryDir dir;
        const QString store = dir.path() + u'/';
        // The record holds the checksum of exactly these bytes, line ends included, so a change of
        // even one byte makes it a record of some other session.
        const QByteArray ini = "[Tab0]\r\nBaseName=A\r\nDirty=1\r\n\r\n[Session]\r\nCount=1\r\n";
        const QByteArray text = "the text of A";
        writeBytes(store + "session.ini", ini);
        if (file == "plain")
            writeBytes(store + "tab0.txt", text);
        else if (file == "tagged")
            writeBytes(store + "tab0.g4.txt", text);
        // Starts as the matching record of generation 4 without cache entries; the lines below
        // spoil it or fill it in as the row asks.
        SessionStore::Record record{session::checksum(ini), 4, {}, {}};
        if (sums == "other session")
            record.iniSum = session::checksum("something else");
        // The length is the right one, so the checksum alone gives the other text away.
        if (sums == "wrong text")
            record.caches.insert(0, {4, text.size(), session::checksum("other text")});
        else if (sums == "unknown")
            record.caches.insert(0, {0, -1, {}});
        else if (sums != "no entry" && sums != "cut")
            record.caches.insert(0, {4, text.size(), session::checksum(text)});
        // This record has no cache entry, so taking out the End line leaves what a write cut off
        // before its cache lines would have left.
        if (sums == "cut")
            writeBytes(store + "session.sums", session::sumsToBytes({record}).replace("End\n", ""));
        else if (sums != "none")
            writeBytes(store + "session.sums", session::sumsToBytes({record}));

        SessionStore s(store);
        const session::RestoredSession r = s.restore(QStringLiteral("Consolas"));
        QVERIFY(r.found);
        QCOMPARE(r.entries.size(), 1);
        QCOMPARE(r.entries[0].cache, expected);
        // Foreign text is handed over too, with its bytes intact; the label tells the caller not
        // to take it for the tab's own.
        if (expected != CacheText::None)
            QCOMPARE(r.entries[0].bytes, text);
        if (file == "tagged") { // the restore finishes the rename
            QCOMPARE(readBytes(store + "tab0.txt"), text);
            QVERIFY(!QFileInfo::exists(store + "tab0.g4.txt"));
        }
    }

    // A save into a store it cannot vouch for (no restore brought its text
    // back) replaces and removes none of the text there: it is kept aside,
    // and the next restore brings it back.
    void saveKeepsTextItCannotAccountFor_data()
    {
        // An empty ini means that no session.ini is written at all.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("sums"); // cut, garbage, intact
        const QByteArray ini = "[Tab0]\r\nBaseName=A\r\nDirty=1\r\n[Tab1]\r\nBaseName=B\r\nDirty=1\r\n"
                               "[Session]\r\nCount=2\r\n";
        QTest::newRow("record cut") << ini << "cut";
        QTest::newRow("record garbage") << ini << "garbage";
        // The record is built from these same damaged bytes, so its checksum matches. What is
        // wrong is the content: there is no [Session] group to say how many tabs there are.
        QTest::newRow("session file damaged") << QByteArray("[Tab0]\r\nBaseN") << "intact";
        QTest::newRow("session file missing") << QByteArray() << "intact";
    }
    void saveKeepsTextItCannotAccountFor()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, sums);
        QTemporaryDir dir;
        const QString store = dir.path() + u'/';
        if (!ini.isEmpty())
            writeBytes(store + "session.ini", ini);
        writeBytes(store + "tab0.txt", "text of A");
        // One text lies under a plain name and one under a tagged name, so both forms must survive
        // the save.
        writeBytes(store + "tab1.g3.txt", "text of B");
        SessionStore::Record record{session::checksum(ini), 3, {}, {}};
        // Tab 1 is recorded with its true length, 9 bytes for "text of B", while tab 0 has no
        // entry. Even the intact record therefore accounts for just one of the two files.
        record.caches.insert(1, {3, 9, session::checksum("text of B")});
        QByteArray sumsBytes = session::sumsToBytes({record});
        // Cuts at the first cache line, which leaves the Session header but neither the entry nor
        // the End line.
        if (sums == "cut")
            sumsBytes.truncate(sumsBytes.indexOf("Cache"));
        else if (sums == "garbage")
            sumsBytes = "QuilletSums 1\n\x01\x02";
        writeBytes(store + "session.sums", sumsBytes);

        session::SaveRequest request;
        // Two tabs on purpose: they take positions 0 and 1, the same ones the old cache files are
        // named after, so a careless save would write over both.
        for (int n = 0; n < 2; ++n)
            request.tabs.append({quint64(n + 1), 1, session::TabEntry{{}, QStringLiteral("N%1").arg(n), true},
                                 snapshotOf(QStringLiteral("new %1").arg(n)), true});
        QString error;
        // A store object that has not restored anything, so it has no knowledge of the text it
        // finds in the folder.
        QVERIFY2(SessionStore(store).save(request, false, &error), qPrintable(error));

        const session::RestoredSession back = SessionStore(store).restore(QStringLiteral("Mono"));
        QCOMPARE(back.entries.size(), 2);
        QCOMPARE(back.entries[0].bytes, QByteArray("new 0"));
        QCOMPARE(back.entries[1].bytes, QByteArray("new 1"));
        // The old texts come back beside the new tabs rather than in place of them, in the order
        // of their tab numbers.
        QCOMPARE(back.unmatched, (QList<QByteArray>{"text of A", "text of B"}));
    }

    // Behind this store, another save committed a session whose cache files
    // still have their tagged names (its renames after the commit did not
    // happen). A save that finds the store so takes that session's record
    // before it tidies the cache files: when it then fails, the committed
    // session is still whole.
    void failedSaveOverAStoreChangedBehindItKeepsTheCommittedSession()
    {
        QTemporaryDir dir;
        const QString store = dir.path() + u'/';
        auto tab = [](quint64 id, const char *name, const char *text) {
            return session::TabSnapshot{id, 1, session::TabEntry{{}, QString::fromLatin1(name), true},
                                        snapshotOf(QString::fromLatin1(text)), true};
        };
        session::SaveRequest mine;
        mine.fontName = QStringLiteral("Mono");
        mine.tabs = {tab(1, "A", "my text")};
        // This object lives through the whole test and knows its own session alone; the other
        // saves and the restore go through fresh objects on the same folder.
        SessionStore s(store);
        QString error;
        QVERIFY2(s.save(mine, false, &error), qPrintable(error));

        session::SaveRequest theirs = mine;
        // Two tabs where the first session had one, so that a cache file for tab 1 exists which
        // the first store has never heard of.
        theirs.tabs = {tab(7, "B", "their first"), tab(8, "C", "their second")};
        const QRegularExpression plainCache(QStringLiteral("^tab\\d+\\.txt$"));
        // Fails renames reported under a plain cache name. "tab1.txt" matches the pattern and
        // "tab1.g2.txt" does not, and the renames of session.ini and session.sums go through, so
        // the commit still happens.
        files::failWhen([&](files::FileOperation op, const QString &file) {
            return op == files::FileOperation::Rename && plainCache.match(QFileInfo(file).fileName()).hasMatch();
        });
        // Must succeed in spite of the failed renames: they come after the commit, and a restore
        // can finish them later.
        QVERIFY2(SessionStore(store).save(theirs, false, &error), qPrintable(error));
        files::injectFault(files::FaultKind::None, 0);
        // Makes sure the setup worked. Without a tagged file left over, the rest of the test would
        // prove nothing.
        QVERIFY(!QDir(store).entryList({"tab1.g*.txt"}, QDir::Files).isEmpty());

        mine.tabs = {tab(1, "A", "my text, typed on")};
        // Stops the save at its first new cache file, which is before its commit but late enough
        // for it to have tidied the folder.
        files::failWhen([](files::FileOperation op, const QString &file) {
            return op == files::FileOperation::Create && QFileInfo(file).fileName().startsWith(QStringLiteral("tab"));
        });
        const bool saved = s.save(mine, false, &error);
        files::injectFault(files::FaultKind::None, 0);
        QVERIFY(!saved);

        const session::RestoredSession back = SessionStore(store).restore(QStringLiteral("Mono"));
        QCOMPARE(back.entries.size(), 2);
        // Own, not merely the right bytes: the record of the other session must still be there and
        // match its files.
        QCOMPARE(back.entries[0].cache, CacheText::Own);
        QCOMPARE(back.entries[0].bytes, QByteArray("their first"));
        QCOMPARE(back.entries[1].cache, CacheText::Own);
        QCOMPARE(back.entries[1].bytes, QByteArray("their second"));
    }

    // Whether the store's folder takes files, and if not, why.
    void folderThatTakesNoFilesSaysWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason"); // empty: the folder takes files
        QTest::newRow("usable") << "none" << "";
        QTest::newRow("missing, made") << "missing" << "";
        QTest::newRow("a file in its place") << "file" << "is a file, not a folder.";
        // Here the path runs through a plain file, so the folder can be neither found nor made.
        QTest::newRow("a file above it") << "file above" << "Not a directory.";
        QTest::newRow("read-only mount") << "read-only" << "Read-only file system.";
        QTest::newRow("another owner") << "owner" << "Permission denied.";
    }
    void folderThatTakesNoFilesSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString folder = dir.filePath("store");
        if (cause != "missing")
            QVERIFY(QDir().mkdir(folder));
        if (cause == "file") {
            // Replaces the empty folder made above by a file of the same name.
            QVERIFY(QDir().rmdir(folder));
            writeBytes(folder, "a file");
        } else if (cause == "file above") {
            writeBytes(folder + "/above", "a file");
            folder += "/above/store";
        }
        // Declared outside the branches so that the mount and the change of user are still in
        // force when the folder is tested further down.
        std::unique_ptr<SmallDisk> readOnly;
        std::unique_ptr<AsUser> nobody;
        if (cause == "read-only") {
            readOnly = std::make_unique<SmallDisk>(folder, "size=1m");
            // Mounted writable first and then switched: MS_REMOUNT changes the flags of the
            // existing mount and needs neither source nor type.
            if (!readOnly->mounted() || ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                                               MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                QSKIP("mounting needs root");
        } else if (cause == "owner") {
            // QTemporaryDir makes its folder for the owner alone. Opened to 0755 (Qt keeps one hex
            // digit for each class of user), it lets the other user through, so the refusal comes
            // from the store folder itself.
            QFile::setPermissions(dir.path(), QFile::Permissions(0x7755));
            nobody = std::make_unique<AsUser>(65534, 65534);
            if (!nobody->ok)
                QSKIP("changing to the user nobody needs root");
        }
        QString why;
        const bool usable = platform::canWriteIn(folder, &why);
        // Ends the change of user before the checks, as listing and removing the folders needs the
        // rights of the user who made them.
        nobody.reset();
        QCOMPARE(usable, reason.isEmpty());
        // The end of the message is compared, which leaves its beginning free to name the folder.
        QVERIFY2(reason.isEmpty() ? why.isEmpty() : why.endsWith(reason), qPrintable(why));
        // Testing a folder must not leave a trial file in it. For the "missing" row the listing
        // also has to find a folder that was made and is empty.
        if (usable)
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Rescue folders in the shared temporary folder: a name someone else
    // already took, or a link put there, never receives the text; only
    // this user's closed folders are pointed out.
    void rescueInASharedFolderIsSafe_data()
    {
        QTest::addColumn<QString>("trap"); // what waits under the first name
        QTest::newRow("nothing") << "none";
        QTest::newRow("a folder open to all") << "folder";
        QTest::newRow("a link to another folder") << "link";
    }
    void rescueInASharedFolderIsSafe()
    {
        QFETCH(QString, trap);
        QTemporaryDir tmp;
        const QByteArray oldTmp = qgetenv("TMPDIR"), oldState = qgetenv("XDG_STATE_HOME");
        // Runs on each way out of the function, failed checks included, so that later tests do not
        // inherit the temporary paths.
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); qputenv("XDG_STATE_HOME", oldState); });
        qputenv("TMPDIR", tmp.path().toUtf8());
        // A plain file where the state folder should be: nothing can be made below it, so the
        // rescue has to turn to the temporary folder.
        writeBytes(tmp.filePath("state"), "no state folder here");
        qputenv("XDG_STATE_HOME", tmp.filePath("state").toUtf8());
        // A fixed time makes the start of the folder name predictable, which lets the test put its
        // trap there beforehand.
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QString first = tmp.filePath(QStringLiteral("quillet-rescue-%1-20260102-030405").arg(::getuid()));
        QVERIFY(QDir().mkdir(tmp.filePath("elsewhere")));
        if (trap == "folder") {
            QVERIFY(QDir().mkdir(first));
            // The temporary-folder name alone must not be enough: this folder carries it, but it
            // is open to other users.
            QFile::setPermissions(first, QFile::Permissions(0x7777));
        } else if (trap == "link") {
            QVERIFY(QFile::link(tmp.filePath("elsewhere"), first));
        }
        QString error;
        const QString folder = session::rescueTabs({{QStringLiteral("a/b"), QStringLiteral("text")}}, now, &error);
        QVERIFY2(!folder.isEmpty(), qPrintable(error));
        // Seven more characters than the predictable part: the dash and a six-character ending
        // that differs from the trap's name.
        QVERIFY2(folder.startsWith(first + u'-') && folder.size() == first.size() + 7, qPrintable(folder));
        // The slash in the tab's name turns into an underscore; left as it was, it would be taken
        // for a folder in the path. The tab's number goes in front.
        QCOMPARE(readBytes(folder + "/1 - a_b.txt"), QByteArray("text"));
        // The mask picks the bits for the group and for others, and none of them may be set.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QDir(tmp.filePath("elsewhere")).entryList(QDir::Files), QStringList());
        // The trap folder must not be reported although its name fits. Taking the list also
        // empties it, so the second call has nothing left to tell.
        QCOMPARE(session::takeRescueFoldersToTell(), QStringList{folder});
        QCOMPARE(session::takeRescueFoldersToTell(), QStringList());
    }

    // Another user who takes every name a rescue could predict in the
    // shared temporary folder, or makes the state folder's Quillet theirs,
    // cannot make the rescue fail or receive its text: the folder's name
    // ends in a part no one can guess, and a place of another user is
    // passed over.
    void rescueCannotBeSquatted_data()
    {
        QTest::addColumn<bool>("stateTaken"); // the state folder's Quillet made by the other user
        QTest::newRow("names in the temporary folder taken") << false;
        QTest::newRow("the state folder another user's") << true;
    }
    void rescueCannotBeSquatted()
    {
        QFETCH(bool, stateTaken);
        if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("another user needs root and setpriv");
        QTemporaryDir tmp;
        // QTemporaryDir gives its folder mode 0700, which would keep the other user out. 01777 is
        // the usual mode of a shared temporary folder: anyone may create in it, but with the
        // sticky bit a user cannot remove what others own.
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0);
        const QByteArray oldTmp = qgetenv("TMPDIR"), oldState = qgetenv("XDG_STATE_HOME");
        const auto back = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); qputenv("XDG_STATE_HOME", oldState); });
        const QString shared = tmp.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        qputenv("TMPDIR", shared.toUtf8());
        const QString state = tmp.filePath("state");
        QVERIFY(QDir().mkdir(state));
        // Open for writing so that the other user can make the Quillet folder in it.
        QVERIFY(::chmod(QFile::encodeName(state).constData(), 0777) == 0);
        // In the row without a taken state folder, a file stands where the folder would go. Both
        // rows thus force the rescue into the shared temporary folder.
        if (!stateTaken)
            writeBytes(state + "/Quillet", "no folder here");
        qputenv("XDG_STATE_HOME", state.toUtf8());
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QString first = QStringLiteral("quillet-rescue-%1-20260102-030405").arg(::getuid());
        // Takes the bare name and several numbered ones, as a rescue that counted upwards would
        // try them. The option -m 777 sets the mode whatever the umask, and "exit 1" lets a failed
        // mkdir show in the exit code.
        QString script = QStringLiteral("cd '%1' && for k in '' -2 -3 -50 -99 -100; do mkdir -m 777 \"%2$k\" || exit 1; done")
                             .arg(shared, first);
        if (stateTaken)
            script += QStringLiteral(" && mkdir -m 777 '%1/Quillet'").arg(state);
        QProcess other;
        // Without --clear-groups the child would keep root's supplementary groups and would not be
        // a true stranger to the folders.
        other.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script});
        QVERIFY(other.waitForFinished());
        QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());

        QString error;
        const QString folder = session::rescueTabs({{QStringLiteral("doc"), QStringLiteral("text")}}, now, &error);
        QVERIFY2(!folder.isEmpty(), qPrintable(error));
        // Holds for both rows: a Quillet folder that belongs to the other user is passed over,
        // even though its mode lets this user write there.
        QCOMPARE(QFileInfo(folder).path(), shared);
        QVERIFY2(QFileInfo(folder).fileName().startsWith(first + u'-'), qPrintable(folder));
        QCOMPARE(readBytes(folder + "/1 - doc.txt"), QByteArray("text"));
        struct stat st{};
        // lstat looks at the entry itself, so a link to a folder with the right owner would not
        // pass.
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(st.st_mode & 077, 0u);
        // Nothing went into the other user's folders.
        for (const QString &name : QDir(shared).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (shared + u'/' + name != folder)
                QCOMPARE(QDir(shared + u'/' + name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The first choice was there and writable, so an empty listing shows that no text went
        // into it before it was passed over.
        if (stateTaken)
            QCOMPARE(QDir(state + "/Quillet").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Stores written by earlier runs must keep matching: the checksum is
    // fixed (MurmurHash64A, seed 0), whatever the machine.
    void checksumNeverChanges_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("sum");
        // With seed 0 and length 0 the hash starts at 0, and its shifts, xors and multiplications
        // keep it there.
        QTest::newRow("empty") << QByteArray() << QByteArray("0000000000000000");
        QTest::newRow("short") << QByteArray("hello") << QByteArray("1e68d17c457bf117");
        // The hash works in blocks of 8 bytes. "hello" is all tail with its 5, while these 15
        // bytes make one block and a tail of 7.
        QTest::newRow("a block and a tail") << QByteArray("the text of A\r\n") << QByteArray("2061428a0bfa1f6f");
    }
    void checksumNeverChanges()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, sum);
        QCOMPARE(session::checksum(bytes), sum);
    }

    // Edits at the given times (-1: a save took the tabs): the delays the
    // save timer is started with.
    void saveFollowsEditsWithinSeconds_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("delays");
        QTest::newRow("one edit") << QList<qint64>{0} << QList<int>{2000};
        QTest::newRow("typing with pauses") << QList<qint64>{0, 500, 1200} << QList<int>{2000, 2000, 2000};
        // The delay is the smaller of 2000 and what is left until 8000 after the first edit. At
        // 6000 both are 2000, at 6500 there are 1500 left, at 7999 just 1, and from 8000 on the
        // answer is 0 and does not go negative.
        QTest::newRow("typing that never pauses")
            << QList<qint64>{0, 1000, 6000, 6500, 7999, 8000, 9000} << QList<int>{2000, 2000, 2000, 1500, 1, 0, 0};
        // The edit at 7000 gets 8000 - 7000 = 1000. The save ends that stretch, so 7100 counts as
        // a first edit and gets the full 2000. The 0 in the third place merely keeps the lists
        // aligned and is not compared.
        QTest::newRow("a save starts anew") << QList<qint64>{0, 7000, -1, 7100} << QList<int>{2000, 1000, 0, 2000};
    }
    void saveFollowsEditsWithinSeconds()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, delays);
        // 2000 ms of quiet before a save, and at most 8000 ms from the first unsaved edit.
        platform::SaveDebounce debounce(2000, 8000);
        for (int i = 0; i < times.size(); ++i) {
            if (times[i] < 0) {
                debounce.saved();
                continue;
            }
            QCOMPARE(debounce.edited(times[i]), delays[i]);
        }
    }

    void sumsSurviveTheirTextForm()
    {
        SessionStore::Record a{"0123abcd", 7, {}, {}};
        a.caches.insert(0, {7, 12, "ffee"});
        // An entry with unknown length and an empty checksum has to survive as such, and so does
        // the gap between tabs 0 and 3.
        a.caches.insert(3, {2, -1, {}});
        const SessionStore::Record b{"99", 8, {}, {}};
        const auto back = session::sumsFromBytes(session::sumsToBytes({a, b}));
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].iniSum, QByteArray("0123abcd"));
        QCOMPARE(back[0].generation, quint64(7));
        QCOMPARE(back[0].caches.size(), 2);
        QCOMPARE(back[0].caches[0].length, qint64(12));
        QCOMPARE(back[0].caches[0].sum, QByteArray("ffee"));
        QCOMPARE(back[0].caches[3].length, qint64(-1));
        QCOMPARE(back[1].generation, quint64(8));
        // Text that does not begin with the QuilletSums line gives no records, even with a Session
        // line further down.
        QVERIFY(session::sumsFromBytes("garbage\nSession x 1\n").isEmpty());
    }

    // Damaged lines of session.sums: a record whose header cannot be read
    // must not lend its cache lines to the record before it.
    void damagedSumsLinesStayWithTheirRecord_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("generation not a number") << QByteArray("Session 99 x");
        // The largest quint64 has 20 digits; a number beyond it must make the header unreadable
        // rather than wrap around to a smaller generation.
        QTest::newRow("generation too large") << QByteArray("Session 99 99999999999999999999999");
        QTest::newRow("field missing") << QByteArray("Session 99");
        QTest::newRow("field added") << QByteArray("Session 99 3 4");
    }
    void damagedSumsLinesStayWithTheirRecord()
    {
        QFETCH(QByteArray, header);
        // Both cache lines are for tab 0. If the second were credited to record "aa", it would
        // replace the first and the length would read -1 instead of 5. There is no End line
        // either, and the first record is still returned.
        const QByteArray bytes = "QuilletSums 1\nSession aa 2\nCache 0 2 5 abcd\n" + header + "\nCache 0 0 -1 -\n";
        const auto records = session::sumsFromBytes(bytes);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].caches.size(), 1);
        QCOMPARE(records[0].caches[0].length, qint64(5));
        QCOMPARE(records[0].caches[0].sum, QByteArray("abcd"));
    }

    // Under a umask of 000 the first save makes the store's folder and every
    // missing folder above it: none may be open to other users, not even
    // for a moment (that is what mkdir's mode decides).
    void foldersMadeForTheStoreAreOwnerOnly()
    {
        QTemporaryDir dir;
        // Three levels are missing, data, deep and Quillet, and the mode of each is checked.
        const QString store = dir.path() + QStringLiteral("/data/deep/Quillet/");
        // With no umask to take bits away, a folder made with the common mode 0777 would stay open
        // and be caught. The old umask is put back before the first check can leave the function.
        const mode_t mask = ::umask(0);
        session::SaveRequest request;
        request.tabs.append({1, 1, session::TabEntry{{}, QStringLiteral("A"), true}, snapshotOf(QStringLiteral("private")), true});
        QString error;
        const bool saved = SessionStore(store).save(request, false, &error);
        ::umask(mask);
        QVERIFY2(saved, qPrintable(error));
        for (const QString &folder : {dir.path() + "/data", dir.path() + "/data/deep", store}) {
            struct stat st{};
            QVERIFY(::stat(QFile::encodeName(folder).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        }
    }

    // A failed fsync, close or folder flush of any file the save depends on
    // fails the save, and the store still gives the text it held before.
    void failedFlushFailsTheSave_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("file"); // "cache": the tab's cache file; "folder": the store's folder
        // Kept as int so that the values fit the int column of the table; the fault's condition
        // casts its operation the same way.
        const int fsync = int(files::FileOperation::Sync), closing = int(files::FileOperation::Close),
                  flush = int(files::FileOperation::FlushFolder);
        QTest::newRow("fsync of the cache file") << fsync << "cache";
        QTest::newRow("close of the cache file") << closing << "cache";
        QTest::newRow("flush of the folder before the record") << flush << "folder";
        for (const char *name : {"session.sums", "session.ini"}) {
            QTest::addRow("fsync of %s", name) << fsync << name;
            QTest::addRow("close of %s", name) << closing << name;
            QTest::addRow("folder flush for %s", name) << flush << name;
        }
    }
    void failedFlushFailsTheSave()
    {
        QFETCH(int, operation);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString store = dir.path() + u'/';
        const session::TabEntry entry{QString(), QStringLiteral("A"), true};
        session::SaveRequest request;
        request.fontName = QStringLiteral("Mono");
        request.tabs.append({1, 0, entry, snapshotOf(QStringLiteral("old text")), true});
        QString error;
        // Saved by a temporary object, so that the store under test learns of the old session
        // through its own restore, as at a program start.
        QVERIFY2(SessionStore(store).save(request, false, &error), qPrintable(error));

        SessionStore s(store);
        const session::RestoredSession before = s.restore(QStringLiteral("Mono"));
        QCOMPARE(before.entries.value(0).bytes, QByteArray("old text"));
        // Ties tab 1 to the entry just restored, so that the next save is a change to a known tab
        // and not a save over text the store cannot account for.
        s.adopt(1, 0, 0, before.entries[0].entry);
        session::TabEntry zoomed = before.entries[0].entry;
        zoomed.fontSize = 14; // session.ini changes too: its replace is the commit
        request.tabs[0] = {1, 1, zoomed, snapshotOf(QStringLiteral("new text")), true};
        // Decides which operation fails. A cache file goes by its "tab" prefix, tagged or not. A
        // flush of the folder itself is reported with a path ending in a slash, so its file name
        // is empty; a flush made for session.sums or session.ini carries that file's name. This
        // keeps the three kinds of flush apart.
        files::failWhen([&](files::FileOperation op, const QString &served) {
            const QString name = QFileInfo(served).fileName();
            const bool picked = file == QLatin1String("cache")    ? name.startsWith(QStringLiteral("tab"))
                                : file == QLatin1String("folder") ? QDir(served) == QDir(store) && name.isEmpty()
                                                                  : name == file;
            return int(op) == operation && picked;
        });
        const bool saved = s.save(request, false, &error);
        // Proves that the chosen operation took place and was made to fail. It is read while the
        // fault is still armed, since a new injectFault may begin a new list.
        bool failed = false;
        for (const files::SeenOperation &seen : files::fileOperations())
            failed = failed || seen.failed;
        files::injectFault(files::FaultKind::None, 0);

        QVERIFY(failed);
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        // Read by a fresh store, which knows nothing but the files on disk, as the next start
        // would.
        const session::RestoredSession after = SessionStore(store).restore(QStringLiteral("Mono"));
        QCOMPARE(after.entries.size(), 1);
        QCOMPARE(after.entries[0].bytes, QByteArray("old text"));
    }

    // A hand-edited session.sums naming the largest generations: a save cut
    // short at any file operation must still leave the committed text where
    // the committed session.ini finds it.
    void hugeGenerationsKeepTheCommitPoint_data()
    {
        QTest::addColumn<quint64>("generation");
        QTest::newRow("ordinary") << quint64(4);
        // One more than this wraps around to 0, so a save cannot simply count upwards to get a
        // generation newer than the committed one.
        QTest::newRow("largest") << std::numeric_limits<quint64>::max();
        // One step reaches the maximum and the next would wrap, which tests the border from the
        // other side.
        QTest::newRow("one below") << std::numeric_limits<quint64>::max() - 1;
    }
    void hugeGenerationsKeepTheCommitPoint()
    {
        QFETCH(quint64, generation);
        // No bound is needed: each round builds a new store and lets k operations happen, and the
        // first save that gets through ends the loop.
        for (int k = 0;; ++k) {
            QTemporaryDir dir;
            const QString store = dir.path() + u'/';
            const QByteArray ini = "[Tab0]\r\nFilePath=\r\nBaseName=A\r\nDirty=1\r\nFontSize=11\r\n"
                                   "Encoding=UTF-8\r\n\r\n[Session]\r\nCount=1\r\nActive=0\r\nFontName=Mono\r\n";
            writeBytes(store + "session.ini", ini);
            writeBytes(store + "tab0.txt", "old text");
            SessionStore::Record record{session::checksum(ini), generation, {}, {}};
            // The length is that of "old text", 8 bytes. The cache entry carries the same
            // generation as the record.
            record.caches.insert(0, {generation, 8, session::checksum("old text")});
            writeBytes(store + "session.sums", session::sumsToBytes({record}));

            SessionStore s(store);
            const session::RestoredSession before = s.restore(QStringLiteral("Mono"));
            // Confirms that the hand-made record is accepted even with the largest generation;
            // otherwise the loop would test a store without a valid record.
            QCOMPARE(before.entries.value(0).cache, CacheText::Own);
            s.adopt(1, 0, 0, before.entries[0].entry);
            session::SaveRequest request;
            request.fontName = QStringLiteral("Mono");
            // The entry and the font are those of the committed session, so the text is the one
            // thing that changes.
            request.tabs.append({1, 1, before.entries[0].entry, snapshotOf(QStringLiteral("new text")), true});
            files::injectFault(files::FaultKind::StopAfter, k);
            QString error;
            const bool saved = s.save(request, false, &error);
            // Must come before the restore, which does file operations of its own when it finishes
            // interrupted renames.
            files::injectFault(files::FaultKind::None, 0);

            const session::RestoredSession after = SessionStore(store).restore(QStringLiteral("Mono"));
            QCOMPARE(after.entries.size(), 1);
            // Whatever the cut, the text found must match its record. The old or new bytes under a
            // Foreign label would mean that record and cache file no longer belong together.
            QCOMPARE(after.entries[0].cache, CacheText::Own);
            // A successful save must give the new text and a failed one the old. The exception is
            // a cut after the commit: the save reports failure, yet the new text is already the
            // committed one, so that round is accepted and the next k tried.
            const QByteArray expected = saved ? "new text" : "old text";
            if (!saved && after.entries[0].bytes == "new text")
                continue; // the commit happened; only what follows it failed
            QVERIFY2(after.entries[0].bytes == expected, qPrintable(QStringLiteral("cut after %1: %2 %3 %4").arg(k).arg(saved).arg(QString::fromUtf8(after.entries[0].bytes)).arg(error)));
            if (saved)
                break;
        }
    }
};

QTEST_MAIN(TestSessionFiles)
#include "tst_sessionfiles.moc"
