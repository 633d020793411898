/*
 * Builds the main window and routes its commands: menu items, shortcuts, dropped files and files
 * handed over by another start end in calls on the current tab or on the file, session and find
 * controllers. The constructor's order matters: menus and page control come first, then the
 * objects that use them, and the session's start and the requested files last. A close goes
 * through closeEvent whether the user or the end of the desktop session asks for it;
 * FEndingSession tells the two apart, and FSessionClosed records that the session is settled, so
 * that it is not written again.
 */
#include "app/frmmain.h"

#include "files/filecontroller.h"

#include "app/handoff.h"
#include "app/windowstate.h"
#include "files/inplacesave.h"
#include "platform/channel.h"
#include "platform/datafolder.h"
#include "session/receiver.h"
#include "session/rescue.h"
#include "session/sessionstore.h"
#include "session/storethread.h"
#include "tabs/tabfill.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMimeData>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QScreen>
#include <QTabBar>
#include <QScopedValueRollback>
#include <QTimer>

#include <memory>
#include <utility>
#include <optional>

// The icon lives in the core library's resources, which a static library
// does not register by itself.
static void initResources()
{
    Q_INIT_RESOURCE(quillet);
}

static QList<files::FileAt> withoutPlaces(const QStringList &names)
{
    QList<files::FileAt> list;
    for (const QString &name : names)
        list.append({name, 0, 0});
    return list;
}

TfrmMain::TfrmMain(const QStringList &files, std::unique_ptr<TPrompts> prompts, QWidget *parent)
    : TfrmMain(withoutPlaces(files), std::move(prompts), parent)
{
}

