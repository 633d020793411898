// The tab strip: the plus tab, and closing tabs.
#include "app/frmmain.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QUrl>

void TfrmMain::PageControl1Change()
{
    // The flag stays set while NewTab runs, so a change that lands on the plus tab meanwhile does
    // not open a second tab; the rollback restores its earlier value on return.
    if (PageControl1->activePage() == FPlusTab && !FSuppressPlus) {
        const QScopedValueRollback suppress(FSuppressPlus, true);
        NewTab(QString());
        return;
    }
    if (TEditorTab *tab = CurrentTab())
        TrySetFocus(tab->editor());
}

void TfrmMain::SelectNeighbourTab(int step)
{
    const QList<TEditorTab *> tabs = EditorTabs();
    if (tabs.isEmpty())
        return;
    const int at = int(tabs.indexOf(CurrentTab())); // -1 only while the plus tab is active
    const int count = int(tabs.size());
    // In C++ % keeps the sign of the dividend, so count is added before the second modulo: with 3
    // tabs, a step of -1 from index 0 gives (-1 + 3) % 3 = 2, the last tab. From the plus tab, a
    // forward step lands on the first tab and a backward one on the last.
    const int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    PageControl1->setActivePage(tabs[next]);
    TrySetFocus(tabs[next]->editor());
}

void TfrmMain::SelectTabNumber(int n)
{
    const QList<TEditorTab *> tabs = EditorTabs();
    // n counts from 1, and 9 picks the last tab however many there are: with 4 tabs, 5 to 8 do
    // nothing and 9 picks tabs[3].
    if (tabs.isEmpty() || (n < 9 && n > tabs.size()))
        return;
    TEditorTab *tab = n < 9 ? tabs[n - 1] : tabs.last();
    PageControl1->setActivePage(tab);
    TrySetFocus(tab->editor());
}

// Returns true when the tab may go. Yes passes on the result of SaveTab, so a save that returns
// false keeps the tab open, as Cancel does.
bool TfrmMain::ConfirmClose(TEditorTab *Tab)
{
    if (!Tab || !Tab->isDirty())
        return true;
    const auto answer = prompts()->ask(this, QStringLiteral("Quillet"),
                                       QStringLiteral("Save changes to \"%1\"?").arg(Tab->baseName()),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return SaveTab(Tab, false);
    return answer == QMessageBox::No;
}

void TfrmMain::CloseTab(TEditorTab *Tab)
{
    if (!Tab || !ConfirmClose(Tab))
        return;
    {
        // Removing the page can make the plus tab active; without the flag, PageControl1Change
        // would answer that by opening a new tab.
        const QScopedValueRollback suppress(FSuppressPlus, true);
        PageControl1->removePage(Tab);
        // Deletion waits for the event loop, so the tab outlives this call; that is why CloseTabs
        // asks hasTab and does not rely on its pointer alone.
        Tab->deleteLater();
        // One page left means only the plus tab, so a new tab is opened beside it. Otherwise
        // count() - 2 is the page just before the plus tab: with 3 pages, index 1.
        if (PageControl1->count() <= 1)
            NewTab(QString());
        else if (PageControl1->activePage() == FPlusTab)
            PageControl1->setActivePage(PageControl1->widget(PageControl1->count() - 2));
    }
    ScheduleIdleSave(); // a crash must not bring the closed tab back
    if (TEditorTab *tab = CurrentTab())
        TrySetFocus(tab->editor());
}

bool TfrmMain::PageControlMouseDown(Qt::MouseButton Button, const QPoint &pos)
{
    QTabBar *bar = PageControl1->tabBar();
    const int idx = bar->tabAt(pos);
    if (idx < 0)
        return false;
    auto *tab = qobject_cast<TEditorTab *>(PageControl1->widget(idx));
    if (!tab)
        return false;
    const QRect r = bar->tabRect(idx);
    // A middle click closes from anywhere on the tab, a left click only from its close zone; true
    // tells the caller the press is used up.
    if (Button == Qt::MiddleButton || (Button == Qt::LeftButton && TTabBar::closeZone(r).contains(pos))) {
        CloseTab(tab);
        return true;
    }
    return false;
}

void TfrmMain::PageControl1CloseTabClicked(QWidget *Sender)
{
    if (auto *tab = qobject_cast<TEditorTab *>(Sender))
        CloseTab(tab);
}

namespace {

// An item of a tab's menu that acts on the tab, unless it is gone by then.
template <typename Act>
QAction *addTabAction(QMenu *menu, const QString &text, const std::pair<TEditorTab *, Act> &onTab)
{
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, onTab.first, onTab.second);
    return action;
}

} // namespace

