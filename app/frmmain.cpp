#include "app/frmmain.h"

#include "app/handoff.h"
#include "files/inplacesave.h"
#include "platform/channel.h"
#include "platform/datafolder.h"
#include "session/sessionstore.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QScreen>
#include <QScopedValueRollback>
#include <QTimer>

#include <memory>
#include <optional>

// The icon lives in the core library's resources, which a static library
// does not register by itself.
static void initResources()
{
    Q_INIT_RESOURCE(quillet);
}

TfrmMain::TfrmMain(const QStringList &files, std::unique_ptr<TPrompts> prompts, QWidget *parent)
    : QMainWindow(parent), FPrompts(prompts ? std::move(prompts) : std::make_unique<TPrompts>())
{
    initResources();
    setWindowTitle(QStringLiteral("Quillet"));
    setWindowIcon(QIcon(QStringLiteral(":/quillet.png")));
    setAcceptDrops(true);
    buildDesignMenus();
    PageControl1 = new TPageControl(this);
    setCentralWidget(PageControl1);
    StatusBar1 = new TStatusPanels(this);
    setStatusBar(StatusBar1);
    resize(760, 468 + MainMenu1->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FGlobalFontName = QStringLiteral("Consolas");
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

    connect(PageControl1, &TPageControl::userSelected, this, &TfrmMain::PageControl1Change);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmMain::ActivePageChanged);
    connect(PageControl1, &QTabWidget::tabCloseRequested, this,
            [this](int index) { PageControl1CloseTabClicked(PageControl1->widget(index)); });
    connect(PageControl1->tabStrip(), &TTabBar::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint &pos, bool *taken) {
                *taken = PageControlMouseDown(button, pos);
            });
    BuildRuntimeMenus();
    StatusBar1->setPanelWidth(1, 150);

    FIPCServer = new platform::ChannelServer(this);
    FIPCServer->start(app::kChannelId); // without it this window simply gets no hand-offs
    FIPCTimer = new QTimer(this);
    FIPCTimer->setInterval(150);
    connect(FIPCTimer, &QTimer::timeout, this, &TfrmMain::IPCTimerTick);
    FIPCTimer->start();
    FAutoSaveTimer = new QTimer(this);
    FAutoSaveTimer->setInterval(60000);
    connect(FAutoSaveTimer, &QTimer::timeout, this, &TfrmMain::AutoSaveTick);
    FAutoSaveTimer->start();
    // Besides the minute, save soon after typing pauses: a crash then costs
    // seconds, not a minute.
    FIdleSaveTimer = new QTimer(this);
    FIdleSaveTimer->setSingleShot(true);
    FClock.start();
    connect(FIdleSaveTimer, &QTimer::timeout, this, &TfrmMain::IdleSaveTick);

    {
        const QScopedValueRollback suppress(FSuppressPlus, true);
        FPlusTab = new QWidget(PageControl1);
        PageControl1->insertPage(0, FPlusTab, QStringLiteral("  +  "));
        platform::makeOwnerOnlyFolder(SessionDir());
        // A folder that cannot be used at all is no sign of another window: the
        // saves then fail, and the close says so.
        FWithoutStore = FStoreLock.tryLock(SessionDir()) == platform::FolderLock::Result::HeldElsewhere;
        if (FWithoutStore || !RestoreSession())
            NewTab(QString());
        for (const QString &file : files)
            OpenFileOrPrompt(app::fullPathOf(file, QDir::currentPath()));
    }
    if (FWithoutStore)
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
    for (TEditorTab *tab : EditorTabs()) {
        disconnect(tab, nullptr, this, nullptr);
        disconnect(tab->Memo, nullptr, this, nullptr);
    }
    finishBackgroundSave();
}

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