// A null `prompts` is replaced by a plain TPrompts, so FPrompts is set before anything in the body
// can ask the user.
TfrmMain::TfrmMain(const QList<files::FileAt> &files, std::unique_ptr<TPrompts> prompts, QWidget *parent)
    : QMainWindow(parent), FFiles(new files::FileController(*this, this)),
      FPrompts(prompts ? std::move(prompts) : std::make_unique<TPrompts>())
{
    initResources();
    setWindowTitle(QStringLiteral("Quillet"));
    setWindowIcon(QIcon(QStringLiteral(":/quillet.png")));
    setAcceptDrops(true);
    buildDesignMenus();
    PageControl1 = new TPageControl(this);
    FDocuments = new DocumentList(PageControl1);
    setCentralWidget(PageControl1);
    StatusBar1 = new TStatusPanels(this);
    setStatusBar(StatusBar1);
    // The controller gets a function instead of a tab, so that it can ask for the current tab at
    // the moment it needs one and holds none that may have been closed.
    FFind = std::make_unique<search::FindController>(
        this, FPrompts.get(), [this] { return CurrentTab(); }, [this](QWidget *control) { TrySetFocus(control); });
    // The menu bar takes its height from the window's own, so it is added to the 468 meant for the
    // rest: with a bar of 22 the window is 490 high.
    resize(760, 468 + MainMenu1->sizeHint().height());
    // Subtracting the window's own centre turns the screen's centre into a top left corner: on an
    // area of 1920 by 1040 at 0,0 a window of 760 by 490 goes to 959 - 379 = 580 and 519 - 244 =
    // 275.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FGlobalFontName = QStringLiteral("Consolas");
    // setChecked does not emit triggered, so mnuWordWrapClick does not run for this first mark.
    mnuWordWrap->setChecked(true);
    mnuNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mnuCloseTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The desktops' Quit key (KDE, GNOME and Qt's own); Windows has Alt+F4.
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(PageControl1, &TPageControl::userSelected, this, &TfrmMain::PageControl1Change);
    connect(PageControl1, &TPageControl::plusClicked, this, &TfrmMain::mnuNewClick);
    // currentChanged is also emitted when code switches the page, so ActivePageChanged must not
    // take a call as the user's choice.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmMain::ActivePageChanged);
    connect(PageControl1, &QTabWidget::tabCloseRequested, this,
            [this](int index) { PageControl1CloseTabClicked(PageControl1->widget(index)); });
    connect(PageControl1->tabStrip(), &TTabBar::menuRequested, this, &TfrmMain::ShowTabMenu);
    // The answer goes back through the `taken` pointer. That works because sender and receiver
    // share a thread and the connection is direct: the lambda has finished when the emit returns.
    connect(PageControl1->tabStrip(), &TTabBar::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint &pos, bool *taken) {
                *taken = PageControlMouseDown(button, pos);
            });
    BuildRuntimeMenus();
    StatusBar1->setPanelWidth(1, 190); // room for "655%  UTF-16 LE  CR LF"

    FIPCServer = new platform::ChannelServer(this);
    FIPCServer->start(app::kChannelId); // without it this window simply gets no hand-offs
    FIPCTimer = new QTimer(this);
    FIPCTimer->setInterval(150);
    connect(FIPCTimer, &QTimer::timeout, this, &TfrmMain::IPCTimerTick);
    FIPCTimer->start();
    FClock.start();
    FSession = new session::SessionController(*this, *this, *FFiles, this);
    FNormalGeometry = geometry();
    // Each move or resize starts this timer afresh, so it fires 250 ms after the last one. The
    // window state is read only then, when a change such as maximizing has had time to settle, and
    // the large geometry is not taken for the normal one.
    FNormalGeometryTimer = new QTimer(this);
    FNormalGeometryTimer->setSingleShot(true);
    FNormalGeometryTimer->setInterval(250);
    connect(FNormalGeometryTimer, &QTimer::timeout, this, [this] {
        if (!(QWidget::windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            FNormalGeometry = geometry();
    });

    {
        // The first page inserted becomes the current one, which emits currentChanged for the plus
        // page. The flag is held for the whole block, while pages come and go, and returns to its
        // former value at the closing brace, also on an early exit.
        const QScopedValueRollback suppress(FSuppressPlus, true);
        FPlusTab = new QWidget(PageControl1);
        PageControl1->insertPage(0, FPlusTab, QStringLiteral("  +  "));
        PageControl1->setPlusPage(FPlusTab);
        FSession->start();
        // Relative names are made full against the process's current directory; line and column
        // pass through unchanged.
        for (const files::FileAt &file : files)
            OpenFileOrPrompt({app::fullPathOf(file.path, QDir::currentPath()), file.line, file.column});
    }
    if (FSession->withoutStore())
        FPrompts->inform(this, QStringLiteral("Quillet"),
                          QStringLiteral("Another Quillet window is keeping your tabs for the next start.\r\n"
                                         "This window cannot: it will ask about unsaved changes when it closes."));
    const QStringList copies = files::leftAsideCopies(SessionDir());
    if (!copies.isEmpty())
        FPrompts->inform(this, QStringLiteral("Quillet"),
                          QStringLiteral("A save was interrupted before it was complete. The previous content of "
                                         "the file is kept in:\r\n%1\r\nDelete the copy once you have checked the file.")
                              .arg(copies.join(QStringLiteral("\r\n"))));
}

TfrmMain::~TfrmMain()
{
    // The widgets are torn down after this part of the window is gone: none
    // of their signals may reach it then.
    disconnect(PageControl1, nullptr, this, nullptr);
    for (TEditorTab *tab : TfrmMain::EditorTabs()) {
        disconnect(tab, nullptr, this, nullptr);
    }
    // Loads under way stop here, their workers with them.
    qDeleteAll(FFiles->findChildren<TabFill *>(Qt::FindDirectChildrenOnly));
    // The tabs go before their documents.
    qDeleteAll(TfrmMain::EditorTabs());
}

// Must run before BuildRuntimeMenus, which places its own items relative to the four separators
// and the Format menu made here. That is why the separators are kept as members.
void TfrmMain::buildDesignMenus()
{
    MainMenu1 = menuBar();
    mnuFile = MainMenu1->addMenu(QStringLiteral("&File"));
    mnuNew = mnuFile->addAction(QStringLiteral("&New Tab"), this, &TfrmMain::mnuNewClick);
    mnuOpen = mnuFile->addAction(QStringLiteral("&Open..."), this, &TfrmMain::mnuOpenClick);
    mnuSave = mnuFile->addAction(QStringLiteral("&Save"), this, &TfrmMain::mnuSaveClick);
    mnuSaveAs = mnuFile->addAction(QStringLiteral("Save &As..."), this, &TfrmMain::mnuSaveAsClick);
    mnuSep1 = mnuFile->addSeparator();
    mnuCloseTab = mnuFile->addAction(QStringLiteral("&Close Tab"), this, &TfrmMain::mnuCloseTabClick);
    mnuSep2 = mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit"), this, &TfrmMain::mnuExitClick);

    mnuEdit = MainMenu1->addMenu(QStringLiteral("&Edit"));
    mnuUndo = mnuEdit->addAction(QStringLiteral("&Undo"), this, &TfrmMain::mnuUndoClick);
    mnuSep3 = mnuEdit->addSeparator();
    mnuCut = mnuEdit->addAction(QStringLiteral("Cu&t"), this, &TfrmMain::mnuCutClick);
    mnuCopy = mnuEdit->addAction(QStringLiteral("&Copy"), this, &TfrmMain::mnuCopyClick);
    mnuPaste = mnuEdit->addAction(QStringLiteral("&Paste"), this, &TfrmMain::mnuPasteClick);
    mnuSep4 = mnuEdit->addSeparator();
    mnuSelectAll = mnuEdit->addAction(QStringLiteral("Select &All"), this, &TfrmMain::mnuSelectAllClick);

    mnuFormat = MainMenu1->addMenu(QStringLiteral("F&ormat"));
    mnuWordWrap = mnuFormat->addAction(QStringLiteral("&Word Wrap"));
    mnuWordWrap->setCheckable(true);
    // Qt flips a checkable item before telling us; the handler does the flip.
    connect(mnuWordWrap, &QAction::triggered, this, [this] {
        mnuWordWrap->setChecked(!mnuWordWrap->isChecked());
        mnuWordWrapClick();
    });
}

// Radio items of one exclusive group, each tagged with its index. The group
// moves the mark to a clicked item before the item's handler runs; the
// handler first puts back the marks the menu opened with, so that only the
// status bar's refresh sets them.
QList<QAction *> TfrmMain::addChoices(QMenu *menu, const QStringList &captions, const std::function<void(int)> &choose)
{
    auto *group = new QActionGroup(menu);
    // Shared, because the lambdas outlive this call. The outer optional is empty when the menu has
    // not been opened since the last choice, and then no marks are put back; a null pointer inside
    // it means that the menu opened with no item checked.
    auto openedWith = std::make_shared<std::optional<QAction *>>();
    connect(menu, &QMenu::aboutToShow, this, [group, openedWith] { *openedWith = group->checkedAction(); });
    QList<QAction *> items;
    for (int tag = 0; tag < captions.size(); ++tag) {
        QAction *item = menu->addAction(captions[tag]);
        item->setCheckable(true);
        item->setData(tag);
        group->addAction(item);
        // With UTF-8 marked, a click on ANSI first makes the group mark ANSI; the loop marks UTF-8
        // again, and choose(2) then runs with the marks as they were. The tag is captured by
        // value, so each item keeps its own number.
        connect(item, &QAction::triggered, this, [group, openedWith, choose, tag] {
            if (*openedWith)
                for (QAction *each : group->actions())
                    each->setChecked(each == **openedWith);
            openedWith->reset();
            choose(tag);
        });
        items.append(item);
    }
    return items;
}

void TfrmMain::BuildRuntimeMenus()
{
    FMnuView = new QMenu(QStringLiteral("&View"), this);
    // Inserted before Format, so with Help appended at the end the bar reads File, Edit, View,
    // Format, Help.
    MainMenu1->insertMenu(mnuFormat->menuAction(), FMnuView);
    FMnuZoomIn = FMnuView->addAction(QStringLiteral("Zoom &In"), this, &TfrmMain::mnuZoomInClick);
    // The main keyboard's "=/+" key: with and without Shift.
    FMnuZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    FMnuZoomOut = FMnuView->addAction(QStringLiteral("Zoom &Out"), this, &TfrmMain::mnuZoomOutClick);
    FMnuZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    FMnuZoomReset = FMnuView->addAction(QStringLiteral("&Reset Zoom"), this, &TfrmMain::mnuZoomResetClick);
    FMnuZoomReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    FMnuRecent = new QMenu(QStringLiteral("&Recent Files"), this);
    connect(FMnuRecent, &QMenu::aboutToShow, this, &TfrmMain::UpdateRecentMenu); // which files are still there
    auto *sepRecent = new QAction(this);
    sepRecent->setSeparator(true);
    mnuFile->insertAction(mnuSep2, sepRecent);
    mnuFile->insertMenu(mnuSep2, FMnuRecent);
    // The list is still empty here, so this call greys out the submenu. restoreWindowState calls
    // it again with the kept list.
    UpdateRecentMenu();

    auto *sepA = new QAction(this);
    sepA->setSeparator(true);
    // Its own letter: A is Save As's.
    FMnuSaveAll = new QAction(QStringLiteral("Save A&ll"), this);
    connect(FMnuSaveAll, &QAction::triggered, this, &TfrmMain::mnuSaveAllClick);
    auto *sepB = new QAction(this);
    sepB->setSeparator(true);
    FMnuPrint = new QAction(QStringLiteral("&Print..."), this);
    FMnuPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(FMnuPrint, &QAction::triggered, this, &TfrmMain::mnuPrintClick);
    mnuFile->insertActions(mnuSep1, {sepA, FMnuSaveAll, sepB, FMnuPrint});
    FMnuReload = new QAction(QStringLiteral("Reloa&d"), this);
    FMnuReload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(FMnuReload, &QAction::triggered, this, &TfrmMain::mnuReloadClick);
    // The File menu now reads New, Open, Save, Save As, Reload, Save All, Print, Close Tab, Recent
    // Files, Exit. Reload goes before sepA, so it must be inserted after sepA is in the menu.
    mnuFile->insertAction(sepA, FMnuReload);
    connect(mnuFile, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditCommands);

    FMnuRedo = new QAction(QStringLiteral("Re&do"), this);
    // Ctrl+Shift+Z is the edit's own; Ctrl+Y reaches it through the item.
    FMnuRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(FMnuRedo, &QAction::triggered, this, &TfrmMain::mnuRedoClick);
    mnuEdit->insertAction(mnuSep3, FMnuRedo);
    FMnuDelete = new QAction(QStringLiteral("De&lete"), this);
    // The shortcut of a disabled action does not fire, so while UpdateEditCommands keeps this item
    // grey the Delete key goes to the widget with the focus.
    FMnuDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(FMnuDelete, &QAction::triggered, this, &TfrmMain::mnuDeleteClick);
    mnuEdit->insertAction(mnuSep4, FMnuDelete);
    connect(mnuEdit, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditCommands);
    // Refreshing when the menu opens is not enough for Paste: Ctrl+V works without the menu, but
    // not while its item is disabled, so the item has to follow the clipboard itself.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmMain::UpdateEditCommands);

    mnuEdit->addSeparator();
    FMnuFind = mnuEdit->addAction(QStringLiteral("&Find..."), this, &TfrmMain::mnuFindClick);
    FMnuFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FMnuFindNext = mnuEdit->addAction(QStringLiteral("Find &Next"), this, &TfrmMain::mnuFindNextClick);
    FMnuFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    // Its own letter: P is Paste's.
    FMnuFindPrevious = mnuEdit->addAction(QStringLiteral("Find Pre&vious"), this, &TfrmMain::mnuFindPreviousClick);
    FMnuFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    FMnuReplace = mnuEdit->addAction(QStringLiteral("&Replace..."), this, &TfrmMain::mnuReplaceClick);
    FMnuReplace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    FMnuGoToLine = mnuEdit->addAction(QStringLiteral("&Go to Line\u2026"), this, &TfrmMain::mnuGoToLineClick);
    FMnuGoToLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));

    // Going from tab to tab: keys of the window, in no menu.
    auto tabKeys = [this](const QList<QKeySequence> &keys, auto handler) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, handler);
        // A shortcut works only once its action belongs to a widget; adding it to the window does
        // that without a menu.
        addAction(action);
    };
    tabKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
            [this] { SelectNeighbourTab(1); });
    // Qt usually reports Shift+Tab as Key_Backtab, but not on every platform, so both forms are
    // bound.
    tabKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
             QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            [this] { SelectNeighbourTab(-1); });
    // The digit keys have consecutive codes, so Key_0 + 3 is Key_3 and Alt+3 calls
    // SelectTabNumber(3). The number is captured by value, since n changes with each round.
    for (int n = 1; n <= 9; ++n)
        tabKeys({QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n))}, [this, n] { SelectTabNumber(n); });

    mnuFormat->addSeparator();
    FMnuFont = mnuFormat->addAction(QStringLiteral("&Font..."), this, &TfrmMain::mnuFontClick);
    mnuFormat->addSeparator();
    FMnuEncoding = mnuFormat->addMenu(QStringLiteral("&Encoding"));
    // A caption's position becomes its tag: ANSI stands third, so choosing it calls
    // mnuEncodingClick(2). Moving a caption means moving the members assigned below and the array
    // in UpdateEncodingMenuChecks too.
    const QList<QAction *> encodings = addChoices(
        FMnuEncoding,
        {QStringLiteral("UTF-8"), QStringLiteral("UTF-8 with BOM"), QStringLiteral("ANSI"),
         QStringLiteral("Unicode (UTF-16 LE)"), QStringLiteral("Unicode (UTF-16 BE)")},
        [this](int tag) { mnuEncodingClick(tag); });
    FMnuEncUtf8 = encodings[0];
    FMnuEncUtf8Bom = encodings[1];
    FMnuEncAnsi = encodings[2];
    FMnuEncUtf16LE = encodings[3];
    FMnuEncUtf16BE = encodings[4];
    FMnuLineBreaks = mnuFormat->addMenu(QStringLiteral("Line &Breaks"));
    const QList<QAction *> breaks = addChoices(
        FMnuLineBreaks,
        {QStringLiteral("Windows (CR LF)"), QStringLiteral("Unix (LF)"), QStringLiteral("Classic Mac (CR)")},
        [this](int tag) { mnuLineBreakClick(tag); });
    FMnuBreakCrLf = breaks[0];
    FMnuBreakLf = breaks[1];
    FMnuBreakCr = breaks[2];

    FMnuHelp = MainMenu1->addMenu(QStringLiteral("&Help"));
    FMnuAbout = FMnuHelp->addAction(QStringLiteral("&About Quillet..."), this, &TfrmMain::mnuAboutClick);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first showing fits the frame, so a window hidden and shown again keeps the place
    // the user gave it. The zero timer puts the work off until this event has been handled.
    if (!std::exchange(FFramedOnce, true))
        QTimer::singleShot(0, this, &TfrmMain::fitFrameToScreen);
    // TrySetFocus does nothing while the window is hidden, so a tab opened before the showing gets
    // its focus here.
    if (TEditorTab *tab = CurrentTab())
        TrySetFocus(tab->editor());
    if (FFiles->hasFilesToFill())
        QTimer::singleShot(0, FFiles, &files::FileController::fillFilesOpenedBeforeShowing);
    // Deferred as well, so that a message does not open from inside the show event.
    if (!FSession->hasToldAtStart())
        QTimer::singleShot(0, this, &TfrmMain::TellWhatTheStartFound);
}

