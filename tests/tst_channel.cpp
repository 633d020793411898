#include "app/handoff.h"
#include "platform/channel.h"
#include "session/payload.h"
#include "testsupport.h"

#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

// Sends from another thread: the send waits for the server's answer, which
// needs this thread's event loop.
static bool sendFromThread(const QString &id, const QByteArray &payload, QString *error = nullptr)
{
    bool ok = false;
    QString err;
    QThread *thread = QThread::create([&] {
        ChannelClient client;
        ok = client.connectTo(id) == Peer::Mine && client.send(1, payload, &err, 5000);
    });
    thread->start();
    while (!thread->wait(5))
        QCoreApplication::processEvents();
    delete thread;
    if (error)
        *error = err;
    return ok;
}

class TestChannel : public QObject
{
    Q_OBJECT
    TestFolders folders;
    int idCounter = 0;
    QString freshId() { return QStringLiteral("quillet-test-%1").arg(++idCounter); }

private slots:
    void payload_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("relative") << QStringList{"a.txt"} << "/docs" << QByteArray("/docs/a.txt\r\n");
        QTest::newRow("absolute normalised") << QStringList{"/x/../y/./b.txt"} << "/docs" << QByteArray("/y/b.txt\r\n");
        QTest::newRow("parent step") << QStringList{"../up.txt"} << "/docs/sub" << QByteArray("/docs/up.txt\r\n");
        QTest::newRow("two in order") << QStringList{"b", "a"} << "/d" << QByteArray("/d/b\r\n/d/a\r\n");
        QTest::newRow("non-ascii") << QStringList{"\u00E9t\u00E9.txt"} << "/d"
                                   << QByteArray("/d/\xC3\xA9t\xC3\xA9.txt\r\n");
        QTest::newRow("no arguments") << QStringList{} << "/d" << QByteArray();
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
        const QByteArray p = app::buildHandoffPayload({QStringLiteral("a.txt")}, QStringLiteral("/docs"));
        QCOMPARE(p.size(), 11 + 2); // "/docs/a.txt" + CR LF
    }

    void frameEncoding()
    {
        QCOMPARE(encodeFrame(1, "ab"), QByteArray("\x01\0\0\0\x02\0\0\0ab", 10));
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
        const QByteArray one = encodeFrame(7, "hello");
        const int oneSize = int(one.size());
        const QByteArray two = one + encodeFrame(1, "/d/a.txt\r\n");
        const QByteArray three = two + encodeFrame(1, {});
        QByteArray huge(8, '\0');
        qToLittleEndian<quint32>(quint32(kMaxPayload + 1), huge.data() + 4);
        QByteArray topBit(8, '\0');
        qToLittleEndian<quint32>(0x80000005u, topBit.data() + 4);
        const QList<QByteArray> hello{"hello"};
        const QList<QByteArray> both{"hello", "/d/a.txt\r\n"};
        const QList<QByteArray> all{"hello", "/d/a.txt\r\n", ""};
        QTest::newRow("one whole") << one << QList<int>{} << hello << false;
        QTest::newRow("one in three reads") << one << QList<int>{3, 6} << hello << false;
        QTest::newRow("one byte at a time") << one << QList<int>(one.size() - 1, 1) << hello << false;
        QTest::newRow("empty payload") << encodeFrame(1, {}) << QList<int>{} << QList<QByteArray>{""} << false;
        QTest::newRow("two in one read") << two << QList<int>{} << both << false;
        QTest::newRow("two, cut in the second header") << two << QList<int>{oneSize + 5} << both << false;
        QTest::newRow("two, cut at the boundary") << two << QList<int>{oneSize} << both << false;
        QTest::newRow("three in one read") << three << QList<int>{} << all << false;
        QTest::newRow("three, byte at a time") << three << QList<int>(three.size() - 1, 1) << all << false;
        QTest::newRow("three, cuts across all") << three << QList<int>{4, 10, 9, 6} << all << false;
        QTest::newRow("half a header") << one.left(5) << QList<int>{} << QList<QByteArray>{} << false;
        QTest::newRow("truncated payload") << one.left(10) << QList<int>{} << QList<QByteArray>{} << false;
        QTest::newRow("over the cap") << huge << QList<int>{} << QList<QByteArray>{} << true;
        QTest::newRow("top bit set") << topBit + "hello" << QList<int>{} << QList<QByteArray>{} << true;
        QTest::newRow("over the cap after a good one") << one + huge << QList<int>{3} << hello << true;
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
        for (int i = 0; i <= cuts.size(); ++i) {
            const qsizetype size = i < cuts.size() ? cuts[i] : stream.size() - at;
            const FrameReader::Status status = reader.feed(stream.mid(at, size));
            at += size;
            bool took = false;
            for (ChannelMessage m; reader.take(&m); took = true)
                got.append(m.payload);
            QCOMPARE(took, status == FrameReader::Status::Complete);
        }
        const FrameReader::Status status = reader.feed({});
        QCOMPARE(got, payloads);
        QCOMPARE(status == FrameReader::Status::Bad, bad);
    }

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
        QVERIFY(sendFromThread(id, "1"));
        QVERIFY(sendFromThread(id, "2"));
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("1"));
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("2"));
        QVERIFY(!server.take(&m));
    }

    void badFramesDoNotHarmTheNextOne()
    {
        const QString id = freshId();
        ChannelServer server;
        server.stallTimeoutMs = 300;
        QVERIFY(server.start(id));

        QLocalSocket oversized;
        oversized.connectToServer(channelEndpoint(id));
        QVERIFY(oversized.waitForConnected(2000));
        QByteArray header(8, '\0');
        qToLittleEndian<quint32>(quint32(kMaxPayload + 1), header.data() + 4);
        oversized.write(header);
        oversized.flush();
        QTRY_COMPARE_WITH_TIMEOUT(oversized.state(), QLocalSocket::UnconnectedState, 5000);

        QLocalSocket truncated;
        truncated.connectToServer(channelEndpoint(id));
        QVERIFY(truncated.waitForConnected(2000));
        truncated.write(encodeFrame(1, "0123456789").left(12));
        truncated.flush();
        truncated.disconnectFromServer();

        QLocalSocket stalled; // sends half a header and then nothing
        stalled.connectToServer(channelEndpoint(id));
        QVERIFY(stalled.waitForConnected(2000));
        stalled.write("\x01\0", 2);
        stalled.flush();
        QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QLocalSocket::UnconnectedState, 5000);

        QVERIFY(sendFromThread(id, "good"));
        ChannelMessage m;
        QVERIFY(server.take(&m));
        QCOMPARE(m.payload, QByteArray("good"));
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
        QVERIFY(QFile::exists(QString::fromUtf8(path)));

        ChannelClient probe;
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
        QVERIFY(!second.start(id));
        QVERIFY(sendFromThread(id, "still mine"));
        ChannelMessage m;
        QVERIFY(first.take(&m));
    }

    void endpointIsOwnerOnly()
    {
        const QString id = freshId();
        ChannelServer server;
        QVERIFY(server.start(id));
        const QFileInfo dir(QFileInfo(channelEndpoint(id)).path());
        QCOMPARE(dir.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void senderWithoutServer()
    {
        QString error;
        QVERIFY(!sendFromThread(freshId(), "x", &error));
    }

    void payloadPaths_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("two with blank line") << QByteArray("/a\r\n\r\n/b\r\n") << QStringList{"/a", "/b"};
        QTest::newRow("lone lf and cr") << QByteArray("/a\n/b\r/c") << QStringList{"/a", "/b", "/c"};
        QTest::newRow("blanks kept around a path") << QByteArray("  /a b  \r\n \t \r\n")
                                                   << QStringList{"  /a b  "};
        QTest::newRow("utf8") << QByteArray("/d/\xC3\xA9.txt\r\n") << QStringList{"/d/\u00E9.txt"};
    }
    void payloadPaths()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, paths);
        const auto got = session::payloadPaths(payload);
        QVERIFY(got.has_value());
        QCOMPARE(*got, paths);
    }

    void refusedPayloads()
    {
        QVERIFY(!session::payloadPaths(QByteArray("/a\0/b", 5)).has_value());
        QVERIFY(!session::payloadPaths(QByteArray("/\xE9.txt")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"
