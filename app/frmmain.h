#pragma once
#include <QAction>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "files/fileat.h"
#include "view/prompts.h"
#include "platform/folderlock.h"
#include "session/sessioncontroller.h"
#include "search/findcontroller.h"
#include "tabs/documentlist.h"
#include "tabs/editortab.h"
#include "tabs/pagecontrol.h"
#include "tabs/statuspanels.h"
#include "tabs/tabfill.h"
#include "tabs/tabhost.h"

class QFileSystemWatcher;
class QTimer;
namespace platform { class ChannelServer; }
namespace files { class FileController; }


// The main window: tabs of documents, menus, status bar, and the wiring of
// every subsystem. The work is done by each subsystem's controller; the
// window's commands forward to them.
class TfrmMain : public QMainWindow, private TabHost, private session::SessionWindow
{
    Q_OBJECT
public:
    // `files` are the first start's command-line arguments; `prompts` answers
    // the boxes and dialogs (null: the real ones).
    explicit TfrmMain(const QStringList &files = {}, std::unique_ptr<TPrompts> prompts = nullptr,
                      QWidget *parent = nullptr);
    // The same, each file opened with the caret at its place.
    explicit TfrmMain(const QList<files::FileAt> &files, std::unique_ptr<TPrompts> prompts = nullptr,
                      QWidget *parent = nullptr);
    ~TfrmMain() override;

    // app/
    void BuildRuntimeMenus();
    void TrySetFocus(QWidget *AControl);
    // Undo, Redo, Cut, Copy, Delete and Reload are enabled only when they
    // would act on the current tab.
    void UpdateEditCommands();
    // A file opened or saved goes to the front of File > Recent Files.
    void AddRecentFile(const QString &AFileName) override;
    void UpdateRecentMenu();
    // The desktop session or a signal ends the program: save once and quit.
    // False when the window stays open instead: the store cannot keep the
    // unsaved text and no rescue folder could be made for it.
    bool EndSession();

    // tabs/
    TEditorTab *NewTab(const QString &AFilePath) override;
    QString NextUntitledName() const;
    TEditorTab *CurrentTab() const override;
    QList<TEditorTab *> EditorTabs() const override;
    void UpdateTabCaption(TEditorTab *Tab);
    void UpdateWindowTitle();
    void UpdateStatusBar();
    void CloseTab(TEditorTab *Tab);
    // The editor tab `step` places to the right (left when negative) of the
    // current one, wrapping around; the plus tab is never one of them.
    void SelectNeighbourTab(int step);
    // The n-th editor tab from 1; 9 and more: the last one.
    void SelectTabNumber(int n);
    bool ConfirmClose(TEditorTab *Tab);

    // files/
    void OpenFileInTab(const QString &AFileName);
    void OpenFileOrPrompt(const QString &AFileName);
    void OpenFileOrPrompt(const files::FileAt &AFile);
    bool SaveTab(TEditorTab *Tab, bool ForceDialog);
    bool SaveTextWithEncoding(const QString &AFileName, const QByteArray &ABytes, QString *error,
                              files::FileStamp *written = nullptr);
    void UpdateEncodingMenuChecks();
    void UpdateLineBreakMenuChecks();
    // Looks whether other programs changed, replaced or removed the files of
    // the tabs, and follows them: a clean tab reloads, a dirty one in front
    // is asked about, a gone file leaves its tab unsaved.
    void CheckFilesOnDisk();

    // session/
    static QString SessionDir();
    // A failed save leaves the last session as it was, unless `keepWhatFits`
    // (at close) asks to commit every tab that could be written.
    bool SaveSession(QString *error = nullptr, bool keepWhatFits = false);
    bool RestoreSession();
    // Says once, after the window shows, what the start found: restored tabs
    // that could not be bound to what they were saved as, a store that
    // cannot be written, text rescued when the last run ended.
    void TellWhatTheStartFound();
    void AutoSaveTick();
    void IdleSaveTick();
    void IPCTimerTick();