void TfrmMain::TrySetFocus(QWidget *AControl)
{
    if (!AControl || !isVisible())
        return;
    if (AControl->isVisible() && AControl->isEnabled() && AControl->focusPolicy() != Qt::NoFocus)
        AControl->setFocus();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Never a question about unsaved tabs: their text lives on in the
    // session. Only when the session itself cannot be written is the user
    // asked, since closing would then lose that text.
    if (FSession->withoutStore() && !FSessionClosed) {
        // Without a store the two kinds of closing part here: a user who closes is asked about the
        // unsaved tabs, while the end of the desktop session gets no questions and the texts go to
        // rescueOrStay.
        if (!FEndingSession && !confirmCloseAll()) {
            event->ignore();
            return;
        }
        if (FEndingSession && !rescueOrStay(event))
            return;
        // This also skips the block below, so a window without a store does not try to save a
        // session.
        FSessionClosed = true;
    }
    if (!FSessionClosed) {
        QString error;
        const bool saved = SaveSession(&error, true);
        // When the desktop session ends there is no time for a question, so a failed save falls
        // back on the rescue. The close goes on if that succeeds or if nothing was unsaved.
        if (!saved && FEndingSession && !rescueOrStay(event))
            return;
        if (!saved && !FEndingSession) {
            // Cancel is the default button, so pressing Enter without reading keeps the window and
            // its text.
            const auto answer = prompts()->ask(
                this, QStringLiteral("Quillet"),
                QStringLiteral("The open tabs could not all be kept for the next start:\r\n%1\r\n\r\n"
                               "Unsaved text will be lost if Quillet closes now. Close anyway?")
                    .arg(error),
                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
            if (answer != QMessageBox::Yes) {
                event->ignore();
                return;
            }
        }
        // IPCTimerTick reads this flag too: once it is set, a hand-off no longer brings the window
        // back.
        FSessionClosed = true;
    }
    event->accept();
}

// Asks about every unsaved tab, as an editor without a session store must.
bool TfrmMain::confirmCloseAll()
{
    for (TEditorTab *tab : EditorTabs())
        if (tab->isDirty()) {
            // The tab is brought to the front first, so that the user sees which text the question
            // is about. The first refusal ends the round, and the tabs after it are not asked
            // about.
            PageControl1->setActivePage(tab);
            if (!ConfirmClose(tab))
                return false;
        }
    return true;
}

// Returns true when the close may go on: either nothing is unsaved, or the texts have been written
// out. On false the event is already ignored and the user will be told why.
bool TfrmMain::rescueOrStay(QCloseEvent *event)
{
    QList<session::RescuedTab> unsaved;
    // An untitled tab with text counts even when it is not marked dirty, because no file holds
    // that text. An untitled empty tab that is not dirty is left out.
    for (TEditorTab *tab : EditorTabs())
        if (tab->isDirty() || (tab->filePath().isEmpty() && !tab->buffer()->isEmpty()))
            unsaved.append({tab->baseName(), tab->buffer()->text()});
    QString error;
    // Written: the next start points out where.
    if (unsaved.isEmpty() || !session::rescueTabs(unsaved, QDateTime::currentDateTime(), &error).isEmpty())
        return true;
    event->ignore();
    // Said once the signal's handling is over, in the window's own loop.
    QTimer::singleShot(0, this, [this, error] {
        prompts()->error(this, QStringLiteral("Quillet"),
                         QStringLiteral("Your unsaved tabs could not be kept anywhere: %1\r\n"
                                        "Quillet stays open so that you can save them.")
                             .arg(error));
    });
    return false;
}

void TfrmMain::AddRecentFile(const QString &AFileName)
{
    FRecentFiles = app::withRecentFile(FRecentFiles, AFileName, session::kRecentFiles);
    UpdateRecentMenu();
}

void TfrmMain::UpdateRecentMenu()
{
    // The submenu is rebuilt from FRecentFiles each time, so the list is the only thing to change;
    // entries are not edited in place.
    FMnuRecent->clear();
    for (int i = 0; i < FRecentFiles.size(); ++i) {
        const QString file = FRecentFiles[i];
        // The underlined digit is the access key: the first entry is "&1", the ninth "&9", and the
        // tenth "1&0", which shows 10 and answers to 0. Later entries would repeat that label, so
        // the scheme suits a list of at most ten.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString shown = QDir::toNativeSeparators(file);
        // A single "&" in a path would be taken as an access key mark and vanish, so "a&b.txt" is
        // passed as "a&&b.txt" to show correctly.
        QAction *item = FMnuRecent->addAction(number + u' ' + shown.replace(u'&', QStringLiteral("&&")));
        // A file that is gone stays listed but disabled, and can be chosen again if it is back
        // when the menu next opens.
        item->setEnabled(QFileInfo::exists(file));
        connect(item, &QAction::triggered, this, [this, file] { OpenFileInTab(file); });
    }
    if (!FRecentFiles.isEmpty())
        FMnuRecent->addSeparator();
    QAction *clear = FMnuRecent->addAction(QStringLiteral("&Clear List"), this, &TfrmMain::mnuClearRecentClick);
    clear->setEnabled(!FRecentFiles.isEmpty());
    FMnuRecent->menuAction()->setEnabled(!FRecentFiles.isEmpty()); // nothing to offer but Clear List
}

void TfrmMain::mnuClearRecentClick()
{
    FRecentFiles.clear();
    UpdateRecentMenu();
}

void TfrmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    FNormalGeometryTimer->start();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FNormalGeometryTimer->start();
}

