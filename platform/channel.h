#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

// The local message channel between processes of one user. A message is a
// kind number and a byte payload, framed as kind (32-bit little-endian),
// payload length (32-bit little-endian), deadline (64-bit little-endian),
// payload. The receiver queues it and answers with one acknowledgement byte,
// so a send returns only once the message sits in the receiver's queue. The
// deadline is a time of the system's monotonic clock in milliseconds
// (QDeadlineTimer::deadline()), 0 for none: a frame read after it is dropped
// unanswered, since its sender has given up on it.
namespace platform {

constexpr qint64 kMaxPayload = qint64(16) * 1024 * 1024;
constexpr char kAck = '\x06';

struct ChannelMessage
{
    qint32 kind = 0;
    QByteArray payload;
    qint64 deadline = 0;
};

QByteArray encodeFrame(qint32 kind, const QByteArray &payload, qint64 deadline = 0);

// Whether a message came too late for its sender.
bool hasExpired(const ChannelMessage &message);

// Cuts the bytes of one connection into frames; a connection may carry any
// number of them, split across reads in any way.
class FrameReader
{
public:
    // Complete: at least one whole frame waits in take(). Bad: a frame
    // announced more than kMaxPayload bytes, so nothing after it can be
    // trusted; frames before it can still be taken.
    enum class Status { NeedMore, Complete, Bad };
    Status feed(const QByteArray &bytes);
    // Moves the oldest whole frame into *out.
    bool take(ChannelMessage *out);

private:
    QByteArray m_buffer;
    QQueue<ChannelMessage> m_frames;
    bool m_bad = false;
};

// Where the endpoint of `id` lives for the current user: on Unix a socket in
// channelFolder(), on Windows a pipe name that includes the user. Empty when
// the folder is refused.
QString channelEndpoint(const QString &id);

enum class Peer { Mine, None, Foreign };

// Which file a bound socket got, to tell it from a later one of the same name.
struct SocketFile
{
    quint64 device = 0;
    quint64 inode = 0;
};
enum class StartRole { HandOff, Serve, Alone };

class ChannelServer : public QObject
{
    Q_OBJECT
public:
    explicit ChannelServer(QObject *parent = nullptr);
    ~ChannelServer() override;

    // Listens under `id`, on the endpoint claimChannel() claimed for this
    // process or else claiming it now. A socket file left by a crashed
    // instance is removed; a live server under the same name is left alone,
    // and so is a channel this process was told to stay away from: then
    // start() fails.
    bool start(const QString &id);
    bool isListening() const;

    // Moves the oldest queued message into *out.
    bool take(ChannelMessage *out);

    int stallTimeoutMs = 5000;

private:
    void acceptConnections();
    void serve(QLocalSocket *socket);

#ifdef Q_OS_WIN
    QLocalServer *m_server = nullptr;
#else
    // The listening socket is served directly, not through QLocalServer,
    // whose closing removes whatever file then has the endpoint's name,
    // even one that another instance has just made.
    int m_listening = -1;
    SocketFile m_file;
    QSocketNotifier *m_notifier = nullptr;
    QString m_endpoint;
#endif
    QQueue<ChannelMessage> m_queue;
};

// The sending side. connectTo() tells whether a server of this user is
// running; a server of another user is disconnected at once and never sent
// anything. send() returns after the server acknowledged the message.
class ChannelClient
{
public:
    ChannelClient();
    ~ChannelClient();
    ChannelClient(const ChannelClient &) = delete; // owns its socket
    ChannelClient &operator=(const ChannelClient &) = delete;
    Peer connectTo(const QString &id, int timeoutMs = 2000);
    // The message must be read by the receiver within `timeoutMs`; its
    // answer may take a moment longer.
    bool send(qint32 kind, const QByteArray &payload, QString *error, int timeoutMs = 30000);
    // After a failed send: whether the receiver ended the connection (it is
    // gone, and took nothing), rather than not answering in time.
    bool receiverLeft() const { return m_left; }

private:
    QLocalSocket *m_socket;
    bool m_left = false;
};

// Decides, under the start lock, what this start is: HandOff when a server of
// this user answers (*client is connected to it); Serve when none does (the
// endpoint now listens for this process, before any window exists, and
// ChannelServer::start takes it over); Alone when the channel cannot be
// trusted (*why says why): the process then leaves the channel untouched.
StartRole claimChannel(const QString &id, ChannelClient *client, QString *why);

#ifdef QUILLET_TEST_SEAMS
// Runs when a start, holding the start lock, has found no server and is about
// to clear the name and listen: lets tests look at that moment. Built only
// with the tests.
inline std::function<void()> beforeListenSeam;
#endif

} // namespace platform
