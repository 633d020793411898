#include "search/findcontroller.h"

#include "platform/textlines.h"
#include "search/finddialog.h"
#include "tabs/editbuffer.h"
#include "tabs/editortab.h"
#include "view/prompts.h"

namespace search {

FindController::FindController(QWidget *window, TPrompts *prompts, CurrentTab currentTab, Focus focus)
    : m_window(window), m_prompts(prompts), m_currentTab(std::move(currentTab)), m_focus(std::move(focus))
{
}

FindController::~FindController()
{
    delete m_dialog;
}

Query FindController::query() const
{
    return {m_lastFindText, m_dialog ? m_dialog->replacement() : QString(), m_lastMatchCase};
}

void FindController::findNext(bool forward)
{
    TEditorTab *tab = m_currentTab();
    if (!tab)
        return;
    if (m_lastFindText.isEmpty()) {
        show(false);
        return;
    }
    const auto direction = forward ? Direction::Forward : Direction::Backward;
    showResult(tab, search::findNext(tab, query(), direction));
}

void FindController::findAgain(bool forward)
{
    if (m_lastFindText.isEmpty())
        show(false);
    else
        findNext(forward);
}

// The occurrence is selected and shown; or there is none, nothing moved, and
// a box says so. A search started in the Find window leaves the focus on the
// control there that had it, box or not; any other gives it to the edit.
void FindController::showResult(TEditorTab *tab, bool found)
{
    if (!found)
        inform(QStringLiteral("Find"), QStringLiteral("Cannot find \"%1\".").arg(m_lastFindText));
    else if (!(m_dialog && m_dialog->activeControl()))
        m_focus(tab->editor());
}

void FindController::inform(const QString &caption, const QString &text)
{
    const QPointer<QWidget> from = m_dialog ? m_dialog->activeControl() : nullptr;
    m_prompts->inform(from ? static_cast<QWidget *>(m_dialog) : m_window, caption, text);
    if (m_dialog)
        m_dialog->giveFocusBack(from);
}

FindDialog *FindController::ensureDialog()
{
    if (m_dialog)
        return m_dialog;
    m_dialog = new FindDialog(m_window);
    connect(m_dialog, &FindDialog::findNextClicked, this, &FindController::findNextPressed);
    connect(m_dialog, &FindDialog::replaceClicked, this, &FindController::replacePressed);
    connect(m_dialog, &FindDialog::replaceAllClicked, this, &FindController::replaceAllPressed);
    connect(m_dialog, &QDialog::finished, this, &FindController::windowHidden);
    return m_dialog;
}

// Hidden by Esc, Close or its close box: the document has the focus again.
void FindController::windowHidden()
{
    m_window->activateWindow();
    if (TEditorTab *tab = m_currentTab())
        m_focus(tab->editor());
}

void FindController::show(bool replaceMode)
{
    FindDialog *dialog = ensureDialog();
    dialog->setReplaceMode(replaceMode);
    TEditorTab *tab = m_currentTab();
    if (tab && tab->hasSelection())
        dialog->setFindText(tab->selectedText());
    else if (!m_lastFindText.isEmpty())
        dialog->setFindText(m_lastFindText);
    dialog->setMatchCase(m_lastMatchCase);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->focusFindText();
}

// Each button first takes what the window says into the find state; a blank
// find text makes the buttons do nothing at all.
bool FindController::takeState()
{
    if (!m_dialog || platform::isBlank(m_dialog->findText()))
        return false;
    m_lastFindText = m_dialog->findText();
    m_lastMatchCase = m_dialog->matchCase();
    return true;
}

void FindController::findNextPressed()
{
    if (takeState())
        findNext(true);
}

void FindController::replacePressed()
{
    TEditorTab *tab = takeState() ? m_currentTab() : nullptr;
    if (!tab || tab->isLoading())
        return;
    showResult(tab, search::replace(tab, query()));
}

void FindController::replaceAllPressed()
{
    TEditorTab *tab = takeState() ? m_currentTab() : nullptr;
    if (!tab || tab->isLoading()) // a tab still being filled is read-only
        return;
    // The program's own write, marked below without the change handler.
    int count = 0;
    {
        const LoadingScope loading(tab);
        count = search::replaceAll(tab, query());
    }
    if (count > 0)
        tab->setDirty(true);
    inform(QStringLiteral("Replace All"), QStringLiteral("%1 replacement(s) made.").arg(count));
}

void FindController::closePressed()
{
    if (m_dialog)
        m_dialog->reject();
}

} // namespace search