session::WindowState TfrmMain::keptWindowState() const
{
    session::WindowState state;
    state.maximized = isMaximized();
    // While the window is maximized, minimized or full screen, geometry() is not the size to
    // return to, so the remembered one is kept. Otherwise the live value is used, since
    // FNormalGeometry can lag behind by the timer's 250 ms.
    state.normalGeometry = isMaximized() || isMinimized() || isFullScreen() ? FNormalGeometry : geometry();
    state.recentFiles = FRecentFiles;
    return state;
}

// A place fitted to the screens there are now.
static QRect fittedToScreens(const QRect &place)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    // With no primary screen an empty rectangle is passed on, so the pointer is never followed
    // when null.
    return app::fittedPlace(place, screens, primary ? primary->availableGeometry() : QRect());
}

// Without a kept place the window stays centred at its first size. A place
// on no screen now (one unplugged since) keeps only the size, centred; a
// window larger than its screen (kept at another scale) is fitted to it.
void TfrmMain::restoreWindowState(const session::WindowState &state)
{
    // Taken before the early return below, so that the recent files come back even when no place
    // was kept.
    FRecentFiles = state.recentFiles;
    UpdateRecentMenu();
    if (state.normalGeometry.isEmpty())
        return;
    const QRect place = fittedToScreens(state.normalGeometry);
    setGeometry(place);
    // Recorded at once instead of by the timer, which skips a maximized window: without this line,
    // closing a window restored as maximized would keep the geometry from the constructor as its
    // normal one.
    FNormalGeometry = place;
    if (state.maximized)
        setWindowState(QWidget::windowState() | Qt::WindowMaximized);
}