    // search/
    void DoFindNext(bool Forward);
    void EnsureFindForm();
    void ShowFindReplace(bool AReplaceMode);

    // view/
    void SetTabZoom(TEditorTab *Tab, int ASize) override;
    void ApplyGlobalFont(const QString &AFontName);
    void ApplyWordWrap();
    bool PrintTabContent(TEditorTab *Tab, QPrinter *printer, QString *error);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The handlers of the window's events, menus and buttons, bound when the
    // window is built; the user reaches them through those.
    // app/
    bool FormKeyDown(QKeyEvent *event);
    void mnuNewClick();
    void mnuSaveClick();
    void mnuSaveAsClick();
    void mnuReloadClick();
    void mnuCloseTabClick();
    void mnuExitClick();
    void mnuUndoClick();
    void mnuRedoClick();
    void mnuCutClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuDeleteClick();
    void mnuSelectAllClick();
    void mnuGoToLineClick();
    void mnuClearRecentClick();
    // tabs/
    void MemoChange(TEditorTab *Tab);
    void MemoCaretMoved();
    void MemoKeyUp();
    void PageControl1Change();
    bool PageControlMouseDown(Qt::MouseButton Button, const QPoint &pos);
    void PageControl1CloseTabClicked(QWidget *Sender);
    // The menu of a tab's caption, and its commands on that tab.
    void ShowTabMenu(int index, const QPoint &globalPos);
    void CloseOtherTabs(TEditorTab *Tab);
    void CloseTabsToTheRight(TEditorTab *Tab);
    // Closes each in turn; false when one of them stays (its question was
    // cancelled), and then no later one is closed.
    bool CloseTabs(const QList<TEditorTab *> &Tabs);
    // files/
    void mnuOpenClick();
    void FormDropFiles(const QStringList &FileNames);
    void mnuSaveAllClick();
    void mnuEncodingClick(int tag);
    void mnuLineBreakClick(int tag);
    // search/
    void mnuFindClick();
    void mnuFindNextClick();
    void mnuFindPreviousClick();
    void mnuReplaceClick();
    // The Find window's buttons reach the find controller directly; these do
    // the same.
    void FindBtnClick();
    void ReplaceBtnClick();
    void ReplaceAllBtnClick();
    void CloseFindBtnClick();
    // view/
    void mnuZoomInClick();
    void mnuZoomOutClick();
    void mnuZoomResetClick();
    bool MemoMouseWheel(TEditorTab *Tab, QWheelEvent *event);
    void mnuFontClick();
    void mnuWordWrapClick();
    void mnuPrintClick();
    void mnuAboutClick();

    // --- menus (design part)
    QMenuBar *MainMenu1;
    QMenu *mnuFile;
    QAction *mnuNew, *mnuOpen, *mnuSave, *mnuSaveAs, *mnuSep1, *mnuCloseTab, *mnuSep2, *mnuExit;
    QMenu *mnuEdit;
    QAction *mnuUndo, *mnuSep3, *mnuCut, *mnuCopy, *mnuPaste, *mnuSep4, *mnuSelectAll;
    QMenu *mnuFormat;
    QAction *mnuWordWrap;
    TPageControl *PageControl1;
    TStatusPanels *StatusBar1;

