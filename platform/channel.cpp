/*
 * Passes framed messages between processes over a local socket or pipe and decides which process
 * serves a channel. claimChannel() first tries to connect as a client; if nobody answers, it
 * records a claim in a map that ChannelServer::start() later takes over. The server feeds the
 * bytes of a connection to a FrameReader, queues the frames that are still in time and answers
 * each of these with one byte, for which ChannelClient::send() waits. A client must therefore be
 * connected before it sends.
 */
#include "platform/channel.h"

#include "platform/channelfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <map>
#include <memory>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
// Kind 4 bytes, payload length 4 and deadline 8: the payload starts at offset 16.
constexpr qsizetype kHeader = 16;
// How much longer than the frame's deadline a sender waits for the answer to
// a frame read just in time.
constexpr int kAnswerGraceMs = 500;
} // namespace

QByteArray encodeFrame(qint32 kind, const QByteArray &payload, qint64 deadline)
{
    QByteArray frame(kHeader, Qt::Uninitialized);
    qToLittleEndian<qint32>(kind, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    qToLittleEndian<qint64>(deadline, frame.data() + 8);
    return frame + payload;
}

bool hasExpired(const ChannelMessage &message)
{
    // Both sides read the same monotonic clock, so the sender's time can be compared directly. A
    // frame read exactly at its deadline is still in time.
    return message.deadline != 0 && QDeadlineTimer::current().deadline() > message.deadline;
}

// Appends the bytes and cuts off as many whole frames as the buffer now holds; an incomplete rest
// stays for the next call. Once a length is refused, later bytes are ignored.
FrameReader::Status FrameReader::feed(const QByteArray &bytes)
{
    if (!m_bad) {
        m_buffer += bytes;
        qsizetype at = 0;
        // Eight bytes cover kind and length, so an oversized frame is refused before the rest of
        // its header arrives.
        while (m_buffer.size() - at >= 8) {
            const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + at + 4);
            if (length > kMaxPayload) {
                m_bad = true;
                break;
            }
            // A 5-byte payload makes a frame of 21 bytes; with 20 in the buffer, nothing is taken
            // yet.
            if (m_buffer.size() - at < kHeader + qint64(length))
                break;
            m_frames.enqueue({qFromLittleEndian<qint32>(m_buffer.constData() + at),
                              m_buffer.mid(at + kHeader, length),
                              qFromLittleEndian<qint64>(m_buffer.constData() + at + 8)});
            at += kHeader + length;
        }
        if (m_bad)
            m_buffer.clear();
        else
            m_buffer.remove(0, at);
    }
    // Waiting frames come before the bad state: Bad is returned by a call that finds none left to
    // take.
    if (!m_frames.isEmpty())
        return Status::Complete;
    return m_bad ? Status::Bad : Status::NeedMore;
}

bool FrameReader::take(ChannelMessage *out)
{
    if (m_frames.isEmpty())
        return false;
    *out = m_frames.dequeue();
    return true;
}

QString channelEndpoint(const QString &id)
{
#ifdef Q_OS_WIN
    QString user = qEnvironmentVariable("USERDOMAIN") + u'.' + qEnvironmentVariable("USERNAME");
    // Pipe names are shared by the whole machine, so the user is part of the name.
    return id + u'-' + user;
#else
    const QString folder = channelFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + id;
#endif
}

namespace {

// What claimChannel() decided for each channel of this process.
struct Claim
{
    // Makes start() fail. It returns before erasing such a claim, so a later start() for the same
    // id fails too.
    bool alone = false;
#ifdef Q_OS_WIN
    // A pipe server cannot exist before the application object: the start
    // lock is held until ChannelServer::start listens.
    std::unique_ptr<QLockFile> lock;
#else
    // The claim holds the open descriptor until start() hands it to a ChannelServer.
    int listening = -1;
    SocketFile file;
#endif
};
std::map<QString, Claim> &claims()
{
    static std::map<QString, Claim> map;
    return map;
}

#ifndef Q_OS_WIN
// Only called under the start lock after no server answered: a socket file
// under the name is left by a crashed instance. Anything else is not ours to
// remove, and binding fails on it.
int listenAt(const QString &path, SocketFile *file, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    // A path of exactly the array's size is refused as well, because one byte must remain for the
    // terminating zero, which the zeroed addr supplies.
    if (native.size() >= qsizetype(sizeof addr.sun_path)) {
        *why = QStringLiteral("the path %1 is too long for a socket").arg(path);
        return -1;
    }
    // Used twice: first to see whether the name is a socket (lstat does not follow a symbolic
    // link), then after binding to note the device and inode of the new file.
    struct stat st{};
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(native.constData());
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), native.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The folder already keeps others out; the socket is closed to them too,
    // before anyone can connect, in case the folder is ever opened up.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::chmod(native.constData(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0
        && ::lstat(native.constData(), &st) == 0) {
        *file = {st.st_dev, st.st_ino};
        return fd;
    }
    *why = QStringLiteral("cannot listen at %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // The message is built before this point because close() may change errno.
    if (fd >= 0)
        ::close(fd);
    return -1;
}
#endif