void TfrmMain::fitFrameToScreen()
{
    if (QWidget::windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    // The frame's borders can be measured only once the window is shown. restoreWindowState
    // therefore fits the client area alone, and this step afterwards accounts for the title bar
    // and borders.
    const QRect frame = frameGeometry();
    const QRect fitted = fittedToScreens(frame);
    if (fitted == frame)
        return;
    // setGeometry takes the client area, but `fitted` is the outer frame, so each side is moved in
    // by its border. With 8 at the left, right and bottom and 31 at the top, a fitted frame from
    // 0,0 to 999,699 gives a client area from 8,31 to 991,691.
    const QRect client = geometry();
    setGeometry(fitted.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                client.right() - frame.right(), client.bottom() - frame.bottom()));
}

// Closes the window for the end of the desktop session and returns false when it stays open.
// FEndingSession must be set before close(), because closeEvent runs inside that call and chooses
// its path by it.
bool TfrmMain::EndSession()
{
    FEndingSession = true;
    if (!close()) {
        // Cleared, so that a later close by the user asks questions again instead of being handled
        // as a session end.
        FEndingSession = false;
        TPrompts::resume();
        return false;
    }
    QCoreApplication::quit();
    return true;
}

void TfrmMain::ScheduleIdleSave()
{
    // FSession is created late in the constructor; a request that comes earlier is dropped.
    if (FSession)
        FSession->scheduleIdleSave();
}

