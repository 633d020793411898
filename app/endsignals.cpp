/*
 * Brings two kinds of ending to one handler. Qt's commitDataRequest calls it directly; on Unix a
 * signal writes one byte into a socket pair, and a QSocketNotifier on the other end calls the
 * handler from the event loop.
 */
#include "app/endsignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <utility>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

static int s_signalPipe[2] = {-1, -1};

static void onSignal(int)
{
    // Only write() is called here: it is async-signal-safe, which Qt's functions in general are
    // not.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(s_signalPipe[1], &byte, 1);
}
#endif

void installEndHandlers(std::function<bool()> onEnd)
{
    auto once = std::make_shared<bool>(false);
    auto fire = [once, onEnd = std::move(onEnd)] {
        if (*once)
            return;
        *once = true;
        *once = onEnd();
    };
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [fire](QSessionManager &) { fire(); });
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fire] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(s_signalPipe[0], &byte, 1);
        fire();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
#endif
}