    // --- menus built at run time
    QMenu *FMnuView = nullptr;
    QAction *FMnuZoomIn = nullptr, *FMnuZoomOut = nullptr, *FMnuZoomReset = nullptr;
    QMenu *FMnuHelp = nullptr;
    QAction *FMnuAbout = nullptr, *FMnuSaveAll = nullptr, *FMnuPrint = nullptr;
    QAction *FMnuFind = nullptr, *FMnuFindNext = nullptr, *FMnuFindPrevious = nullptr, *FMnuReplace = nullptr;
    QAction *FMnuFont = nullptr;
    QAction *FMnuRedo = nullptr, *FMnuDelete = nullptr, *FMnuGoToLine = nullptr, *FMnuReload = nullptr;
    QMenu *FMnuRecent = nullptr;
    QMenu *FMnuEncoding = nullptr;
    QAction *FMnuEncUtf8 = nullptr, *FMnuEncUtf8Bom = nullptr, *FMnuEncAnsi = nullptr, *FMnuEncUtf16LE = nullptr,
            *FMnuEncUtf16BE = nullptr;
    QMenu *FMnuLineBreaks = nullptr;
    QAction *FMnuBreakCrLf = nullptr, *FMnuBreakLf = nullptr, *FMnuBreakCr = nullptr;

    // --- state
    platform::ChannelServer *FIPCServer = nullptr;
    QTimer *FIPCTimer = nullptr;
    QWidget *FPlusTab = nullptr;
    bool FSuppressPlus = false;
    QString FGlobalFontName;
    QStringList FRecentFiles; // most recent first
    // Where the window is when neither maximised nor minimised: noted a
    // moment after it moves, when the window manager has told its state.
    QRect FNormalGeometry;
    QTimer *FNormalGeometryTimer = nullptr;

    // Refreshes what shows the tab's state: its caption and, for the current
    // tab, the title, the status bar and the encoding marks.
    void TabStateChanged(TEditorTab *Tab) override;
    // Another page became the active one, by the user or the program.
    void ActivePageChanged();
    TPrompts *prompts() const override { return FPrompts.get(); }
    // What the controllers ask of the window.
    QWidget *hostWidget() override { return this; }
    DocumentList &documents() override { return *FDocuments; }
    bool hasTab(const TEditorTab *tab) const override;
    void activateTab(TEditorTab *tab) override;
    void dropTab(TEditorTab *tab, TEditorTab *previous) override;
    bool isShown() const override { return isVisible(); }
    bool isClosed() const override { return FSessionClosed; }
    bool isRestoring() const override { return FSession && FSession->isRestoring(); }
    bool isActiveHost() const override { return isActiveWindow(); }
    bool storeKeepsByName(const QString &filePath) const override
    {
        return !session::storableEntry({filePath, QString(), false}).usesCache();
    }
    void showNotice(const QString &text, int ms) override;
    void showProgress(const QString &text) override;
    QString sparesFolder() const override { return SessionDir(); }
    qint64 clock() const override { return FClock.elapsed(); }
    QString fontName() const override { return FGlobalFontName; }
    void setFontName(const QString &name) override { FGlobalFontName = name; }
    void activatePageAt(int index) override;
    // How long a notice stays in the status bar.
    static constexpr int kNoticeMs = 8000;
    void ScheduleIdleSave();
    QFont EditorFont(int pointSize) const;
    void buildDesignMenus();
    QList<QAction *> addChoices(QMenu *menu, const QStringList &captions, const std::function<void(int)> &choose);
    bool confirmCloseAll();
    void wireMemo(TEditorTab *tab);
    void showStatusMessage(const QString &text);
    files::FileController *FFiles;
    DocumentList *FDocuments = nullptr;
    session::WindowState keptWindowState() const override;
    void restoreWindowState(const session::WindowState &state) override;
    // Once the window shows and its frame is known: the frame too on the screen.
    void fitFrameToScreen();
    bool FFramedOnce = false;

    std::unique_ptr<TPrompts> FPrompts;
    // Find, Replace and the Find/Replace window.
    std::unique_ptr<search::FindController> FFind;
    bool FSessionClosed = false;
    // The program ends with no one to ask and the store cannot keep the
    // tabs: their unsaved text goes to a folder of its own. When none can
    // be made the close is refused, and the user is told.
    bool rescueOrStay(QCloseEvent *event);
    bool FEndingSession = false; // no one is there to answer a question
    session::SessionController *FSession = nullptr;
    QElapsedTimer FClock;
};
