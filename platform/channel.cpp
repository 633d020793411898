#include "platform/channel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <memory>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#endif

namespace platform {

QByteArray encodeFrame(qint32 kind, const QByteArray &payload)
{
    QByteArray frame(8, Qt::Uninitialized);
    qToLittleEndian<qint32>(kind, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    return frame + payload;
}

FrameReader::Status FrameReader::feed(const QByteArray &bytes)
{
    if (m_status != Status::NeedMore)
        return m_status;
    m_buffer += bytes;
    if (m_buffer.size() < 8)
        return m_status;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
    if (length > kMaxPayload) {
        m_buffer.clear();
        return m_status = Status::Bad;
    }
    if (m_buffer.size() < 8 + qint64(length))
        return m_status;
    m_message.kind = qFromLittleEndian<qint32>(m_buffer.constData());
    m_message.payload = m_buffer.mid(8, length);
    m_buffer.clear();
    return m_status = Status::Complete;
}

QString channelEndpoint(const QString &id)
{
#ifdef Q_OS_WIN
    QString user = qEnvironmentVariable("USERDOMAIN") + u'.' + qEnvironmentVariable("USERNAME");
    return id + u'-' + user;
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/quillet-") + QString::number(getuid());
    return dir + u'/' + id;
#endif
}

ChannelServer::ChannelServer(QObject *parent) : QObject(parent) {}

ChannelServer::~ChannelServer() = default;

bool ChannelServer::start(const QString &id)
{
    const QString endpoint = channelEndpoint(id);
    // Someone answering there is a live instance: never take its name away.
    // Anything else under that name is left from a crash.
    ChannelClient probe;
    if (probe.connectTo(id, 500))
        return false;
    QLocalServer::removeServer(endpoint);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ChannelServer::acceptConnections);
    return m_server->listen(endpoint);
}

bool ChannelServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool ChannelServer::take(ChannelMessage *out)
{
    if (m_queue.isEmpty())
        return false;
    *out = m_queue.dequeue();
    return true;
}

static bool peerIsSameUser(QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
#else
    Q_UNUSED(socket);
    return true; // the endpoint itself is reachable by the user only
#endif
}

void ChannelServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void ChannelServer::serve(QLocalSocket *socket)
{
    auto reader = std::make_shared<FrameReader>();
    auto *stall = new QTimer(socket);
    stall->setSingleShot(true);
    stall->start(stallTimeoutMs);
    auto finish = [socket, stall] {
        stall->stop();
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    };
    connect(stall, &QTimer::timeout, socket, finish);
    connect(socket, &QLocalSocket::disconnected, socket, finish);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, stall, finish] {
        switch (reader->feed(socket->readAll())) {
        case FrameReader::Status::NeedMore:
            return;
        case FrameReader::Status::Bad:
            finish();
            return;
        case FrameReader::Status::Complete:
            stall->stop();
            m_queue.enqueue(reader->message());
            socket->write(&kAck, 1);
            socket->flush();
            // The sender closes after the acknowledgement; the stall timer
            // ends connections that linger.
            stall->start(stallTimeoutMs);
            emit messageQueued();
            return;
        }
    });
}

ChannelClient::ChannelClient() : m_socket(new QLocalSocket) {}

ChannelClient::~ChannelClient()
{
    m_socket->abort();
    delete m_socket;
}

bool ChannelClient::connectTo(const QString &id, int timeoutMs)
{
    m_socket->connectToServer(channelEndpoint(id));
    return m_socket->waitForConnected(timeoutMs);
}

bool ChannelClient::send(qint32 kind, const QByteArray &payload, QString *error, int timeoutMs)
{
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        *error = QStringLiteral("the running instance cannot be reached");
        return false;
    }
    m_socket->write(encodeFrame(kind, payload));
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(timeoutMs)) {
            *error = m_socket->errorString();
            return false;
        }
    while (m_socket->bytesAvailable() < 1)
        if (!m_socket->waitForReadyRead(timeoutMs)) {
            *error = QStringLiteral("the running instance did not take the message: ") + m_socket->errorString();
            return false;
        }
    const bool acked = m_socket->read(1) == QByteArray(1, kAck);
    if (!acked)
        *error = QStringLiteral("the running instance answered unexpectedly");
    m_socket->disconnectFromServer();
    return acked;
}

} // namespace platform
