#include "app/commandline.h"
#include "app/endsignals.h"
#include "app/frmmain.h"
#include "app/handoff.h"
#include "app/translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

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
    QList<files::FileAt> files;
    {
        // Help, the version, a refused option and a hand-off to a later start
        // need no GUI and no display.
        // A first start already listens when this returns, so starts that
        // come while its window is being built wait for it instead of
        // becoming instances of their own.
        QCoreApplication core(argc, argv);
        const app::CommandLine line = app::readCommandLine(
            QCoreApplication::arguments().mid(1), [](const QString &name) { return QFileInfo::exists(name); });
        switch (line.action) {
        case app::CommandLine::Action::Help:
            std::fputs(app::helpText().toLocal8Bit().constData(), stdout);
            return 0;
        case app::CommandLine::Action::Version:
            std::fputs(app::versionText().toLocal8Bit().constData(), stdout);
            return 0;
        case app::CommandLine::Action::Refuse:
            std::fprintf(stderr, "%s\n", line.error.toLocal8Bit().constData());
            return 2;
        case app::CommandLine::Action::Open:
            break;
        }
        files = line.files;
        const int handedOff = app::handOffOrBecomeInstance(files);
        if (handedOff >= 0)
            return handedOff;
    }
    // The arguments are ours: Qt gets none of them as options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // Qt's own boxes and dialogs speak the user's language.
    const std::unique_ptr<QTranslator> qtTexts = app::qtTranslator(QLocale());
    if (qtTexts)
        QApplication::installTranslator(qtTexts.get());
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
