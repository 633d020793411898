/*
 * Exercises handing file paths from one start of the program to an instance already running, over
 * a local socket: building and splitting the payload, framing it, choosing the folder, taking the
 * start lock, claiming the name, sending and acknowledging. Server and test mostly share the main
 * thread, so a blocking send to such a server runs in a second thread or process while the main
 * thread keeps its event loop turning. A message counts as delivered only when the acknowledgement
 * byte comes back and take() on the server then yields it. Tests that need a second process or
 * user run this same binary, which main() diverts into a helper mode. Environment variables, umask
 * and working folder are process-wide, so tests that change them put them back.
 */
#include "app/handoff.h"
#include "platform/channel.h"
#include "platform/channelfolder.h"
#include "session/payload.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <thread>
#include <type_traits>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

// Sends from another thread: the send waits for the server's answer, which
// needs this thread's event loop.
// A copy would close the socket its original still uses.
static_assert(!std::is_copy_constructible_v<platform::ChannelClient> &&
              !std::is_copy_assignable_v<platform::ChannelClient>);

// True only if the peer is this user's own server and it acknowledged the frame within 5 seconds.
// If connectTo() gives anything but Peer::Mine, send() is never called and `error` receives an
// empty string.
static bool sendFromThread(const QString &id, const QByteArray &payload, QString *error = nullptr)
{
    bool ok = false;
    QString err;
    QThread *thread = QThread::create([&] {
        // The client is created, used and destroyed inside the worker, so no other thread ever
        // touches it.
        ChannelClient client;
        ok = client.connectTo(id) == Peer::Mine && client.send(1, payload, &err, 5000);
    });
    thread->start();
    // Waits in slices of 5 ms with event handling in between. One unbroken wait() would stop the
    // event loop the server answers from, and the send would run into its time limit. Once wait()
    // returns true the worker has ended, so `ok` and `err` can be read without a lock.
    while (!thread->wait(5))
        QCoreApplication::processEvents();
    delete thread;
    if (error)
        *error = err;
    return ok;
}

