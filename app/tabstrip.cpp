// The tab strip: the plus tab, and closing tabs.
#include "app/frmmain.h"

#include <QScopedValueRollback>
#include <QTabBar>

void TfrmMain::PageControl1Change()
{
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
    const int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    PageControl1->setActivePage(tabs[next]);
    TrySetFocus(tabs[next]->editor());
}

void TfrmMain::SelectTabNumber(int n)
{
    const QList<TEditorTab *> tabs = EditorTabs();
    if (tabs.isEmpty() || (n < 9 && n > tabs.size()))
        return;
    TEditorTab *tab = n < 9 ? tabs[n - 1] : tabs.last();
    PageControl1->setActivePage(tab);
    TrySetFocus(tab->editor());
}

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
        const QScopedValueRollback suppress(FSuppressPlus, true);
        PageControl1->removePage(Tab);
        Tab->deleteLater();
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
