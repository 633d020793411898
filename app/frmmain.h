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

#include "view/prompts.h"
#include "platform/folderlock.h"
#include "session/savedebounce.h"
#include "search/searchtext.h"
#include "tabs/editortab.h"
#include "tabs/pagecontrol.h"
#include "tabs/statuspanels.h"
#include "tabs/tabfill.h"

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace platform { class ChannelServer; }
namespace session { class StoreThread; struct SaveRequest; struct WindowState; }

// The main window: tabs of documents, menus, status bar, and the wiring of
// every subsystem. Its methods live in the folder of the subsystem they
// belong to (tabs/, files/, session/, search/, view/).
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // `files` are the first start's command-line arguments; `prompts` answers
    // the boxes and dialogs (null: the real ones).
    explicit TfrmMain(const QStringList &files = {}, std::unique_ptr<TPrompts> prompts = nullptr,
                      QWidget *parent = nullptr);
    ~TfrmMain() override;

    // app/
    void BuildRuntimeMenus();
    void TrySetFocus(QWidget *AControl);
    // Undo, Redo, Cut, Copy and Delete are enabled only when they would act
    // on the current tab.
    void UpdateEditCommands();
    // A file opened or saved goes to the front of File > Recent Files.
    void AddRecentFile(const QString &AFileName);
    void UpdateRecentMenu();
    // The desktop session or a signal ends the program: save once and quit.
    void EndSession();

    // tabs/
    TEditorTab *NewTab(const QString &AFilePath);
    QString NextUntitledName() const;
    TEditorTab *CurrentTab() const;
    QList<TEditorTab *> EditorTabs() const;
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
    bool SaveTab(TEditorTab *Tab, bool ForceDialog);
    // Writes a tab's text, encoded as its form writes it (`ABytes`: mark,
    // encoding, line breaks); replaces the file only when all was written.
    // `written`, when given, gets the stamp of the file written.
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
    bool TakeFindState();

    // view/
    void SetTabZoom(TEditorTab *Tab, int ASize);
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

    // Selects what a find step found, or says it is not there.
    void ShowFindResult(TEditorTab *Tab, bool Found);
    // The control of the Find window that has the focus while that window is
    // the active one; null otherwise.
    QWidget *FindWindowFocus() const;
    // After a box: the Find window and its control have the focus again.
    void GiveFocusBack(QWidget *control);
    // Starts copying the current tab's text for a search that seems near: the
    // Find window is open, or something was searched for in this run.
    void PrepareSearchText();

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
    QAction *FMnuRedo = nullptr, *FMnuDelete = nullptr, *FMnuGoToLine = nullptr;
    QMenu *FMnuRecent = nullptr;
    QMenu *FMnuEncoding = nullptr;
    QAction *FMnuEncUtf8 = nullptr, *FMnuEncUtf8Bom = nullptr, *FMnuEncAnsi = nullptr, *FMnuEncUtf16LE = nullptr,
            *FMnuEncUtf16BE = nullptr;
    QMenu *FMnuLineBreaks = nullptr;
    QAction *FMnuBreakCrLf = nullptr, *FMnuBreakLf = nullptr, *FMnuBreakCr = nullptr;

    // --- state
    platform::ChannelServer *FIPCServer = nullptr;
    QTimer *FIPCTimer = nullptr;
    QTimer *FAutoSaveTimer = nullptr;
    QWidget *FPlusTab = nullptr;
    bool FSuppressPlus = false;
    QString FGlobalFontName;
    QString FLastFindText;
    bool FLastMatchCase = false;
    QStringList FRecentFiles; // most recent first
    // Where the window is when neither maximised nor minimised: noted a
    // moment after it moves, when the window manager has told its state.
    QRect FNormalGeometry;
    QTimer *FNormalGeometryTimer = nullptr;

    // --- Find/Replace window, built on first use
    QWidget *FFindForm = nullptr;
    QLineEdit *FFindEdit = nullptr, *FReplaceEdit = nullptr;
    QLabel *FReplaceLabel = nullptr;
    QCheckBox *FMatchCaseChk = nullptr;
    QPushButton *FFindNextBtn = nullptr, *FReplaceBtn = nullptr, *FReplaceAllBtn = nullptr, *FCloseFindBtn = nullptr;

    // Refreshes what shows the tab's state: its caption and, for the current
    // tab, the title, the status bar and the encoding marks.
    void TabStateChanged(TEditorTab *Tab);
    // Another page became the active one, by the user or the program.
    void ActivePageChanged();
    TPrompts *prompts() const { return FPrompts.get(); }
    // How long a notice stays in the status bar.
    static constexpr int kNoticeMs = 8000;
    // Every edit (re)starts a save for when typing has paused this long, or
    // has gone on this long since the first edit not saved yet.
    static constexpr int kIdleSaveMs = 2000;
    static constexpr int kLongestIdleDelayMs = 8000;
    void ScheduleIdleSave();
    QFont EditorFont(int pointSize) const;
    void buildDesignMenus();
    QList<QAction *> addChoices(QMenu *menu, const QStringList &captions, const std::function<void(int)> &choose);
    bool confirmCloseAll();
    void wireMemo(TEditorTab *tab);
    // Reads the file into the tab and calls `done` once the text is in, or
    // could not be read, or the load was abandoned (the tab or the window
    // closed meanwhile). A large file in a shown window fills in while
    // events run; anything else is read before this returns.
    // `asUndoStep`: the new text replaces the old as one step Undo takes back.
    // The tab records the file as read.
    using LoadEnd = TabFill::End;
    using LoadDone = std::function<void(LoadEnd, QString error)>;
    void loadIntoTab(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done);
    bool mayFillInPieces(const TEditorTab *tab, qsizetype size) const;
    // A tab's form as the session stored it: the encoding always, the line
    // break where stored.
    struct FormChoice
    {
        QString encoding;
        std::optional<files::LineBreak> lineBreak;
    };
    void applyFormChoice(TEditorTab *tab, const FormChoice &choice);
    void restoreFormChoice(TEditorTab *tab, const FormChoice &choice);
    // A file going into the tab chosen for it, and how to undo that choice
    // when it cannot be read.
    struct OpeningFile
    {
        QPointer<TEditorTab> tab;
        QString path;
        QPointer<TEditorTab> previous; // the tab in front before
        bool reuse = false;            // the pristine tab took the file
        QString oldBaseName;
        std::shared_ptr<LoadingScope> waiting; // the tab waits, read-only, to be filled
        // What the session keeps of the tab's form, over the file's own.
        std::optional<FormChoice> restoredForm;
        bool recent = true; // opened by the user, not brought back by the session
    };
    // `then` runs once the file is in, or given up.
    void finishOpening(OpeningFile opening, const std::function<void()> &then = {});
    void closeUnreadTab(const OpeningFile &opening);
    // Large files opened while the window was being built, filled in once
    // it shows.
    void fillFilesOpenedBeforeShowing();
    QList<OpeningFile> FFilesToFill;
    // Saves asked for while a tab was filling, carried out once it is filled:
    // the tab's serial, and whether the save dialog was asked for.
    QHash<quint64, bool> FSaveWhenFilled;
    static QString stillLoading();
    // The save asked for while the tab `serial` filled, if one was: whether
    // with the dialog. It is asked for no longer.
    std::optional<bool> takeSaveWhenFilled(quint64 serial);
    void fillInPieces(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done);
    // A session cache file's bytes, read back exactly as they were written.
    void loadCacheIntoTab(TEditorTab *tab, QByteArray bytes);
    void putTextIntoTab(TEditorTab *tab, const QString &text, bool asUndoStep = false);

    // --- files changed on disk by other programs (files/diskcheck.cpp)
    // A check soon: after `delayMs`, or (-1) once a burst of changes pauses.
    void ScheduleDiskCheck(int delayMs = -1);
    void checkTabFile(TEditorTab *tab);
    // Reads the tab's file again in place of its text, the caret and the
    // view kept where they still exist.
    void reloadTab(TEditorTab *tab);
    void markFileGone(TEditorTab *tab);
    // Before a save over the tab's file: asks when another program changed
    // it since. False: leave the file alone.
    bool mayOverwrite(TEditorTab *tab);
    void rearmDiskWatch();
    void showStatusMessage(const QString &text);
    QFileSystemWatcher *FDiskWatcher = nullptr;
    QTimer *FDiskCheckTimer = nullptr;
    session::SaveDebounce FDiskDebounce{150, 1000};
    bool FCheckingDisk = false; // a check, or a question about a file, is under way
    bool FDiskCheckAgain = false;
    QHash<QString, quint64> FWatchedInodes; // the file each watched path was armed on
    session::StoreThread &sessionStore();
    session::SaveRequest sessionSnapshot();
    QList<int> tabsNeedingText(const session::SaveRequest &request);
    session::WindowState keptWindowState() const;
    void restoreWindowState(const session::WindowState &state);

    std::unique_ptr<TPrompts> FPrompts;
    search::SearchText FSearchText;
    bool FSessionClosed = false;
    bool FRestoring = false;
    int FUnboundRestored = 0;
    QString FStoreProblem;   // why the store cannot be written, found at start
    QStringList FRescuedTo;  // folders the last run rescued text to, to point out
    bool FToldAtStart = false;
    // The program ends with no one to ask and the store cannot keep the
    // tabs: their unsaved text goes to a folder of its own.
    void rescueUnsavedTabs();
    bool FEndingSession = false; // no one is there to answer a question
    std::unique_ptr<session::StoreThread> FStore;
    // Held for the life of the window. Without it another instance keeps the
    // store, and this window neither reads nor writes it.
    platform::FolderLock FStoreLock;
    bool FWithoutStore = false;
    QTimer *FIdleSaveTimer = nullptr;
    session::SaveDebounce FSaveDebounce{kIdleSaveMs, kLongestIdleDelayMs};
    QElapsedTimer FClock;
};
