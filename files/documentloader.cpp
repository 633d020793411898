#include "files/documentloader.h"

#include "files/fileread.h"
#include "files/loadchunks.h"

#include <QDir>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace files {

namespace {
// Decoded pieces waiting to be taken; the worker waits beyond this many, so
// the bytes, the whole text and the document are never all held at once.
constexpr std::size_t kPiecesAhead = 4;

struct Piece
{
    pieces::TextContent text;
    bool restart = false;
    qint64 done = 0;
};
} // namespace

struct DocumentLoader::Shared
{
    std::mutex mutex;
    std::condition_variable taken;
    std::deque<Piece> pieces;
    bool cancelled = false;
    bool ended = false;
    bool notified = false; // a call to deliver() is on its way
    std::optional<FileStamp> stamp;
    qint64 total = 0;
    QString error; // when ended without the text
    FileForm form;
};

DocumentLoader::DocumentLoader(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_shared(std::make_shared<Shared>())
{
    m_tick.setInterval(0);
    connect(&m_tick, &QTimer::timeout, this, &DocumentLoader::deliver);
}

DocumentLoader::~DocumentLoader()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
    }
    m_shared->taken.notify_all();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void DocumentLoader::start()
{
    m_thread = QThread::create([this] { work(); });
    m_thread->start();
}

// On the worker's thread: everything it shares goes through m_shared, and
// the owner's thread is woken by a queued call.
void DocumentLoader::work()
{
    Shared &s = *m_shared;
    auto wake = [this](std::unique_lock<std::mutex> &lock) {
        if (std::exchange(m_shared->notified, true))
            return;
        lock.unlock();
        QMetaObject::invokeMethod(this, [this] { m_tick.start(); }, Qt::QueuedConnection);
        lock.lock();
    };
    auto cancelled = [&s] {
        const std::lock_guard lock(s.mutex);
        return s.cancelled;
    };
    FileStamp stamp = stampOf(m_path); // before the read: a change meanwhile shows later
    QByteArray bytes;
    QString error;
    try {
        if (readWholeFile(m_path, &bytes, &error, [&] { return !cancelled(); })
            && fitsDocument(bytes, QDir::toNativeSeparators(m_path), &error)) {
            stamp.sum = contentSum(bytes);
            if (!roomForDocument(bytes))
                throw std::bad_alloc();
            const qint64 total = bytes.size();
            {
                std::unique_lock lock(s.mutex);
                s.stamp = stamp;
                s.total = total;
            }
            PieceDecoder decoder(std::move(bytes));
            while (!decoder.atEnd()) {
#ifdef QUILLET_TEST_SEAMS
                if (decoder.position() > 0 && decodeSeam && !decodeSeam())
                    throw std::bad_alloc();
#endif
                const qsizetype before = decoder.position();
                decoder.decodeNext();
                const bool restart = decoder.position() < before; // read again in the ANSI code page
                QList<DecodedPiece> texts = decoder.takeDecoded();
                std::unique_lock lock(s.mutex);
                if (restart)
                    s.pieces.push_back({pieces::TextContent(), true, 0});
                for (DecodedPiece &text : texts) // its lines found here, off the owner's thread
                    s.pieces.push_back({pieces::TextContent::of(std::move(text.text), std::move(text.kinds)), false,
                                        decoder.position()});
                if (!s.pieces.empty())
                    wake(lock);
                s.taken.wait(lock, [&s] { return s.cancelled || s.pieces.size() < kPiecesAhead; });
                if (s.cancelled)
                    return;
            }
            const std::lock_guard lock(s.mutex);
            s.form = decoder.form();
        } else if (cancelled()) {
            return;
        }
    } catch (const std::bad_alloc &) {
        error = notEnoughMemory(m_path);
    }
    std::unique_lock lock(s.mutex);
    s.ended = true;
    s.error = error;
    if (!s.stamp)
        s.stamp = stamp;
    wake(lock);
}

// On the owner's thread, a piece per turn of its event loop.
void DocumentLoader::deliver()
{
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->stamp)
        m_stamp = *m_shared->stamp;
    if (m_shared->pieces.empty()) {
        m_tick.stop();
        m_shared->notified = false;
        if (!m_shared->ended)
            return;
        m_shared->ended = false; // told once
        const QString error = m_shared->error;
        const FileForm form = m_shared->form;
        lock.unlock();
        if (error.isEmpty())
            emit finished(form);
        else
            emit failed(error);
        return;
    }
    Piece piece = std::move(m_shared->pieces.front());
    m_shared->pieces.pop_front();
    const qint64 total = m_shared->total;
    lock.unlock();
    m_shared->taken.notify_one();
    if (piece.restart) {
        m_restart = true; // the next piece begins the text again
        return;
    }
    emit pieceRead(piece.text, std::exchange(m_restart, false), piece.done, total);
}

} // namespace files
