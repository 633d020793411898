#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The local message channel between processes of one user. A message is a
// kind number and a byte payload, framed as kind (32-bit little-endian),
// payload length (32-bit little-endian), payload. The receiver queues it and
// answers with one acknowledgement byte, so a send returns only once the
// message sits in the receiver's queue.
namespace platform {

constexpr qint64 kMaxPayload = 16 * 1024 * 1024;
constexpr char kAck = '\x06';

struct ChannelMessage
{
    qint32 kind = 0;
    QByteArray payload;
};

QByteArray encodeFrame(qint32 kind, const QByteArray &payload);

// Collects one frame from the bytes of a connection.
class FrameReader
{
public:
    enum class Status { NeedMore, Complete, Bad };
    Status feed(const QByteArray &bytes);
    ChannelMessage message() const { return m_message; }

private:
    QByteArray m_buffer;
    ChannelMessage m_message;
    Status m_status = Status::NeedMore;
};

// Where the endpoint of `id` lives for the current user: on Unix a socket in
// the user's runtime folder, on Windows a pipe name that includes the user.
QString channelEndpoint(const QString &id);

class ChannelServer : public QObject
{
    Q_OBJECT
public:
    explicit ChannelServer(QObject *parent = nullptr);
    ~ChannelServer() override;

    // Listens under `id`. A socket file left by a crashed instance is removed;
    // a live server under the same name is left alone and start() fails.
    bool start(const QString &id);
    bool isListening() const;

    // Moves the oldest queued message into *out.
    bool take(ChannelMessage *out);
    qsizetype queued() const { return m_queue.size(); }

    int stallTimeoutMs = 5000;

signals:
    void messageQueued();

private:
    void acceptConnections();
    void serve(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    QQueue<ChannelMessage> m_queue;
};

// The sending side. connect() tells whether a server is running; send()
// returns after the server acknowledged the message.
class ChannelClient
{
public:
    ChannelClient();
    ~ChannelClient();
    bool connectTo(const QString &id, int timeoutMs = 2000);
    bool send(qint32 kind, const QByteArray &payload, QString *error, int timeoutMs = 30000);

private:
    QLocalSocket *m_socket;
};

} // namespace platform