bool TfrmMain::FormKeyDown(QKeyEvent *event)
{
    if (!isKeypadZoomKey(event->key(), event->modifiers()))
        return false;
    // Any zoom key other than plus counts as zooming out, so a new key admitted by isKeypadZoomKey
    // needs its own case here.
    if (event->key() == Qt::Key_Plus)
        mnuZoomInClick();
    else
        mnuZoomOutClick();
    return true;
}

// Key preview for the window's own widgets: the keypad's zoom keys neither
// fire the menu's Ctrl++ nor reach the edit (which passes them on).
bool TfrmMain::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FFiles->scheduleDiskCheck(0); // the user may come back from the program that changed a file
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of firing a shortcut. The press then reaches keyPressEvent, where FormKeyDown does the
        // zooming.
        if (isKeypadZoomKey(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event))
        QMainWindow::keyPressEvent(event);
}

// Files dragged from the desktop are opened, wherever on the window they
// land; the edits pass on the files dropped on them.
void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    acceptFileDrag(event);
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    // The drop is tested again instead of relying on the earlier drag events, and names are read
    // only from an accepted one.
    if (acceptFileDrag(event))
        FormDropFiles(droppedFileNames(event->mimeData()));
}

void TfrmMain::mnuNewClick()
{
    NewTab(QString());
}