StartRole stayAlone(const QString &id)
{
    claims()[id].alone = true;
    return StartRole::Alone;
}

QString foreignPeer(const QString &id)
{
    return QStringLiteral("the channel %1 is served by another user, who is sent nothing").arg(channelEndpoint(id));
}

} // namespace

// Looks for a server twice, without the start lock and then under it, and claims the endpoint if
// neither attempt finds one. A refused folder, a lock not obtained, a failed listen or another
// user's server leads to Alone.
StartRole claimChannel(const QString &id, ChannelClient *client, QString *why)
{
    const QString folder = channelFolder(why);
    if (folder.isEmpty())
        return stayAlone(id);
    // A running instance is found without waiting for the lock.
    Peer peer = client->connectTo(id);
    if (peer == Peer::None) {
        auto lock = std::make_unique<QLockFile>(folder + u'/' + id + QStringLiteral(".lock"));
        if (!takeStartLock(*lock, 20000, why))
            return stayAlone(id);
        // Another process may have begun to serve between the first attempt and getting the lock.
        // Without this second look, its live socket file would be removed as a leftover.
        peer = client->connectTo(id);
        if (peer == Peer::None) {
#ifdef Q_OS_WIN
            claims()[id].lock = std::move(lock);
#else
#ifdef QUILLET_TEST_SEAMS
            if (beforeListenSeam)
                beforeListenSeam();
#endif
            SocketFile file;
            const int fd = listenAt(channelEndpoint(id), &file, why);
            if (fd < 0)
                return stayAlone(id);
            claims()[id].listening = fd;
            claims()[id].file = file;
#endif
            // Outside Windows the lock is released on leaving this block, when the socket already
            // listens, so the next start to get the lock can connect.
            return StartRole::Serve;
        }
    }
    // Either of the two attempts may have ended here with a foreign server.
    if (peer == Peer::Foreign) {
        *why = foreignPeer(id);
        return stayAlone(id);
    }
    // The client is still connected, so the caller can send() straight away.
    return StartRole::HandOff;
}

ChannelServer::ChannelServer(QObject *parent) : QObject(parent) {}

ChannelServer::~ChannelServer()
{
#ifndef Q_OS_WIN
    if (m_listening < 0)
        return;
    // While this socket listens, no start finds the name unserved, so the
    // file there is still ours unless someone removed it by hand.
    const QByteArray native = QFile::encodeName(m_endpoint);
    // The name alone does not prove ownership, so the file is removed if its device and inode
    // match those noted at binding.
    struct stat there{};
    if (::lstat(native.constData(), &there) == 0 && there.st_dev == m_file.device && there.st_ino == m_file.inode)
        ::unlink(native.constData());
    ::close(m_listening);
#endif
}

bool ChannelServer::start(const QString &id)
{
    // Without an earlier claim the channel is claimed here. If a server answers instead, the
    // probe's connection ends with this block and start() fails.
    if (claims().find(id) == claims().end()) {
        ChannelClient probe;
        QString why;
        if (claimChannel(id, &probe, &why) != StartRole::Serve)
            return false;
    }
    Claim &claim = claims()[id];
    if (claim.alone)
        return false;
#ifdef Q_OS_WIN
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &ChannelServer::acceptConnections);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = m_server->listen(channelEndpoint(id));
#else
    // The descriptor passes to this object, whose destructor closes it; erasing the claim below
    // leaves it open.
    m_listening = claim.listening;
    m_file = claim.file;
    m_endpoint = channelEndpoint(id);
    ::fcntl(m_listening, F_SETFL, ::fcntl(m_listening, F_GETFL) | O_NONBLOCK);
    // Clients that connected since the claim wait in the socket's backlog, and the notifier
    // reports them once the event loop runs.
    m_notifier = new QSocketNotifier(qintptr(m_listening), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChannelServer::acceptConnections);
    const bool listening = true;
#endif
    // On Windows this also releases the start lock, so it must come after listen(): the next start
    // then finds the pipe.
    claims().erase(id);
    return listening;
}

bool ChannelServer::isListening() const
{
#ifdef Q_OS_WIN
    return m_server && m_server->isListening();
#else
    return m_listening >= 0;
#endif
}

bool ChannelServer::take(ChannelMessage *out)
{
    if (m_queue.isEmpty())
        return false;
    *out = m_queue.dequeue();
    return true;
}

#ifdef Q_OS_WIN
static bool peerIsSameUser(QLocalSocket *)
{
    return true; // the pipe's name and access list are the user's own
}

void ChannelServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        serve(socket);
}
#else
// Whether the process at the other end of the socket runs as this user.
static bool peerIsSameUser(int fd)
{
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failed query counts as a different user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

static bool peerIsSameUser(QLocalSocket *socket)
{
    return peerIsSameUser(int(socket->socketDescriptor()));
}

void ChannelServer::acceptConnections()
{
    // One activation may stand for several waiting connections, so they are accepted until none is
    // left. The listening socket is non-blocking, so the last accept() returns instead of hanging.
    for (;;) {
        const int fd = ::accept(m_listening, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Checked before a QLocalSocket gets the descriptor, so nothing from another user is read.
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto *socket = new QLocalSocket(this);
        // On success the socket object owns the descriptor; on failure it must be closed here.
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        serve(socket);
    }
}
#endif

// Sets up one connection, which then runs on signals. It ends through finish() when the peer
// disconnects, when the stall timer fires or when the reader reports Bad.
void ChannelServer::serve(QLocalSocket *socket)
{
    // Shared because the handler below is a copyable lambda; the reader lives as long as that
    // handler.
    auto reader = std::make_shared<FrameReader>();
    auto *stall = new QTimer(socket);
    stall->setSingleShot(true);
    stall->start(stallTimeoutMs);
    auto finish = [socket, stall] {
        stall->stop();
        // Signals are disconnected first, so that abort() cannot call finish() again through
        // disconnected. Deletion is deferred because finish() may be running inside one of the
        // socket's own signals.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    };
    connect(stall, &QTimer::timeout, socket, finish);
    connect(socket, &QLocalSocket::disconnected, socket, finish);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, stall, finish] {
        const FrameReader::Status status = reader->feed(socket->readAll());
        ChannelMessage message;
        bool queued = false;
        while (reader->take(&message)) {
            if (hasExpired(message))
                continue; // never delivered late: its sender has said it was not
            // Queued before the answer is written, since that byte tells the sender the message
            // has been taken.
            m_queue.enqueue(message);
            socket->write(&kAck, 1);
            queued = true;
        }
        // Expired or partial frames do not restart the timer, so a peer that sends nothing
        // deliverable is cut off after stallTimeoutMs.
        if (queued) {
            socket->flush();
            // Each whole frame gives the sender time for the next one; a
            // connection that lingers after its last frame is ended.
            stall->start(stallTimeoutMs);
        }
        if (status == FrameReader::Status::Bad)
            finish();
    });
}

ChannelClient::ChannelClient() : m_socket(new QLocalSocket) {}

ChannelClient::~ChannelClient()
{
    m_socket->abort();
    delete m_socket;
}

// Drops an earlier connection before making the new one. None stands for a refused folder as well
// as for a failed or timed-out connection.
Peer ChannelClient::connectTo(const QString &id, int timeoutMs)
{
    m_socket->abort();
    const QString endpoint = channelEndpoint(id);
    if (endpoint.isEmpty())
        return Peer::None;
    m_socket->connectToServer(endpoint);
    if (!m_socket->waitForConnected(timeoutMs))
        return Peer::None;
    if (!peerIsSameUser(m_socket)) {
        m_socket->abort();
        return Peer::Foreign;
    }
    return Peer::Mine;
}

// Sends one message and blocks until the answer byte arrives or time runs out. The connection is
// closed afterwards, so another message needs connectTo() again.
bool ChannelClient::send(qint32 kind, const QByteArray &payload, QString *error, int timeoutMs)
{
    m_left = false;
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        *error = QStringLiteral("the running instance cannot be reached");
        m_left = true;
        return false;
    }
    // With 30000 ms, the frame expires after 30 seconds, but the sender waits up to 30.5, so the
    // answer to a frame read at the last moment still arrives.
    const QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer answer(timeoutMs + kAnswerGraceMs);
    auto fail = [&](const QString &why) {
        *error = why;
        // Must be read before abort(), which leaves the socket unconnected in either case.
        m_left = m_socket->state() != QLocalSocket::ConnectedState;
        m_socket->abort();
        return false;
    };
    m_socket->write(encodeFrame(kind, payload, deadline.deadline()));
    // write() may just fill the socket's own buffer, so the bytes are pushed out here. All waits
    // share one deadline, so many small steps cannot add up to more than the total.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(int(answer.remainingTime())))
            return fail(m_socket->errorString());
    while (m_socket->bytesAvailable() < 1)
        if (!m_socket->waitForReadyRead(int(answer.remainingTime())))
            return fail(QStringLiteral("the running instance did not take the message: ") + m_socket->errorString());
    // A different byte makes the send fail but leaves m_left false, since the receiver did answer.
    const bool acked = m_socket->read(1) == QByteArray(1, kAck);
    if (!acked)
        *error = QStringLiteral("the running instance answered unexpectedly");
    m_socket->disconnectFromServer();
    return acked;
}

} // namespace platform
