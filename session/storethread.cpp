/*
 * Hands work to a store through a worker thread's event loop: calls needing an answer block until
 * it has run, background saves are only queued.
 */
#include "session/storethread.h"

#include <QThread>

namespace session {

StoreThread::StoreThread(const QString &dir, QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new QObject), m_store(new SessionStore(dir))
{
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

StoreThread::~StoreThread()
{
    run([] {}); // what was queued before is done
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_store;
    delete m_thread;
}

void StoreThread::run(const std::function<void()> &work)
{
    // Called from the store's own thread, this would wait for itself forever.
    QMetaObject::invokeMethod(m_worker, work, Qt::BlockingQueuedConnection);
}

void StoreThread::saveInBackground(SaveRequest request)
{
    m_busy = true;
    QMetaObject::invokeMethod(
        m_worker,
        [this, request = std::move(request)] {
            QString dropped;
            m_store->save(request, false, &dropped);
            // Posted back, so the flag is cleared on this object's thread, not the store's.
            QMetaObject::invokeMethod(this, [this] { m_busy = false; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace session