void TfrmMain::mnuSaveClick()
{
    SaveTab(CurrentTab(), false);
}

void TfrmMain::mnuSaveAsClick()
{
    SaveTab(CurrentTab(), true);
}

void TfrmMain::mnuReloadClick()
{
    FFiles->reloadFromDisk(CurrentTab());
}

void TfrmMain::mnuCloseTabClick()
{
    CloseTab(CurrentTab());
}

void TfrmMain::mnuExitClick()
{
    // Exit goes through closeEvent, so it keeps the session or asks exactly as closing the window
    // does.
    close();
}

void TfrmMain::mnuUndoClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->undo();
}

void TfrmMain::mnuRedoClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->redo();
}

void TfrmMain::mnuCutClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->cut();
}

void TfrmMain::mnuCopyClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->copy();
}

void TfrmMain::mnuPasteClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->paste();
}

void TfrmMain::mnuDeleteClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->deleteSelection();
}

void TfrmMain::mnuGoToLineClick()
{
    // The prompt can run an event loop in which the tab is closed, so a QPointer is held and
    // tested again afterwards. The line count is read again too, as the text may have become
    // shorter.
    const QPointer<TEditorTab> tab = CurrentTab();
    if (!tab)
        return;
    qsizetype line = 0;
    qsizetype column = 0;
    tab->caretLineColumn(&line, &column);
    const qsizetype last = tab->buffer()->lineCount();
    // The user counts lines from 1 and the buffer from 0: a caret on line index 41 is offered as
    // 42, and a choice of 50 moves to lineStart(49). A result below 1 leaves the caret where it
    // is.
    const int chosen = prompts()->goToLine(this, int(line + 1), int(last));
    if (!tab || chosen < 1 || chosen > tab->buffer()->lineCount())
        return;
    tab->moveCaret(tab->buffer()->lineStart(chosen - 1));
    TrySetFocus(tab->editor());
    UpdateStatusBar();
}

void TfrmMain::UpdateEditCommands()
{
    const TEditorTab *tab = CurrentTab();
    // Commands that change the text need a tab that has finished loading and is not read-only.
    // Copy needs only a selection, so it stays available in a read-only tab.
    const bool writable = tab && !tab->isLoading() && !tab->isReadOnly();
    const bool selected = tab && tab->hasSelection();
    mnuUndo->setEnabled(writable && tab->editBuffer()->isUndoAvailable());
    FMnuRedo->setEnabled(writable && tab->editBuffer()->isRedoAvailable());
    mnuCut->setEnabled(writable && selected);
    FMnuDelete->setEnabled(writable && selected);
    mnuCopy->setEnabled(selected);
    const QClipboard *clipboard = QGuiApplication::clipboard();
    mnuPaste->setEnabled(clipboard->mimeData() && clipboard->mimeData()->hasText());
    FMnuReload->setEnabled(tab && !tab->isLoading() && !tab->filePath().isEmpty());
}

void TfrmMain::mnuSelectAllClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->selectAll();
}

