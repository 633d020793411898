// Editor tabs: creating and naming them, and the views derived from them.
#include "app/frmmain.h"

#include "files/filecontroller.h"

#include "tabs/tabviews.h"


// The order matters: the tab gets its font, name and connections first, then becomes a page, and
// only then can it receive a caption and be activated. PageControl1 is its parent and so owns it.
TEditorTab *TfrmMain::NewTab(const QString &AFilePath)
{
    auto *tab = new TEditorTab(FDocuments->create(), PageControl1);
    tab->setEditorFont(EditorFont(tab->fontSize()));
    // The untitled name is chosen before the tab is inserted, so the scan of the pages does not
    // meet the new tab itself.
    tab->setFilePath(AFilePath, AFilePath.isEmpty() ? NextUntitledName() : QString());
    wireMemo(tab);
    // New tabs go just before the plus tab: with pages A, B and plus, the index is 2 and plus
    // moves to 3. Without a plus tab the page is appended.
    const int at = FPlusTab ? PageControl1->indexOf(FPlusTab) : PageControl1->count();
    PageControl1->insertPage(at, tab, QString());
    UpdateTabCaption(tab);
    PageControl1->setActivePage(tab); // the title and the status bar follow
    ApplyWordWrap();
    TrySetFocus(tab->editor());
    return tab;
}

// Must run once per tab, since a second call would double every reaction. The lambdas may hold the
// tab pointer because it is also the sender: the connections end with it.
void TfrmMain::wireMemo(TEditorTab *tab)
{
    connect(tab, &TEditorTab::stateChanged, this, [this, tab] { TabStateChanged(tab); });
    // A save, Save As or another encoding changes what the store must hold, as typing does.
    connect(tab, &TEditorTab::stateChanged, this, &TfrmMain::ScheduleIdleSave);
    connect(tab, &TEditorTab::textEdited, this, [this, tab] { MemoChange(tab); });
    // Connected apart from MemoChange, so the early return there while a tab loads does not skip
    // this call.
    connect(tab, &TEditorTab::textEdited, this, &TfrmMain::ScheduleIdleSave);
    connect(tab, &TEditorTab::wheelTurned, this, [this, tab](QWheelEvent *event) { MemoMouseWheel(tab, event); });
    connect(tab, &TEditorTab::keyReleased, this, &TfrmMain::MemoKeyUp);
    connect(tab, &TEditorTab::mouseReleased, this, &TfrmMain::MemoCaretMoved);
    connect(tab, &TEditorTab::filesDropped, this, &TfrmMain::FormDropFiles);
    connect(tab, &TEditorTab::editCommandsChanged, this, [this, tab] {
        // A tab in the background can send this too, but the menu commands describe the current
        // tab only.
        if (tab == CurrentTab())
            UpdateEditCommands();
    });
    // A selection made or changed by a command shows at once.
    connect(tab, &TEditorTab::selectionChanged, this, [this, tab] {
        if (tab == CurrentTab())
            UpdateStatusBar();
    });
}

QString TfrmMain::NextUntitledName() const
{
    QStringList names;
    for (TEditorTab *tab : EditorTabs())
        names.append(tab->baseName());
    return tabs::nextUntitledName(names);
}

// Null when there is no active page or it is not an editor tab, as with the plus tab; callers have
// to check.
TEditorTab *TfrmMain::CurrentTab() const
{
    return qobject_cast<TEditorTab *>(PageControl1->activePage());
}

// Listed in page order. Pages of other kinds are skipped, so a position in this list need not
// equal the page index.
QList<TEditorTab *> TfrmMain::EditorTabs() const
{
    QList<TEditorTab *> list;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (auto *tab = qobject_cast<TEditorTab *>(PageControl1->widget(i)))
            list.append(tab);
    return list;
}

// A background tab refreshes its caption alone; ActivePageChanged brings the title and status bar
// up to date once it comes to the front.
void TfrmMain::TabStateChanged(TEditorTab *Tab)
{
    UpdateTabCaption(Tab);
    if (Tab == CurrentTab()) {
        UpdateWindowTitle();
        UpdateStatusBar();
        UpdateEditCommands();
    }
}

void TfrmMain::ActivePageChanged()
{
    UpdateWindowTitle();
    UpdateStatusBar();
    TEditorTab *tab = CurrentTab();
    // Comes after UpdateStatusBar and the null check, because the active page may have no
    // document.
    if (tab && tab->disk().missing)
        showStatusMessage(QStringLiteral("%1 no longer exists on disk").arg(tab->baseName()));
    FFiles->scheduleDiskCheck(0); // a change waiting for this tab to be asked about
    UpdateEditCommands();
}

void TfrmMain::UpdateTabCaption(TEditorTab *Tab)
{
    // The read-only state is held as text: here only its being non-empty counts, while the status
    // bar's path panel receives the text itself.
    PageControl1->setTabText(PageControl1->indexOf(Tab),
                             tabs::tabCaption(tabs::shownName(Tab->baseName(), !Tab->disk().readOnly.isEmpty()),
                                              Tab->isDirty()));
}

void TfrmMain::UpdateWindowTitle()
{
    TEditorTab *tab = CurrentTab();
    setWindowTitle(tab ? tabs::windowTitle(true, tabs::shownName(tab->baseName(), !tab->disk().readOnly.isEmpty()),
                                           tab->isDirty())
                       : tabs::windowTitle(false, {}, false));
}

void TfrmMain::UpdateStatusBar()
{
    TEditorTab *tab = CurrentTab();
    // Without an editor tab the panels and the menu marks keep their last contents.
    if (!tab)
        return;
    qsizetype line = 0;
    qsizetype column = 0;
    tab->caretLineColumn(&line, &column);
    StatusBar1->setPanelText(0, tabs::caretText(line, column, tab->selectionLength()));
    StatusBar1->setPanelText(1, tabs::zoomEncodingText(tab->fontSize(), tab->encoding(),
                                                       files::lineBreakName(tab->form().lineBreak)));
    StatusBar1->setPanelText(2, tabs::pathText(tab->filePath(), tab->disk().readOnly));
    // The marks in both menus depend on the current tab as the panels do, so refreshing them here
    // covers every caller.
    UpdateEncodingMenuChecks();
    UpdateLineBreakMenuChecks();
}

// The first change after a clean state marks the tab; every change moves
// the caret.
void TfrmMain::MemoChange(TEditorTab *Tab)
{
    // Text put in by loading is not an edit: it must neither mark the tab dirty nor refresh the
    // status bar for each change.
    if (Tab->isLoading())
        return;
    Tab->setDirty(!Tab->editBuffer()->isSaved()); // undone back to the saved text: clean
    UpdateStatusBar();
}

void TfrmMain::MemoCaretMoved()
{
    UpdateStatusBar();
}

// Arrow keys move the caret without editing the text, so MemoChange would not notice; the line and
// column are read again on each key release.
void TfrmMain::MemoKeyUp()
{
    UpdateStatusBar();
}
