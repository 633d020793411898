#include "app/endsignals.h"
#include "app/frmmain.h"
#include "app/handoff.h"

#include <QApplication>
#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // A write past the file size limit (ulimit -f) must fail like a full
    // disk, not end the program with every unsaved tab.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QStringList files;
    {
        // A later start only hands its files over: no GUI, no display needed.
        // A first start already listens when this returns, so starts that
        // come while its window is being built wait for it instead of
        // becoming instances of their own.
        QCoreApplication core(argc, argv);
        files = QCoreApplication::arguments().mid(1);
        const int handedOff = app::handOffOrBecomeInstance(files);
        if (handedOff >= 0)
            return handedOff;
    }
    // Every argument is a file name: Qt gets none of them as options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // An end request that comes while the window is still being built (a
    // question about a missing file can be open then) is carried out as
    // soon as the window exists.
    TfrmMain *built = nullptr;
    bool endRequested = false;
    installEndHandlers([&] {
        // A box open now (its question unanswered) closes as if cancelled;
        // the window's end goes on past it.
        TPrompts::endAll();
        if (built)
            return built->EndSession();
        endRequested = true;
        return true;
    });
    TfrmMain window(files);
    built = &window;
    QApplication::setWindowIcon(window.windowIcon());
    if (endRequested && window.EndSession())
        return 0;
    window.show();
    return application.exec();
}