// A socket file bound at `path`, served by no one: what a crashed instance
// leaves behind. Returns the still open descriptor.
static int bindSocketFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // No listen() follows, so the file exists but connecting to it is refused. The caller owns the
    // descriptor; closing it does not remove the file.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds and ends it with a zero.
    qstrncpy(addr.sun_path, native.constData(), sizeof addr.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Permission bits of the entry itself: lstat() does not follow a symbolic link. Gives 0 when
// nothing is there, so a test that wants a mode without group and other bits should also know that
// the file exists.
static mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets an environment variable for one scope; a null value unsets it.
class EnvOverride
{
public:
    // The initialisers save the old value before the body changes it. m_had is kept apart from
    // m_old so that a variable that was set but empty is put back as empty and not unset.
    EnvOverride(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // Tests for null, not for empty: QByteArray() unsets the variable, while QByteArray("")
        // sets it to an empty value. The "empty runtime variable" row depends on this difference.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Runs on an early return from a failed QVERIFY or QCOMPARE too, so a failing test does not
    // pass its environment on to the next one.
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Modes this test binary also runs in, as a separate process (often as
// another user): "--serve ID" listens on the channel ID and tells on stdout
// what arrives; "--hold-lock PATH" takes the start lock PATH and keeps it;
// "--send PATH" sends one frame to the socket at PATH and tells whether it
// was acknowledged.
static int helperMain(int argc, char *argv[])
{
    // argv[1] and argv[2] exist because main() comes here only with argc == 3. The exit code is 2
    // when the lock or the channel could not be had.
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString arg = QString::fromLocal8Bit(argv[2]);
    // Each line ends with Qt::endl, which flushes: a parent process waiting for "ready" or "held"
    // would otherwise wait on text still in the buffer. Being static, the stream can be used in
    // the timer's lambda without a capture.
    static QTextStream out(stdout);
    if (mode == QLatin1String("--send")) {
        QLocalSocket socket;
        socket.connectToServer(arg);
        if (!socket.waitForConnected(5000)) {
            out << "unreached" << Qt::endl;
            return 0;
        }
        socket.write(encodeFrame(1, "/from/another/user.txt\r\n"));
        socket.waitForBytesWritten(5000);
        // The answer may already have come in while the write was being waited for.
        // waitForReadyRead() waits for new data only, so without the first test it could sit out
        // its 5 seconds and report a refusal.
        const bool answered = socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000);
        // A closed connection, silence and a wrong byte all print "refused"; "unreached" is kept
        // for a connection that never came about.
        out << (answered && socket.read(1) == QByteArray(1, kAck) ? "acked" : "refused") << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("--hold-lock")) {
        static QLockFile lock(arg);
        // With a wait of 0 a lock held elsewhere ends the helper at once. Otherwise the lock stays
        // taken while the event loop runs, until the parent kills the process.
        if (!lock.tryLock(0))
            return 2;
        out << "held" << Qt::endl;
        return app.exec();
    }
    static platform::ChannelServer server;
    static QTimer poll; // the window polls the same way
    QObject::connect(&poll, &QTimer::timeout, [] {
        platform::ChannelMessage m;
        // Empties the queue on each tick, printing one "got" per message.
        // aServerOfAnotherUserIsSentNothing looks for that word in the output.
        while (server.take(&m))
            out << "got" << Qt::endl;
    });
    poll.start(10);
    if (!server.start(arg))
        return 2;
    // Printed only after start() succeeded, so a parent that has read it can count on the socket
    // file being there.
    out << "ready" << Qt::endl;
    return app.exec();
}

// Qt Test calls each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The object lives through the whole run, so `folders` and `idCounter` are
// shared by all the tests.
class TestChannel : public QObject
{
    Q_OBJECT
    TestFolders folders;
    // Raised before use, so the first id ends in 1 and no two calls give the same one. Each test
    // thereby gets its own socket and lock names, and leftovers of a failed test cannot disturb
    // another.
    int idCounter = 0;
    QString freshId() { return QStringLiteral("quillet-test-%1").arg(++idCounter); }

    // This test binary in a folder every user can read, for helpers run as
    // another user.
    std::unique_ptr<QTemporaryDir> sharedCopy()
    {
        // QTemporaryDir creates its folder for the owner alone, so the mode has to be widened
        // before another user can enter it and run the copy.
        auto dir = std::make_unique<QTemporaryDir>();
        ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
        const QString copy = dir->filePath(QStringLiteral("helper"));
        if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
            return nullptr;
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        // The folder and the copy in it are deleted with the returned object, so the caller must
        // hold it for as long as the helper runs. A null result means the copy failed.
        return dir;
    }
    // Reads and discards lines up to and including the wanted one, so a later read of the output
    // starts after it. Gives up after 30 seconds, or sooner when the process has ended.
    static bool waitForLine(QProcess &p, const QByteArray &line)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            // Lines already received are examined before the process state, so a line printed just
            // before the process ended is still found.
            while (p.canReadLine())
                if (p.readLine().trimmed() == line)
                    return true;
            if (p.state() == QProcess::NotRunning)
                return false;
            // The short wait brings the loop back to the state check and to the overall limit at
            // least every 200 ms or so.
            p.waitForReadyRead(200);
        }
        return false;
    }
    // Why a process cannot be run as another user here, or nothing.
    static QString noSecondUser()
    {
        // Taking on uid 65534 and giving folders to it both need root. The callers turn a
        // non-empty reason into a skip, not a failure.
        if (::getuid() != 0)
            return QStringLiteral("running a process as another user needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return QStringLiteral("setpriv (util-linux) is not installed");
        return QString();
    }

private slots:
    // Each row gives the arguments, the folder that relative ones start from, and the exact bytes
    // expected. "../up.txt" from "/docs/sub" becomes "/docs/up.txt" plus CR LF: every path is
    // absolute, free of "." and ".." steps, and ended by its own break.
    void payload_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("relative") << QStringList{"a.txt"} << "/docs" << QByteArray("/docs/a.txt\r\n");
        QTest::newRow("absolute normalised") << QStringList{"/x/../y/./b.txt"} << "/docs" << QByteArray("/y/b.txt\r\n");
        QTest::newRow("parent step") << QStringList{"../up.txt"} << "/docs/sub" << QByteArray("/docs/up.txt\r\n");
        QTest::newRow("two in order") << QStringList{"b", "a"} << "/d" << QByteArray("/d/b\r\n/d/a\r\n");
        // The payload is UTF-8 whatever the locale: the single character U+00E9 becomes the two
        // bytes C3 A9.
        QTest::newRow("non-ascii") << QStringList{"\u00E9t\u00E9.txt"} << "/d"
                                   << QByteArray("/d/\xC3\xA9t\xC3\xA9.txt\r\n");
        QTest::newRow("no arguments") << QStringList{} << "/d" << QByteArray();
        // CR and LF separate paths in the payload, and session::payloadPaths splits at either one
        // alone. A name holding one would arrive as two wrong paths, so it is dropped whole; of
        // these four arguments only g.txt is left.
        QTest::newRow("names with line breaks left out")
            << QStringList{"a\nb.txt", "c\r\nd.txt", "e\rf.txt", "g.txt"} << "/d" << QByteArray("/d/g.txt\r\n");
    }
    void payload()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, cwd);
        QFETCH(QByteArray, payload);
        QCOMPARE(app::buildHandoffPayload(args, cwd), payload);
    }

    void relativeArgumentGivesItsPathAndABreak()
    {
        // The length alone is compared: 13 bytes leave no room for a terminating zero after the
        // break.
        const QByteArray p = app::buildHandoffPayload({QStringLiteral("a.txt")}, QStringLiteral("/docs"));
        QCOMPARE(p.size(), 11 + 2); // "/docs/a.txt" + CR LF
    }

    void frameEncoding()
    {
        // The header is 16 bytes, little-endian: four for the kind, four for the payload length,
        // eight for the deadline, where 0 means none. Kind 1 with "ab" gives 01 00 00 00, 02 00 00
        // 00, eight zeros and the two letters, 18 bytes in all. The size is passed because the
        // literal contains zeros.
        QCOMPARE(encodeFrame(1, "ab"), QByteArray("\x01\0\0\0\x02\0\0\0\0\0\0\0\0\0\0\0ab", 18));
        // Every byte of this deadline differs, so a swapped or shortened field would show: the
        // lowest byte, 08, comes first.
        QCOMPARE(encodeFrame(1, "", 0x0102030405060708), QByteArray("\x01\0\0\0\0\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 16));
    }

    // The bytes of one connection, cut into reads at the given sizes (the
    // rest in the last read), give these payloads; "bad" when the reader
    // must give up on the connection after them.
    void frameStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<bool>("bad");
        // 16 bytes of header and 5 of payload make 21. With the second frame (16 + 10) the stream
        // is 47 bytes long, and with the empty third one 63. The cut positions below can be worked
        // out from these sizes.
        const QByteArray one = encodeFrame(7, "hello");
        const int oneSize = int(one.size());
        const QByteArray two = one + encodeFrame(1, "/d/a.txt\r\n");
        const QByteArray three = two + encodeFrame(1, {});
        // Only kind and length are present, without the deadline field. The length, one above the
        // cap, must be refused as soon as it is known, before anything is collected for it.
        QByteArray huge(8, '\0');
        qToLittleEndian<quint32>(quint32(kMaxPayload + 1), huge.data() + 4);
        // Read as a signed number this length would be negative and slip under a check for
        // "greater than the cap". It has to be compared unsigned.
        QByteArray topBit(8, '\0');
        qToLittleEndian<quint32>(0x80000005u, topBit.data() + 4);
        const QList<QByteArray> hello{"hello"};
        const QList<QByteArray> both{"hello", "/d/a.txt\r\n"};
        const QList<QByteArray> all{"hello", "/d/a.txt\r\n", ""};
        QTest::newRow("one whole") << one << QList<int>{} << hello << false;
        // Reads of 3, 6 and then the remaining 12 bytes; the first two both end inside the header.
        QTest::newRow("one in three reads") << one << QList<int>{3, 6} << hello << false;
        // The parentheses matter: they make a list of 20 ones, while braces would make a list of
        // two numbers. The last byte comes as the rest.
        QTest::newRow("one byte at a time") << one << QList<int>(one.size() - 1, 1) << hello << false;
        QTest::newRow("empty payload") << encodeFrame(1, {}) << QList<int>{} << QList<QByteArray>{""} << false;
        QTest::newRow("two in one read") << two << QList<int>{} << both << false;
        QTest::newRow("two, cut in the second header") << two << QList<int>{oneSize + 5} << both << false;
        QTest::newRow("two, cut at the boundary") << two << QList<int>{oneSize} << both << false;
        QTest::newRow("three in one read") << three << QList<int>{} << all << false;
        QTest::newRow("three, byte at a time") << three << QList<int>(three.size() - 1, 1) << all << false;
        // The cuts fall at 4, 14, 23 and 29. The first frame ends at 21, so the third read
        // finishes it and also brings two bytes of the next header.
        QTest::newRow("three, cuts across all") << three << QList<int>{4, 10, 9, 6} << all << false;
        // An unfinished frame is not a bad one: the reader keeps what it has and waits for more,
        // so this row and the next expect no payload and no Bad status.
        QTest::newRow("half a header") << one.left(5) << QList<int>{} << QList<QByteArray>{} << false;
        QTest::newRow("truncated payload") << one.left(10) << QList<int>{} << QList<QByteArray>{} << false;
        QTest::newRow("over the cap") << huge << QList<int>{} << QList<QByteArray>{} << true;
        QTest::newRow("top bit set") << topBit + "hello" << QList<int>{} << QList<QByteArray>{} << true;
        // The second read finishes "hello" and also brings the oversized header. The message
        // received before the error must still be handed out.
        QTest::newRow("over the cap after a good one") << one + huge << QList<int>{3} << hello << true;
        // After a refused length there is no telling where the next frame starts, so the good
        // frame behind it must not be found.
        QTest::newRow("nothing after the cap counts") << huge + one << QList<int>{} << QList<QByteArray>{} << true;
    }
    void frameStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, cuts);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(bool, bad);
        FrameReader reader;
        QList<QByteArray> got;
        qsizetype at = 0;
        // Runs once more than there are cuts; the extra pass feeds whatever remains. Without cuts
        // that is the whole stream in one read.
        for (int i = 0; i <= cuts.size(); ++i) {
            const qsizetype size = i < cuts.size() ? cuts[i] : stream.size() - at;
            const FrameReader::Status status = reader.feed(stream.mid(at, size));
            at += size;
            bool took = false;
            // `took` is set in the loop's step expression, which runs only after a take() that
            // succeeded.
            for (ChannelMessage m; reader.take(&m); took = true)
                got.append(m.payload);
            // The rule between feed() and take(): the status is Complete exactly when at least one
            // message can be taken. A feed that finishes a frame and then meets a bad header
            // therefore reports Complete.
            QCOMPARE(took, status == FrameReader::Status::Complete);
        }
        // An empty feed adds nothing but asks for the status again. In the row "over the cap after
        // a good one" the Bad status shows here, as the feed before it had to report Complete.
        const FrameReader::Status status = reader.feed({});
        QCOMPARE(got, payloads);
        QCOMPARE(status == FrameReader::Status::Bad, bad);
    }

    // The kind is signed and comes back unchanged, even for values the program may not know. Two
    // frames from a single feed are handed out in the order they arrived.
    void frameKind()
    {
        FrameReader reader;
        QCOMPARE(reader.feed(encodeFrame(-3, "x") + encodeFrame(9, "y")), FrameReader::Status::Complete);
        ChannelMessage m;
        QVERIFY(reader.take(&m));
        QCOMPARE(m.kind, -3);
        QVERIFY(reader.take(&m));
        QCOMPARE(m.kind, 9);
        QVERIFY(!reader.take(&m));
    }

    void deliversAndAcknowledges()
    {
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        QVERIFY(sendFromThread(id, "/d/a.txt\r\n"));
        ChannelMessage m;
        QVERIFY(server.take(&m)); // queued before the sender returned
        QCOMPARE(m.kind, 1);
        QCOMPARE(m.payload, QByteArray("/d/a.txt\r\n"));
        // Both are sent before either is taken, so the server has to keep them in a queue, oldest
        // first, and not just the latest one.
        QVERIFY(sendFromThread(id, "1"));
        QVERIFY(sendFromThread(id, "2"));
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("1"));
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("2"));
        QVERIFY(!server.take(&m));
    }

    // Three clients misbehave in turn: one announces too much, one leaves early, one falls silent.
    // The server must drop each of them, queue nothing from them, and go on serving.
    void badFramesDoNotHarmTheNextOne()
    {
        const QString id = freshId();
        ChannelServer server;
        // Set before start() and far below the 5 seconds the checks allow, so the silent client is
        // cut off quickly.
        server.stallTimeoutMs = 300;
        QVERIFY(server.start(id));

        QLocalSocket oversized;
        oversized.connectToServer(channelEndpoint(id));
        QVERIFY(oversized.waitForConnected(2000));
        QByteArray header(8, '\0');
        qToLittleEndian<quint32>(quint32(kMaxPayload + 1), header.data() + 4);
        oversized.write(header);
        oversized.flush();
        // The macro runs the event loop while it waits, which the server needs to read and close;
        // its sockets live on this thread.
        QTRY_COMPARE_WITH_TIMEOUT(oversized.state(), QLocalSocket::UnconnectedState, 5000);

        QLocalSocket truncated;
        truncated.connectToServer(channelEndpoint(id));
        QVERIFY(truncated.waitForConnected(2000));
        // 12 of the frame's 26 bytes are sent before the client hangs up, so the server is left
        // with an unfinished frame.
        truncated.write(encodeFrame(1, "0123456789").left(12));
        truncated.flush();
        truncated.disconnectFromServer();

        QLocalSocket stalled; // sends half a header and then nothing
        stalled.connectToServer(channelEndpoint(id));
        QVERIFY(stalled.waitForConnected(2000));
        // The size is given because the data contains a zero. This client neither hangs up nor
        // breaks a rule of the format, so only the stall time can end the connection.
        stalled.write("\x01\0", 2);
        stalled.flush();
        QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QLocalSocket::UnconnectedState, 5000);

        QVERIFY(sendFromThread(id, "good"));
        ChannelMessage m;
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("good"));
        // Exactly one message in total: none of the three broken connections left anything behind
        // in the queue.
        QVERIFY(!server.take(&m));
    }

    void staleSocketFileDoesNotBlockTheNextStart()
    {
        const QString id = freshId();
        const QByteArray path = channelEndpoint(id).toUtf8();
        // What a crashed instance leaves behind: a socket file nobody serves.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
        // Closing the descriptor does not remove the file. A plain bind() to the same path would
        // now fail because the name is in use.
        QVERIFY(QFile::exists(QString::fromUtf8(path)));

        ChannelClient probe;
        // A refused connection must count as Peer::None and not as a foreign or silent instance,
        // or the start would not go on to serve.
        QCOMPARE(probe.connectTo(id, 500), Peer::None); // no instance runs: this is a first start
        ChannelServer server;
        QVERIFY(server.start(id));
        QVERIFY(sendFromThread(id, "x"));
    }

    void aLiveServerKeepsItsName()
    {
        const QString id = freshId();
        ChannelServer first;
        QVERIFY(first.start(id));
        ChannelServer second;
        // The counterpart of the stale file: here somebody answers, so the second server must fail
        // and leave the socket in place. Had it replaced the file, the next message would miss
        // `first`.
        QVERIFY(!second.start(id));
        QVERIFY(sendFromThread(id, "still mine"));
        ChannelMessage m;
        QVERIFY(first.take(&m));
    }

    // The socket itself is closed to others, whatever the umask and however
    // open the folder it lives in.
    void endpointIsOwnerOnly()
    {
        // Declared before the overrides and therefore destroyed after them, so the variables never
        // point at a folder that is already gone.
        QTemporaryDir open;
        ::chmod(QFile::encodeName(open.path()).constData(), 0755);
        EnvOverride runtimeVar("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        EnvOverride tempVar("TMPDIR", QFile::encodeName(open.path()));
        const QString id = freshId();
        // With a umask of 0 nothing is taken away from a requested mode, so any restriction found
        // below was set on purpose.
        const mode_t oldUmask = ::umask(0);
        ChannelServer server;
        // The result is stored and checked only after the umask is back, because a failing QVERIFY
        // returns at once and would leave it at 0 for the tests that follow.
        const bool started = server.start(id);
        ::umask(oldUmask);
        QVERIFY(started);
        const QString socket = channelEndpoint(id);
        QVERIFY2(QFileInfo(socket).path() != open.path(), "a folder open to others is not used");
        // 077 picks the bits for group and others: 0600 leaves 0, while 0755 would leave 055.
        QCOMPARE(modeOf(socket) & 077, mode_t(0));
        QCOMPARE(modeOf(QFileInfo(socket).path()) & 077, mode_t(0));
    }

    void senderWithoutServer()
    {
        QString error;
        QVERIFY(!sendFromThread(freshId(), "x", &error));
    }

    void severalFramesOnOneConnection_data()
    {
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<int>("piece"); // bytes per write; 0: all in one
        QTest::newRow("two") << QList<QByteArray>{"/a\r\n", "/b\r\n"} << 0;
        QTest::newRow("three") << QList<QByteArray>{"/a\r\n", "", "/c\r\n"} << 0;
        // The stream is 20 + 16 + 20 = 56 bytes, so pieces of 5 make twelve writes, the last of a
        // single byte, and none of the frame borders at 20 and 36 gets special treatment.
        QTest::newRow("three in pieces of 5") << QList<QByteArray>{"/a\r\n", "", "/c\r\n"} << 5;
        QTest::newRow("three byte by byte") << QList<QByteArray>{"1", "22", "333"} << 1;
    }
    void severalFramesOnOneConnection()
    {
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(int, piece);
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        QByteArray stream;
        for (const QByteArray &p : payloads)
            stream += encodeFrame(1, p);
        QLocalSocket socket;
        socket.connectToServer(channelEndpoint(id));
        QVERIFY(socket.waitForConnected(2000));
        // A piece of 0 stands for the whole stream, as the step too, so the loop body then runs
        // once. A step of 0 would never end.
        for (qsizetype at = 0; at < stream.size(); at += piece ? piece : stream.size()) {
            socket.write(stream.mid(at, piece ? piece : stream.size()));
            socket.flush();
            // Gives the server a chance to read between the writes; otherwise the pieces would
            // pile up and arrive together.
            QCoreApplication::processEvents();
        }
        // One acknowledgement byte per frame, the empty one included, though all came over one
        // connection.
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), qint64(payloads.size()), 10000);
        QCOMPARE(socket.readAll(), QByteArray(payloads.size(), kAck));
        ChannelMessage m;
        for (const QByteArray &p : payloads) {
            QVERIFY(server.take(&m));
            QCOMPARE(m.payload, p);
        }
        QVERIFY(!server.take(&m));
    }

    // Each whole frame gives the sender the stall time again for the next:
    // pauses that together outlast it do not cut the connection.
    void eachFrameRestartsTheStallTime()
    {
        const QString id = freshId();
        ChannelServer server;
        // The three pauses add up to 3600 ms, over the limit, while each one alone stays well
        // below it.
        server.stallTimeoutMs = 3000; // four frames 1.2 s apart outlast it unless each restarts it
        QVERIFY(server.start(id));
        QLocalSocket socket;
        socket.connectToServer(channelEndpoint(id));
        QVERIFY(socket.waitForConnected(2000));
        for (int n = 1; n <= 4; ++n) {
            if (n > 1)
                QTest::qWait(1200);
            // qWait() ran the event loop, so a connection the server had cut during the pause
            // would already show here as closed.
            QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
            socket.write(encodeFrame(1, QByteArray::number(n)));
            socket.flush();
            QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), qint64(1), 10000);
            QCOMPARE(socket.read(1), QByteArray(1, kAck));
        }
        ChannelMessage m;
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(server.take(&m));
            QCOMPARE(m.payload, QByteArray::number(n));
        }
    }

    // A frame read after its deadline is dropped unanswered: its sender has
    // given up on it and said so. One without a deadline, or still in time,
    // is taken.
    void lateFramesAreDropped_data()
    {
        QTest::addColumn<qint64>("offset"); // the deadline from now, in ms; 0: none
        QTest::addColumn<bool>("taken");
        QTest::newRow("no deadline") << qint64(0) << true;
        QTest::newRow("in time") << qint64(60000) << true;
        QTest::newRow("too late") << qint64(-1) << false;
    }
    void lateFramesAreDropped()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, taken);
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        QLocalSocket socket;
        socket.connectToServer(channelEndpoint(id));
        QVERIFY(socket.waitForConnected(2000));
        // The deadline is an absolute time in ms on the clock QDeadlineTimer uses, not a duration.
        // With offset -1 it has passed before the frame is even written, so the outcome does not
        // depend on how fast the machine is.
        const qint64 deadline = offset ? QDeadlineTimer::current().deadline() + offset : 0;
        // The second frame has no deadline and goes out in the same write. It shows that dropping
        // a late frame costs neither the connection nor the frames behind it.
        socket.write(encodeFrame(1, "late.txt\r\n", deadline) + encodeFrame(1, "next.txt\r\n"));
        socket.flush();
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() >= 1, 10000);
        QTest::qWait(100); // room for a second answer that must not come
        // The number of bytes tells what was dropped: two when both were taken, one when only the
        // second was.
        QCOMPARE(socket.readAll(), QByteArray(taken ? 2 : 1, kAck));
        QList<QByteArray> got;
        for (ChannelMessage m; server.take(&m);)
            got.append(m.payload);
        const QList<QByteArray> expected = taken ? QList<QByteArray>{"late.txt\r\n", "next.txt\r\n"}
                                                 : QList<QByteArray>{"next.txt\r\n"};
        QCOMPARE(got, expected);
    }

    // A server that takes in nothing (a stopped process): the send gives up
    // soon after its time, telling that the server did not answer rather
    // than that it left.
    void anUnansweredSendEndsInTime()
    {
        const QString id = freshId();
        const QString endpoint = channelEndpoint(id);
        // This socket listens but never accepts. The kernel completes connections into its backlog
        // by itself, so connecting and writing succeed while no answer ever comes.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(endpoint);
        // The path must be shorter than the field; the zeroed structure supplies the terminating
        // byte.
        memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0);
        ChannelClient client;
        QCOMPARE(client.connectTo(id), Peer::Mine);
        QElapsedTimer t;
        t.start();
        QString error;
        // Called directly on this thread, since no server here depends on its event loop.
        QVERIFY(!client.send(1, "a.txt\r\n", &error, 1000));
        const qint64 ms = t.elapsed();
        ::close(fd);
        ::unlink(native.constData());
        // Not before the 1000 ms granted, and at most 2000 ms later, which leaves room for a slow
        // machine and for the extra wait beyond the frame's deadline.
        QVERIFY2(ms >= 1000 && ms < 3000, qPrintable(QString::number(ms)));
        // Read after the failed send: running out of time must not be recorded as the peer having
        // closed the connection.
        QVERIFY(!client.receiverLeft());
    }

    // A frame read in time is answered a moment after its deadline (the
    // window was busy in between): the sender waits for the answer beyond
    // the frame's own deadline, and tells that the files were handed over.
    void anAnswerJustAfterTheFramesDeadlineCounts()
    {
        const QString id = freshId();
        // Plays the instance by hand, so that the moment of the answer can be chosen. It runs on
        // this thread, which is why the sender gets its own.
        QLocalServer busy;
        QVERIFY(busy.listen(channelEndpoint(id)));
        bool readInTime = false;
        qint64 answeredLate = -1; // ms after the frame's deadline
        QObject::connect(&busy, &QLocalServer::newConnection, [&] {
            QLocalSocket *socket = busy.nextPendingConnection();
            // A frame may come in over several readyRead signals, so the reader has to outlast one
            // call. The lambda holds a share of it for as long as the connection exists.
            auto reader = std::make_shared<FrameReader>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket, reader] {
                reader->feed(socket->readAll());
                ChannelMessage m;
                if (!reader->take(&m))
                    return;
                readInTime = m.deadline != 0 && !hasExpired(m);
                // The time left plus 100 ms: with 290 ms to go, the answer is sent after 390. A
                // frame read long after its deadline would give a negative number, which qMax
                // below turns into 0.
                const qint64 wait = m.deadline - QDeadlineTimer::current().deadline() + 100;
                // `m` is captured by copy because the local one is gone when the timer fires. With
                // the socket as context the call is dropped if the socket goes first.
                QTimer::singleShot(int(qMax<qint64>(wait, 0)), socket, [&, socket, m] {
                    answeredLate = QDeadlineTimer::current().deadline() - m.deadline;
                    socket->write(&kAck, 1);
                    socket->flush();
                });
            });
        });
        bool sent = false;
        QString error;
        QThread *thread = QThread::create([&] {
            ChannelClient client;
            sent = client.connectTo(id) == Peer::Mine && client.send(1, "/d/a.txt\r\n", &error, 300);
        });
        thread->start();
        while (!thread->wait(5))
            QCoreApplication::processEvents();
        delete thread;
        QVERIFY(readInTime);
        QVERIFY2(sent, qPrintable(error));
        // Makes sure the answer really was late; without this the test could pass on an answer
        // given in time.
        QVERIFY2(answeredLate > 0, qPrintable(QString::number(answeredLate)));
    }

    // Connections that were made one after another while the server was busy
    // are queued in that order.
    void connectionOrderIsKept()
    {
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        // All sockets stay open until their messages are taken. Pointers are needed because
        // QLocalSocket cannot be copied or moved into the vector.
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (int i = 0; i < 20; ++i) {
            sockets.push_back(std::make_unique<QLocalSocket>());
            sockets.back()->connectToServer(channelEndpoint(id));
            QVERIFY(sockets.back()->waitForConnected(2000));
            sockets.back()->write(encodeFrame(1, QByteArray::number(i)));
            // The blocking waits do not run the event loop, so the server accepts nothing during
            // this loop and finds the connections queued up afterwards.
            QVERIFY(sockets.back()->waitForBytesWritten(2000));
        }
        QList<QByteArray> got;
        // Returns the running total, not the number just taken: the macro below evaluates it again
        // and again, and the messages may come in several batches.
        const auto takeAll = [&] {
            ChannelMessage m;
            while (server.take(&m))
                got.append(m.payload);
            return got.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(takeAll(), qsizetype(20), 10000);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(got[i], QByteArray::number(i));
    }

    // Where the endpoint goes for each state of the runtime folder and of
    // <temp>/quillet-<uid>, and that a refused folder is left as it was.
    void channelFolderChoice_data()
    {
        QTest::addColumn<QString>("runtime");  // private, unset, empty, open, foreign, relative
        QTest::addColumn<QString>("fallback"); // absent, private, open, foreign, symlink, file
        QTest::addColumn<QString>("chosen");   // runtime, fallback, refused
        QTest::addColumn<int>("umask");
        // The fallback belongs to someone else here, yet the result is the runtime folder: a
        // usable runtime folder settles the choice before the fallback can matter.
        QTest::newRow("private runtime folder") << "private" << "foreign" << "runtime" << 022;
        QTest::newRow("no runtime folder: created") << "unset" << "absent" << "fallback" << 022;
        // A umask of 0777 strips every bit from the mode given at creation, 0700 becoming 0000, so
        // the folder must be given its mode explicitly afterwards.
        QTest::newRow("created whatever the umask") << "unset" << "absent" << "fallback" << 0777;
        QTest::newRow("empty runtime variable") << "empty" << "absent" << "fallback" << 022;
        QTest::newRow("runtime folder open to others") << "open" << "absent" << "fallback" << 022;
        QTest::newRow("runtime folder of another user") << "foreign" << "absent" << "fallback" << 022;
        QTest::newRow("relative runtime folder") << "relative" << "absent" << "fallback" << 022;
        QTest::newRow("own private fallback") << "unset" << "private" << "fallback" << 022;
        // From here on the fallback exists but is unfit. It is refused and not repaired, and no
        // third place is tried.
        QTest::newRow("fallback open to all (0777)") << "unset" << "open" << "refused" << 022;
        QTest::newRow("fallback of another user") << "unset" << "foreign" << "refused" << 022;
        QTest::newRow("fallback is a link") << "unset" << "symlink" << "refused" << 022;
        QTest::newRow("fallback is a file") << "unset" << "file" << "refused" << 022;
    }
    void channelFolderChoice()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, chosen);
        QFETCH(int, umask);
        if ((runtime == QLatin1String("foreign") || fallback == QLatin1String("foreign")) && ::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir dir;
        const QString run = dir.filePath(QStringLiteral("run"));
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        // The expected fallback: one folder per user, named by the uid, inside the temporary
        // folder.
        const QString own = temp + QStringLiteral("/quillet-") + QString::number(::getuid());
        QVERIFY(QDir().mkpath(run) && QDir().mkpath(temp));
        const auto setMode = [](const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); };
        // A foreign folder also gets 0700, so its owner is the only thing wrong with it. The mode
        // is set with chmod() because mkpath() depends on the umask.
        setMode(run, runtime == QLatin1String("open") ? 0755 : 0700);
        if (runtime == QLatin1String("foreign"))
            QCOMPARE(::chown(QFile::encodeName(run).constData(), 65534, 65534), 0);
        // The link leads to a private folder of this user. Whatever is refused is the link itself,
        // not what it points to.
        if (fallback == QLatin1String("symlink")) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
            setMode(dir.filePath(QStringLiteral("elsewhere")), 0700);
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), own));
        } else if (fallback == QLatin1String("file")) {
            QFile f(own);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (fallback != QLatin1String("absent")) {
            QVERIFY(QDir().mkpath(own));
            setMode(own, fallback == QLatin1String("open") ? 0777 : 0700);
            if (fallback == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        }
        // 0 when the fallback is absent. Compared again at the end for the refused cases.
        const mode_t modeBefore = modeOf(own);

        QByteArray runtimeValue = QFile::encodeName(run);
        // A null value makes EnvOverride unset the variable; the empty one below sets it to
        // nothing. Both have to lead to the fallback.
        if (runtime == QLatin1String("unset"))
            runtimeValue = QByteArray();
        else if (runtime == QLatin1String("empty"))
            runtimeValue = QByteArray("");
        else if (runtime == QLatin1String("relative"))
            runtimeValue = QByteArray("run");
        EnvOverride runtimeVar("XDG_RUNTIME_DIR", runtimeValue);
        EnvOverride tempVar("TMPDIR", QFile::encodeName(temp));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // where "run" would be found if relative paths were taken
        // The `::` is needed, as the local variable umask hides the function. Umask and working
        // folder are put back right after the call, before any check can return early.
        const mode_t oldUmask = ::umask(mode_t(umask));
        QString why;
        const QString got = channelFolder(&why);
        ::umask(oldUmask);
        QDir::setCurrent(oldCwd);

        if (chosen == QLatin1String("runtime")) {
            QCOMPARE(got, run);
        } else if (chosen == QLatin1String("fallback")) {
            QCOMPARE(got, own);
            QVERIFY(QFileInfo(own).isDir());
            QCOMPARE(modeOf(own), mode_t(0700));
            QCOMPARE(QFileInfo(own).ownerId(), ::getuid());
        } else {
            QVERIFY(got.isEmpty());
            // The message has to name the refused folder, so that the user can find it.
            QVERIFY2(why.contains(own), qPrintable(why));
            QCOMPARE(modeOf(own), modeBefore); // checked, never changed
        }
    }

    // With the folder refused, no start touches the channel: no socket, no
    // lock, no server.
    void aRefusedFolderLeavesTheChannelAlone()
    {
        QTemporaryDir temp;
        const QString own = temp.filePath(QStringLiteral("quillet-")) + QString::number(::getuid());
        QVERIFY(QDir().mkpath(own));
        ::chmod(QFile::encodeName(own).constData(), 0777);
        EnvOverride runtimeVar("XDG_RUNTIME_DIR", QByteArray());
        EnvOverride tempVar("TMPDIR", QFile::encodeName(temp.path()));
        const QString id = freshId();
        ChannelClient client;
        QString why;
        // StartRole::Alone means running without the channel: neither serving nor handing off,
        // with the reason in `why`.
        QCOMPARE(claimChannel(id, &client, &why), StartRole::Alone);
        QVERIFY(!why.isEmpty());
        ChannelServer server;
        QVERIFY(!server.start(id));
        QVERIFY(!server.isListening());
        // QDir::System is needed because sockets are listed as system entries; without it a socket
        // file left behind would go unseen.
        QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }

    void claimingTwiceHandsOff()
    {
        const QString id = freshId();
        ChannelClient first;
        QString why;
        QCOMPARE(claimChannel(id, &first, &why), StartRole::Serve);
        QVERIFY(QFile::exists(channelEndpoint(id))); // listening before any server object exists
        // Starts with a value the test does not expect, so a thread that never got as far as the
        // claim cannot pass.
        StartRole secondRole = StartRole::Alone;
        bool sent = false;
        // The second start runs in its own thread because its send blocks until the server made
        // below has taken the frame. It may connect before that server exists: the socket is
        // already listening and the kernel queues the connection.
        QThread *thread = QThread::create([&] {
            ChannelClient second;
            QString error;
            secondRole = claimChannel(id, &second, &error);
            sent = second.send(1, "queued early", &error, 10000);
        });
        thread->start();
        ChannelServer server;
        QVERIFY(server.start(id)); // takes over what the first claim made
        ChannelMessage m;
        bool taken = false;
        // The flag keeps take() from being called again once it has succeeded. The macro may
        // evaluate its expression again, and a second take() on the then empty queue would give
        // false.
        QTRY_VERIFY_WITH_TIMEOUT(taken || (taken = server.take(&m)), 10000);
        while (!thread->wait(5))
            QCoreApplication::processEvents();
        delete thread;
        QCOMPARE(secondRole, StartRole::HandOff);
        QVERIFY(sent);
        QCOMPARE(m.payload, QByteArray("queued early"));
    }

    // The name is cleared and taken only by a start that holds the lock and
    // has just failed to connect.
    void aStaleSocketIsReplacedOnlyUnderTheLock()
    {
        const QString id = freshId();
        const QString endpoint = channelEndpoint(id);
        ::close(bindSocketFile(endpoint));
        bool sawIt = false;
        // claimChannel() calls this hook just before it listens, with the lock held and the old
        // file not yet answering. A QVERIFY that fails inside returns from the lambda only; the
        // test goes on, with the failure recorded.
        beforeListenSeam = [&] {
            sawIt = true;
            // The lock lies beside the socket, under the channel's name with ".lock" added. A
            // second QLockFile on the same path must fail while the claim holds it.
            QLockFile other(QFileInfo(endpoint).path() + u'/' + id + QStringLiteral(".lock"));
            QVERIFY(!other.tryLock(0));
            QLocalSocket probe;
            probe.connectToServer(endpoint);
            QVERIFY(!probe.waitForConnected(500));
        };
        ChannelClient client;
        QString why;
        const StartRole role = claimChannel(id, &client, &why);
        // The hook is global and captured this function's locals by reference, so it has to be
        // cleared before they go, and before a failing check can return.
        beforeListenSeam = nullptr;
        QCOMPARE(role, StartRole::Serve);
        QVERIFY(sawIt);
        ChannelServer server;
        QVERIFY(server.start(id));
        QVERIFY(sendFromThread(id, "after the crash"));
    }

    // An instance that ends after taking the connection but before taking
    // the message: the start tries again and, finding no one, becomes the
    // instance itself rather than losing its files.
    void aStartWhoseInstanceEndsMidwayTakesOver()
    {
        const QString endpoint = channelEndpoint(app::kChannelId);
        const int listening = bindSocketFile(endpoint);
        QVERIFY(listening >= 0);
        // Listening starts before the thread does, so the connection attempt finds the socket
        // ready however the two are scheduled.
        QCOMPARE(::listen(listening, 4), 0);
        // Accepts one connection and closes the listening socket before reading, so that a second
        // attempt is refused. It then reads and hangs up without an acknowledgement. The loop also
        // ends when read() meets the end or an error.
        std::thread dying([listening] {
            const int fd = ::accept(listening, nullptr, nullptr);
            ::close(listening); // the instance is gone; its socket file stays
            char byte;
            while (::read(fd, &byte, 1) == 1 && byte != 'x') {} // reads up to the path's last letter
            ::close(fd);
        });
        const int exitCode = app::handOffOrBecomeInstance({{QStringLiteral("/d/x"), 0, 0}});
        // Joined before any check: a check that fails returns, and destroying a std::thread that
        // is still joinable ends the whole process.
        dying.join();
        // -1 is what this start gets back when it did not hand off and has to carry on as the
        // instance.
        QCOMPARE(exitCode, -1);
        ChannelServer server;
        QVERIFY(server.start(app::kChannelId));
        QVERIFY(sendFromThread(app::kChannelId, "next"));
    }

    void startLockWaitsForALiveHolder()
    {
        const QString path = folders.path(QStringLiteral("live.lock"));
        QLockFile holder(path);
        QVERIFY(holder.tryLock(0));
        QLockFile waiter(path);
        QString why;
        // A living holder is waited for, not pushed aside: after 300 ms the attempt fails and says
        // so in `why`. Once the holder lets go, the same object can take the lock.
        QVERIFY(!takeStartLock(waiter, 300, &why));
        QVERIFY(why.contains(QLatin1String("too long")));
        holder.unlock();
        QVERIFY(takeStartLock(waiter, 300, &why));
    }

    void startLockOfAKilledHolderIsTakenOver()
    {
        const QString path = folders.path(QStringLiteral("killed.lock"));
        QProcess holder;
        // A separate process is needed, because the takeover depends on the holder's process being
        // gone and this one lives on.
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), path});
        QVERIFY(waitForLine(holder, "held"));
        QLockFile lock(path);
        QVERIFY(!lock.tryLock(0)); // really held
        holder.kill(); // SIGKILL: the file stays behind
        // Also collects the ended child. Until that happens its process id still exists and the
        // lock would look held by a living process.
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(path));
        QString why;
        QVERIFY2(takeStartLock(lock, 30000, &why), qPrintable(why));
    }

    void closingRemovesOnlyItsOwnSocketFile()
    {
        const QString id = freshId();
        const QString endpoint = channelEndpoint(id);
        {
            // The inner block ends the server's life, so the file can be checked after its
            // destructor has run.
            ChannelServer server;
            QVERIFY(server.start(id));
        }
        QVERIFY(!QFile::exists(endpoint)); // the next start need not clean up

        // Held by pointer so that reset() can destroy it at a chosen moment, after the name has
        // changed hands.
        auto server = std::make_unique<ChannelServer>();
        QVERIFY(server->start(id));
        QVERIFY(QFile::remove(endpoint)); // someone else's socket now has the name
        const int other = bindSocketFile(endpoint);
        QVERIFY(other >= 0);
        server.reset();
        // The name alone does not prove ownership: the server must notice that the file there is
        // no longer its own and leave it, or it would cut off whoever took the name over.
        QVERIFY(QFile::exists(endpoint));
        ::close(other);
    }

    void aServerOfAnotherUserIsSentNothing()
    {
        if (const QString reason = noSecondUser(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const auto shared = sharedCopy();
        QVERIFY(shared);
        // A private folder owned by uid 65534, so the helper accepts it as its runtime folder and
        // puts its socket there, at <run>/<id>.
        const QString run = shared->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        QCOMPARE(::chown(QFile::encodeName(run).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        // Both processes use the same id, so the helper's socket file can be moved to exactly the
        // path this process would connect to. A renamed socket still leads to the process that
        // listens on it.
        const QString id = freshId();
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("HOME"), run);
        other.setProcessEnvironment(env);
        other.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                shared->filePath(QStringLiteral("helper")), "--serve", id});
        // Some systems do not let root change to this uid. That says nothing about the channel, so
        // the test is skipped.
        if (!waitForLine(other, "ready"))
            QSKIP(qPrintable(QStringLiteral("cannot run a process as uid 65534: ") + other.readAllStandardError()));
        // Its socket turns up where ours would be, as if put there by root.
        QCOMPARE(::rename(QFile::encodeName(run + u'/' + id).constData(), QFile::encodeName(channelEndpoint(id)).constData()), 0);

        ChannelClient client;
        // Somebody answers, so it is not Peer::None, but the process behind the socket runs under
        // another uid. The claim below must then neither send nor take the name over.
        QCOMPARE(client.connectTo(id), Peer::Foreign);
        QString why;
        QCOMPARE(claimChannel(id, &client, &why), StartRole::Alone);
        QVERIFY2(why.contains(QLatin1String("another user")), qPrintable(why));
        ChannelServer server;
        QVERIFY(!server.start(id)); // this process now keeps away from the channel
        QVERIFY(QFile::exists(channelEndpoint(id))); // and removed nothing
        other.kill();
        other.waitForFinished();
        // The helper prints "got" for each message it takes, so its output proves that no frame
        // reached it.
        QVERIFY(!other.readAllStandardOutput().contains("got"));
    }

    // A peer that reads the frame but answers anything else has not taken it.
    void anUnexpectedAnswerIsAFailure()
    {
        const QString id = freshId();
        QLocalServer impostor;
        QVERIFY(impostor.listen(channelEndpoint(id)));
        QObject::connect(&impostor, &QLocalServer::newConnection, [&impostor] {
            QLocalSocket *socket = impostor.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // The frame is read completely first, so the sender sees a peer that took its data
                // and then gave the wrong answer.
                socket->readAll();
                socket->write("?");
                socket->flush();
            });
        });
        QString error;
        QVERIFY(!sendFromThread(id, "/d/a.txt\r\n", &error));
        // The wording sets a wrong answer apart from no answer at all.
        QVERIFY2(error.contains(QLatin1String("unexpectedly")), qPrintable(error));
    }

    // The socket keeps other users out; should it ever be opened to them,
    // the server still takes nothing from a process of another user.
    void aClientOfAnotherUserIsRefused()
    {
        if (const QString reason = noSecondUser(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const auto shared = sharedCopy();
        QVERIFY(shared);
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        // Moving the socket into a folder open to all and setting 0666 below removes the
        // protection by file permissions. What remains is the server's own look at who is
        // connecting.
        const QString open = shared->filePath(QStringLiteral("open.sock"));
        QCOMPARE(::rename(QFile::encodeName(channelEndpoint(id)).constData(), QFile::encodeName(open).constData()), 0);
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0666), 0);
        QProcess other;
        other.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                shared->filePath(QStringLiteral("helper")), "--send", open});
        QElapsedTimer clock;
        clock.start();
        // Waits in slices of 10 ms. The helper limits each of its own waits to 5 seconds, so the
        // 60 seconds are only a last resort.
        while (!other.waitForFinished(10) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(); // the server answers on this thread
        const QByteArray said = other.readAllStandardOutput();
        // "refused" and not "unreached": the helper did get a connection, so it was the server
        // that turned it down.
        QVERIFY2(said.trimmed() == "refused", qPrintable(said + other.readAllStandardError()));
        ChannelMessage m;
        QVERIFY(!server.take(&m));
    }

    void payloadPaths_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // The empty line between the two breaks gives no path.
        QTest::newRow("two with blank line") << QByteArray("/a\r\n\r\n/b\r\n") << QStringList{"/a", "/b"};
        // CR and LF each end a path on their own, and the last path needs no break after it.
        QTest::newRow("lone lf and cr") << QByteArray("/a\n/b\r/c") << QStringList{"/a", "/b", "/c"};
        // A line of blanks only is dropped, but blanks around a path are kept, since they can be
        // part of a file name.
        QTest::newRow("blanks kept around a path") << QByteArray("  /a b  \r\n \t \r\n")
                                                   << QStringList{"  /a b  "};
        QTest::newRow("utf8") << QByteArray("/d/\xC3\xA9.txt\r\n") << QStringList{"/d/\u00E9.txt"};
    }
    void payloadPaths()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, paths);
        const auto got = session::payloadPaths(payload);
        // Checked before the value is used. An empty payload is valid and gives an empty list;
        // only a refused one has no value.
        QVERIFY(got.has_value());
        QCOMPARE(*got, paths);
    }

    void refusedPayloads()
    {
        // The size is given because the literal would otherwise end at its zero. One unusable
        // character refuses the whole payload, not just the path that holds it.
        QVERIFY(!session::payloadPaths(QByteArray("/a\0/b", 5)).has_value());
        // E9 announces a UTF-8 sequence of three bytes, but a dot follows, so this is not valid
        // UTF-8. It must be refused, not turned into a name with replacement characters.
        QVERIFY(!session::payloadPaths(QByteArray("/\xE9.txt")).has_value());
    }
};

// The helper modes branch off before an application object exists, as helperMain() creates its own
// and a process may have only one. With any other arguments everything goes to Qt Test.
int main(int argc, char *argv[])
{
    if (argc == 3 && (qstrcmp(argv[1], "--serve") == 0 || qstrcmp(argv[1], "--hold-lock") == 0 || qstrcmp(argv[1], "--send") == 0))
        return helperMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestChannel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_channel.moc"
