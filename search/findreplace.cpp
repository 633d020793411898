// Find Next / Find Previous and the modeless Find/Replace window.
#include "app/frmmain.h"

#include "platform/textlines.h"
#include "search/editsearch.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextCursor>

// The find state as a search takes it; the replacement comes from the window.
static search::Query findQuery(const QString &find, bool matchCase, const QLineEdit *replaceEdit)
{
    return {find, replaceEdit ? replaceEdit->text() : QString(), matchCase};
}

// Searches the tab's kept copy of its text, which costs no copy per search.
static search::SearchedText keptText(search::SearchText &kept, const TEditorTab *tab)
{
    return [&kept, tab](const QPlainTextEdit *, bool matchCase) { return kept.of(tab, matchCase); };
}

void TfrmMain::DoFindNext(bool Forward)
{
    TEditorTab *tab = CurrentTab();
    if (!tab)
        return;
    if (FLastFindText.isEmpty()) {
        ShowFindReplace(false);
        return;
    }
    const auto direction = Forward ? search::Direction::Forward : search::Direction::Backward;
    ShowFindResult(tab, search::findNext(tab->Memo, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit), direction,
                                         keptText(FSearchText, tab)));
}

// The occurrence is selected and the edit takes the focus back from the Find
// window, which stays open; or there is none, and nothing moved.
void TfrmMain::ShowFindResult(TEditorTab *Tab, bool Found)
{
    if (!Found) {
        prompts()->inform(this, QStringLiteral("Find"), QStringLiteral("Cannot find \"%1\".").arg(FLastFindText));
        return;
    }
    if (FFindForm && FFindForm->isActiveWindow())
        activateWindow();
    TrySetFocus(Tab->Memo);
}

void TfrmMain::mnuFindClick()
{
    ShowFindReplace(false);
}

void TfrmMain::mnuFindNextClick()
{
    if (FLastFindText.isEmpty())
        ShowFindReplace(false);
    else
        DoFindNext(true);
}

void TfrmMain::mnuFindPreviousClick()
{
    if (FLastFindText.isEmpty())
        ShowFindReplace(false);
    else
        DoFindNext(false);
}

void TfrmMain::mnuReplaceClick()
{
    ShowFindReplace(true);
}

