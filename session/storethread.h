#pragma once
#include <QObject>
#include <QString>

#include <functional>

#include "session/sessionstore.h"

class QThread;

namespace session {

// The session store on a thread of its own. Every use of the store runs
// there, one after the other in the order asked: a save in the background
// and a save the window waits for can never overlap, and nothing else
// touches the store meanwhile.
class StoreThread : public QObject
{
    Q_OBJECT
public:
    explicit StoreThread(const QString &dir, QObject *parent = nullptr);
    // Waits for what was asked to be done.
    ~StoreThread() override;

    // Runs `work` with the store on its thread and waits for it (no event
    // loop runs meanwhile).
    template <typename Work>
    auto call(Work work) -> decltype(work(std::declval<SessionStore &>()))
    {
        using Result = decltype(work(std::declval<SessionStore &>()));
        if constexpr (std::is_void_v<Result>) {
            run([&] { work(*m_store); });
        } else {
            Result result{};
            run([&] { result = work(*m_store); });
            return result;
        }
    }

    // Writes the session on the store's thread without waiting; a failure
    // is found again by the next save.
    void saveInBackground(SaveRequest request);
    // A background save is under way.
    bool busy() const { return m_busy; }

private:
    void run(const std::function<void()> &work);

    QThread *m_thread;
    QObject *m_worker; // lives on m_thread
    SessionStore *m_store; // used on m_thread only
    bool m_busy = false;
};

} // namespace session