void TfrmMain::IPCTimerTick()
{
    // A box of the restore runs this timer: the files wait in the queue, so
    // they open after the restored tabs and the window is not shown (and
    // closed) half restored.
    if (isRestoring())
        return;
    QList<files::FileAt> handed;
    // The result is kept apart from the list, so that a message without any file can still bring
    // the window forward.
    const bool gotMessage = session::takeHandedOverFiles(FIPCServer, &handed);
    for (const files::FileAt &file : handed)
        OpenFileOrPrompt(file);
    if (!gotMessage || FSessionClosed) // closed while a box was open: it stays closed
        return;
    // Only the minimized flag is cleared, so a window that was maximized before comes back
    // maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// --- opening and saving, and other programs' changes to the files

void TfrmMain::OpenFileInTab(const QString &AFileName)
{
    FFiles->openFile(AFileName);
}

void TfrmMain::OpenFileOrPrompt(const QString &AFileName)
{
    FFiles->openFileOrPrompt(AFileName);
}

void TfrmMain::OpenFileOrPrompt(const files::FileAt &AFile)
{
    FFiles->openFileAtOrPrompt(AFile);
}

void TfrmMain::mnuOpenClick()
{
    FFiles->openChosenFiles();
}

void TfrmMain::FormDropFiles(const QStringList &FileNames)
{
    FFiles->openFiles(FileNames);
}

bool TfrmMain::SaveTab(TEditorTab *Tab, bool ForceDialog)
{
    return FFiles->saveTab(Tab, ForceDialog);
}

bool TfrmMain::SaveTextWithEncoding(const QString &AFileName, const QByteArray &ABytes, QString *error,
                                    files::FileStamp *written)
{
    return FFiles->saveText(AFileName, ABytes, error, written);
}

void TfrmMain::mnuSaveAllClick()
{
    FFiles->saveAll();
}

void TfrmMain::CheckFilesOnDisk()
{
    FFiles->checkFilesOnDisk();
}

// --- what the controllers ask of the window

bool TfrmMain::hasTab(const TEditorTab *tab) const
{
    // The cast only serves indexOf's signature; the tab is not changed. A null pointer or a page
    // already removed gives false.
    return tab && PageControl1->indexOf(const_cast<TEditorTab *>(tab)) >= 0;
}

void TfrmMain::activateTab(TEditorTab *tab)
{
    PageControl1->setActivePage(tab);
}

// No tab may stay bound to a file it could not read: a later Save would
// write its empty text over that file.
void TfrmMain::dropTab(TEditorTab *tab, TEditorTab *previous)
{
    const QScopedValueRollback suppress(FSuppressPlus, true);
    // Asked before the removal, since removing the current page makes the tab widget choose
    // another one.
    const bool wasCurrent = CurrentTab() == tab;
    PageControl1->removePage(tab);
    // removePage takes the page out of the strip, and the object is deleted only when control is
    // back in the event loop, so code still running on behalf of this tab does not lose it
    // underfoot.
    tab->deleteLater();
    if (!wasCurrent && CurrentTab())
        return; // the user has moved on to another tab meanwhile
    // `previous` may have been closed meanwhile, so it is looked up before use. If it is gone, the
    // last remaining tab is chosen: with C and D left, D. With no tab left, a new untitled one is
    // opened.
    if (previous && PageControl1->indexOf(previous) >= 0)
        PageControl1->setActivePage(previous);
    else if (EditorTabs().isEmpty())
        NewTab(QString());
    else
        PageControl1->setActivePage(EditorTabs().last());
}

void TfrmMain::showNotice(const QString &text, int ms)
{
    StatusBar1->showMessage(text, ms);
}

void TfrmMain::showProgress(const QString &text)
{
    // Progress goes into the panel itself without a time limit, so it stands until the panel is
    // written again, unlike the two timed messages beside it.
    StatusBar1->setPanelText(0, text);
}

void TfrmMain::showStatusMessage(const QString &text)
{
    StatusBar1->showMessage(text, 5000);
}

// --- the session store

QString TfrmMain::SessionDir()
{
    return session::SessionController::folder();
}

bool TfrmMain::SaveSession(QString *error, bool keepWhatFits)
{
    return FSession->save(error, keepWhatFits);
}

bool TfrmMain::RestoreSession()
{
    return FSession->restore();
}

void TfrmMain::TellWhatTheStartFound()
{
    // showEvent posts this call, so what there is to tell comes after the window has been shown.
    FSession->tellWhatTheStartFound();
}

void TfrmMain::AutoSaveTick()
{
    FSession->autoSaveTick();
}

void TfrmMain::IdleSaveTick()
{
    FSession->idleSaveTick();
}

void TfrmMain::activatePageAt(int index)
{
    // An index past the end, a negative one or that of the plus page leaves the current page as it
    // is: widget() gives null outside the range, and the cast gives null for a page that is not an
    // editor tab.
    if (index < PageControl1->count())
        if (auto *tab = qobject_cast<TEditorTab *>(PageControl1->widget(index)))
            PageControl1->setActivePage(tab);
}