void TfrmMain::EnsureFindForm()
{
    if (FFindForm)
        return;
    auto *form = new QDialog(this, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    FFindForm = form;
    form->setObjectName(QStringLiteral("findWindow"));
    form->setModal(false);
    form->setSizeGripEnabled(true);
    form->resize(460, 145);
    form->move(geometry().center() - form->rect().center());

    auto place = [form](QWidget *w, int left, int top, int width) {
        w->move(left, top);
        if (width > 0)
            w->resize(width, w->sizeHint().height());
        else
            w->adjustSize();
        return w;
    };
    place(new QLabel(QStringLiteral("Find what:"), form), 12, 16, 0);
    FFindEdit = new QLineEdit(form);
    FFindEdit->setObjectName(QStringLiteral("findWhat"));
    place(FFindEdit, 100, 12, 340);
    FReplaceLabel = new QLabel(QStringLiteral("Replace with:"), form);
    place(FReplaceLabel, 12, 46, 0);
    FReplaceEdit = new QLineEdit(form);
    FReplaceEdit->setObjectName(QStringLiteral("replaceWith"));
    place(FReplaceEdit, 100, 42, 340);
    FMatchCaseChk = new QCheckBox(QStringLiteral("Match case"), form);
    FMatchCaseChk->setObjectName(QStringLiteral("matchCase"));
    place(FMatchCaseChk, 100, 76, 0);
    FFindNextBtn = new QPushButton(QStringLiteral("Find Next"), form);
    FFindNextBtn->setObjectName(QStringLiteral("findNext"));
    place(FFindNextBtn, 100, 104, 80);
    FFindNextBtn->setDefault(true);
    FReplaceBtn = new QPushButton(QStringLiteral("Replace"), form);
    FReplaceBtn->setObjectName(QStringLiteral("replace"));
    place(FReplaceBtn, 190, 104, 80);
    FReplaceAllBtn = new QPushButton(QStringLiteral("Replace All"), form);
    FReplaceAllBtn->setObjectName(QStringLiteral("replaceAll"));
    place(FReplaceAllBtn, 280, 104, 80);
    FCloseFindBtn = new QPushButton(QStringLiteral("Close"), form);
    FCloseFindBtn->setObjectName(QStringLiteral("closeFind"));
    place(FCloseFindBtn, 370, 104, 80);
    for (QPushButton *b : {FFindNextBtn, FReplaceBtn, FReplaceAllBtn, FCloseFindBtn})
        b->setAutoDefault(false);

    connect(FFindNextBtn, &QPushButton::clicked, this, &TfrmMain::FindBtnClick);
    connect(FReplaceBtn, &QPushButton::clicked, this, &TfrmMain::ReplaceBtnClick);
    connect(FReplaceAllBtn, &QPushButton::clicked, this, &TfrmMain::ReplaceAllBtnClick);
    connect(FCloseFindBtn, &QPushButton::clicked, this, &TfrmMain::CloseFindBtnClick);
}

void TfrmMain::ShowFindReplace(bool AReplaceMode)
{
    EnsureFindForm();
    for (QWidget *w : std::initializer_list<QWidget *>{FReplaceLabel, FReplaceEdit, FReplaceBtn, FReplaceAllBtn})
        w->setVisible(AReplaceMode);
    FFindForm->setWindowTitle(AReplaceMode ? QStringLiteral("Replace") : QStringLiteral("Find"));
    TEditorTab *tab = CurrentTab();
    if (tab && tab->Memo->textCursor().hasSelection())
        FFindEdit->setText(memoSelectedText(tab->Memo));
    else if (!FLastFindText.isEmpty())
        FFindEdit->setText(FLastFindText);
    FMatchCaseChk->setChecked(FLastMatchCase);
    FFindForm->show();
    FFindForm->raise();
    FFindForm->activateWindow();
    FFindEdit->setFocus();
    FFindEdit->selectAll();
}

// Each button first takes what the window says into the find state; a blank
// find text makes the buttons do nothing at all.
bool TfrmMain::TakeFindState()
{
    if (platform::isBlank(FFindEdit->text()))
        return false;
    FLastFindText = FFindEdit->text();
    FLastMatchCase = FMatchCaseChk->isChecked();
    return true;
}

void TfrmMain::FindBtnClick()
{
    if (TakeFindState())
        DoFindNext(true);
}

void TfrmMain::ReplaceBtnClick()
{
    TEditorTab *tab = TakeFindState() ? CurrentTab() : nullptr;
    if (!tab || tab->IsLoading)
        return;
    ShowFindResult(tab, search::replace(tab->Memo, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit),
                                        keptText(FSearchText, tab)));
}

void TfrmMain::ReplaceAllBtnClick()
{
    TEditorTab *tab = TakeFindState() ? CurrentTab() : nullptr;
    if (!tab || tab->IsLoading) // a tab still being filled is read-only
        return;
    // The program's own write: the tab fits its wrap mode to the whole new
    // text at once and is marked below, without the change handler.
    const int count = search::replaceAll(tab->Memo, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit),
                                         [tab](QPlainTextEdit *memo, const QString &text) {
                                             const QScopedValueRollback loading(tab->IsLoading, true);
                                             tab->fitWrapModeTo(text);
                                             replaceMemoText(memo, text);
                                         });
    if (count > 0 && !tab->Dirty) {
        tab->Dirty = true;
        UpdateTabCaption(tab);
        UpdateWindowTitle();
    }
    prompts()->inform(this, QStringLiteral("Replace All"), QStringLiteral("%1 replacement(s) made.").arg(count));
}

void TfrmMain::CloseFindBtnClick()
{
    FFindForm->hide();
}