void TfrmMain::BuildRuntimeMenus()
{
    FMnuView = new QMenu(QStringLiteral("&View"), this);
    MainMenu1->insertMenu(mnuFormat->menuAction(), FMnuView);
    FMnuZoomIn = FMnuView->addAction(QStringLiteral("Zoom &In"), this, &TfrmMain::mnuZoomInClick);
    // The main keyboard's "=/+" key: with and without Shift.
    FMnuZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    FMnuZoomOut = FMnuView->addAction(QStringLiteral("Zoom &Out"), this, &TfrmMain::mnuZoomOutClick);
    FMnuZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    FMnuZoomReset = FMnuView->addAction(QStringLiteral("&Reset Zoom"), this, &TfrmMain::mnuZoomResetClick);
    FMnuZoomReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    auto *sepA = new QAction(this);
    sepA->setSeparator(true);
    FMnuSaveAll = new QAction(QStringLiteral("Save &All"), this);
    connect(FMnuSaveAll, &QAction::triggered, this, &TfrmMain::mnuSaveAllClick);
    auto *sepB = new QAction(this);
    sepB->setSeparator(true);
    FMnuPrint = new QAction(QStringLiteral("&Print..."), this);
    FMnuPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(FMnuPrint, &QAction::triggered, this, &TfrmMain::mnuPrintClick);
    mnuFile->insertActions(mnuSep1, {sepA, FMnuSaveAll, sepB, FMnuPrint});

    mnuEdit->addSeparator();
    FMnuFind = mnuEdit->addAction(QStringLiteral("&Find..."), this, &TfrmMain::mnuFindClick);
    FMnuFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FMnuFindNext = mnuEdit->addAction(QStringLiteral("Find &Next"), this, &TfrmMain::mnuFindNextClick);
    FMnuFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    FMnuFindPrevious = mnuEdit->addAction(QStringLiteral("Find &Previous"), this, &TfrmMain::mnuFindPreviousClick);
    FMnuFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    FMnuReplace = mnuEdit->addAction(QStringLiteral("&Replace..."), this, &TfrmMain::mnuReplaceClick);
    FMnuReplace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));

    mnuFormat->addSeparator();
    FMnuFont = mnuFormat->addAction(QStringLiteral("&Font..."), this, &TfrmMain::mnuFontClick);
    mnuFormat->addSeparator();
    FMnuEncoding = mnuFormat->addMenu(QStringLiteral("&Encoding"));
    // One exclusive group, so the items show radio marks. The group moves the
    // mark to a clicked item before the item's handler runs; the handler first
    // puts back the marks the menu opened with, so that only
    // UpdateEncodingMenuChecks sets them.
    auto *group = new QActionGroup(this);
    auto openedWith = std::make_shared<std::optional<QAction *>>();
    connect(FMnuEncoding, &QMenu::aboutToShow, this, [group, openedWith] { *openedWith = group->checkedAction(); });
    const QString captions[4] = {QStringLiteral("UTF-8"), QStringLiteral("UTF-8 with BOM"), QStringLiteral("ANSI"),
                                 QStringLiteral("Unicode (UTF-16 LE)")};
    QAction **items[4] = {&FMnuEncUtf8, &FMnuEncUtf8Bom, &FMnuEncAnsi, &FMnuEncUtf16LE};
    for (int tag = 0; tag < 4; ++tag) {
        QAction *item = FMnuEncoding->addAction(captions[tag]);
        item->setCheckable(true);
        item->setData(tag);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, group, openedWith, tag] {
            if (*openedWith)
                for (QAction *each : group->actions())
                    each->setChecked(each == **openedWith);
            openedWith->reset();
            mnuEncodingClick(tag);
        });
        *items[tag] = item;
    }

    FMnuHelp = MainMenu1->addMenu(QStringLiteral("&Help"));
    FMnuAbout = FMnuHelp->addAction(QStringLiteral("&About Quillet..."), this, &TfrmMain::mnuAboutClick);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (TEditorTab *tab = CurrentTab())
        TrySetFocus(tab->Memo);
    if (!FFilesToFill.isEmpty())
        QTimer::singleShot(0, this, &TfrmMain::fillFilesOpenedBeforeShowing);
    if (FUnboundRestored > 0)
        QTimer::singleShot(0, this, &TfrmMain::TellUnboundRestored);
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
    if (FWithoutStore && !FSessionClosed) {
        if (!FEndingSession && !confirmCloseAll()) {
            event->ignore();
            return;
        }
        FSessionClosed = true;
    }
    if (!FSessionClosed) {
        QString error;
        if (!SaveSession(&error, true) && !FEndingSession) {
            const auto answer = prompts()->ask(
                this, QStringLiteral("Quillet"),
                QStringLiteral("The open tabs could not all be kept for the next start:\r\n%1\r\n\r\n"
                               "Unsaved text will be lost if Quillet closes now. Close anyway?")
                    .arg(error),
                QMessageBox::Yes | QMessageBox::Cancel);
            if (answer != QMessageBox::Yes) {
                event->ignore();
                return;
            }
        }
        FSessionClosed = true;
    }
    event->accept();
}

// Asks about every unsaved tab, as an editor without a session store must.
bool TfrmMain::confirmCloseAll()
{
    for (TEditorTab *tab : EditorTabs())
        if (tab->isDirty()) {
            PageControl1->setActivePage(tab);
            if (!ConfirmClose(tab))
                return false;
        }
    return true;
}

void TfrmMain::EndSession()
{
    FEndingSession = true;
    close();
    QCoreApplication::quit();
}

void TfrmMain::ScheduleIdleSave()
{
    if (FIdleSaveTimer)
        FIdleSaveTimer->start(FSaveDebounce.edited(FClock.elapsed()));
}

bool TfrmMain::FormKeyDown(QKeyEvent *event)
{
    if (!isKeypadZoomKey(event->key(), event->modifiers()))
        return false;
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
        ScheduleDiskCheck(0); // the user may come back from the program that changed a file
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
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

void TfrmMain::mnuCloseTabClick()
{
    CloseTab(CurrentTab());
}

void TfrmMain::mnuExitClick()
{
    close();
}

void TfrmMain::mnuUndoClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->Memo->undo();
}

void TfrmMain::mnuCutClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->Memo->cut();
}

void TfrmMain::mnuCopyClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->Memo->copy();
}

void TfrmMain::mnuPasteClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->Memo->paste();
}

void TfrmMain::mnuSelectAllClick()
{
    if (TEditorTab *tab = CurrentTab())
        tab->Memo->selectAll();
}