void TfrmMain::ShowTabMenu(int index, const QPoint &globalPos)
{
    auto *tab = qobject_cast<TEditorTab *>(PageControl1->widget(index));
    if (!tab)
        return; // the plus tab, or no tab
    const QList<TEditorTab *> tabs = EditorTabs();
    // Shown without waiting: its items act when chosen, on the tab if it is
    // still there (the tab is each connection's context).
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Pairs the tab, as the connection's context, with a call that takes no arguments and passes
    // the tab to act.
    auto onTab = [tab](auto act) { return std::pair{tab, [tab, act] { act(tab); }}; };
    addTabAction(menu, QStringLiteral("&Close"), onTab([this](TEditorTab *t) { CloseTab(t); }));
    addTabAction(menu, QStringLiteral("Close &Others"), onTab([this](TEditorTab *t) { CloseOtherTabs(t); }))
        ->setEnabled(tabs.size() > 1);
    addTabAction(menu, QStringLiteral("Close Tabs to the &Right"),
                 onTab([this](TEditorTab *t) { CloseTabsToTheRight(t); }))
        ->setEnabled(tabs.indexOf(tab) < tabs.size() - 1);
    menu->addSeparator();
    const bool named = !tab->filePath().isEmpty();
    addTabAction(menu, QStringLiteral("Copy &Path"), onTab([](TEditorTab *t) {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(t->filePath()));
    }))->setEnabled(named);
    addTabAction(menu, QStringLiteral("Open Containing &Folder"), onTab([this](TEditorTab *t) {
        // The desktop's file manager shows the folder.
        const QString folder = QFileInfo(t->filePath()).absolutePath();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            showStatusMessage(QStringLiteral("Could not open the folder %1").arg(QDir::toNativeSeparators(folder)));
    }))->setEnabled(named);
    menu->popup(globalPos);
}

bool TfrmMain::CloseTabs(const QList<TEditorTab *> &Tabs)
{
    // Guarded pointers, since a tab can be deleted while an earlier one is being closed; such an
    // entry turns null and is skipped.
    QList<QPointer<TEditorTab>> closing;
    for (TEditorTab *tab : Tabs)
        closing.append(tab);
    for (const QPointer<TEditorTab> &tab : closing) {
        if (!tab || !hasTab(tab))
            continue;
        if (tab->isDirty())
            PageControl1->setActivePage(tab); // its question shows the tab it is about
        CloseTab(tab);
        // A tab still here was kept by its question or its save, so the remaining ones are left
        // alone.
        if (tab && hasTab(tab))
            return false;
    }
    return true;
}

void TfrmMain::CloseOtherTabs(TEditorTab *Tab)
{
    QList<TEditorTab *> others = EditorTabs();
    others.removeAll(Tab);
    CloseTabs(others);
    // CloseTabs may have activated a dirty tab to ask about it, so Tab is made active again, even
    // when the closing stopped halfway.
    if (hasTab(Tab))
        PageControl1->setActivePage(Tab);
}

void TfrmMain::CloseTabsToTheRight(TEditorTab *Tab)
{
    const QList<TEditorTab *> tabs = EditorTabs();
    const qsizetype at = tabs.indexOf(Tab);
    // Without this check a missing tab would give mid(0), the whole list, and close them all.
    if (at < 0)
        return;
    CloseTabs(tabs.mid(at + 1));
    if (hasTab(Tab))
        PageControl1->setActivePage(Tab);
}
