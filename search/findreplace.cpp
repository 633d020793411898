// Find Next / Find Previous and the modeless Find/Replace window.
#include "app/frmmain.h"

#include "platform/textlines.h"
#include "search/editsearch.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

// The find state as a search takes it; the replacement comes from the window.
static search::Query findQuery(const QString &find, bool matchCase, const QLineEdit *replaceEdit)
{
    return {find, replaceEdit ? replaceEdit->text() : QString(), matchCase};
}

// Searches the tab's kept copy of its text, which costs no copy per search.
static search::SearchedText keptText(search::SearchText &kept)
{
    return [&kept](const TEditorTab *tab, bool matchCase) { return kept.of(tab, matchCase); };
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
    ShowFindResult(tab, search::findNext(tab, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit), direction,
                                         keptText(FSearchText)));
}

// The occurrence is selected and shown; or there is none, nothing moved, and
// a box says so. A search started in the Find window leaves the focus on the
// control there that had it, box or not; any other gives it to the edit.
void TfrmMain::ShowFindResult(TEditorTab *Tab, bool Found)
{
    const QPointer<QWidget> from = FindWindowFocus();
    if (!Found) {
        prompts()->inform(from ? FFindForm : this, QStringLiteral("Find"),
                          QStringLiteral("Cannot find \"%1\".").arg(FLastFindText));
        GiveFocusBack(from);
        return;
    }
    if (!from)
        TrySetFocus(Tab->editor());
}

QWidget *TfrmMain::FindWindowFocus() const
{
    if (!FFindForm || !FFindForm->isVisible() || !FFindForm->isActiveWindow())
        return nullptr;
    QWidget *focus = FFindForm->focusWidget();
    return focus ? focus : FFindEdit;
}

void TfrmMain::GiveFocusBack(QWidget *control)
{
    if (!control || !FFindForm->isVisible())
        return;
    FFindForm->activateWindow();
    control->setFocus();
}

void TfrmMain::PrepareSearchText()
{
    TEditorTab *tab = CurrentTab();
    const bool windowOpen = FFindForm && FFindForm->isVisible();
    if (tab && (windowOpen || !FLastFindText.isEmpty()))
        FSearchText.prepare(tab, windowOpen ? FMatchCaseChk->isChecked() : FLastMatchCase);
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

namespace {

// Return or Enter in one edit of the Find window runs that edit's own
// command instead of the window's default button.
class ReturnRuns : public QObject
{
public:
    ReturnRuns(QWidget *edit, std::function<void()> command) : QObject(edit), m_command(std::move(command))
    {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_command();
        return true;
    }

private:
    std::function<void()> m_command;
};

} // namespace

void TfrmMain::EnsureFindForm()
{
    if (FFindForm)
        return;
    auto *form = new QDialog(this, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    FFindForm = form;
    form->setObjectName(QStringLiteral("findWindow"));
    form->setModal(false);
    form->setSizeGripEnabled(true);

    auto *findLabel = new QLabel(QStringLiteral("Find what:"), form);
    FFindEdit = new QLineEdit(form);
    FFindEdit->setObjectName(QStringLiteral("findWhat"));
    FReplaceLabel = new QLabel(QStringLiteral("Replace with:"), form);
    FReplaceEdit = new QLineEdit(form);
    FReplaceEdit->setObjectName(QStringLiteral("replaceWith"));
    FMatchCaseChk = new QCheckBox(QStringLiteral("Match case"), form);
    FMatchCaseChk->setObjectName(QStringLiteral("matchCase"));
    FFindNextBtn = new QPushButton(QStringLiteral("Find Next"), form);
    FFindNextBtn->setObjectName(QStringLiteral("findNext"));
    FFindNextBtn->setDefault(true);
    FReplaceBtn = new QPushButton(QStringLiteral("Replace"), form);
    FReplaceBtn->setObjectName(QStringLiteral("replace"));
    FReplaceAllBtn = new QPushButton(QStringLiteral("Replace All"), form);
    FReplaceAllBtn->setObjectName(QStringLiteral("replaceAll"));
    FCloseFindBtn = new QPushButton(QStringLiteral("Close"), form);
    FCloseFindBtn->setObjectName(QStringLiteral("closeFind"));
    for (QPushButton *b : {FFindNextBtn, FReplaceBtn, FReplaceAllBtn, FCloseFindBtn})
        b->setAutoDefault(false);
    // Find mode hides the replace row and buttons but keeps their room: the
    // window and the other controls stay where they are.
    for (QWidget *w : std::initializer_list<QWidget *>{FReplaceLabel, FReplaceEdit, FReplaceBtn, FReplaceAllBtn}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    auto *grid = new QGridLayout(form);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(FFindEdit, 0, 1);
    grid->addWidget(FReplaceLabel, 1, 0);
    grid->addWidget(FReplaceEdit, 1, 1);
    grid->addWidget(FMatchCaseChk, 2, 1, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {FFindNextBtn, FReplaceBtn, FReplaceAllBtn, FCloseFindBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    form->resize(form->sizeHint().expandedTo(QSize(460, 145)));
    form->move(geometry().center() - form->rect().center());

    connect(FFindNextBtn, &QPushButton::clicked, this, &TfrmMain::FindBtnClick);
    connect(FReplaceBtn, &QPushButton::clicked, this, &TfrmMain::ReplaceBtnClick);
    connect(FReplaceAllBtn, &QPushButton::clicked, this, &TfrmMain::ReplaceAllBtnClick);
    connect(FCloseFindBtn, &QPushButton::clicked, this, &TfrmMain::CloseFindBtnClick);
    // Hidden by Esc, Close or its close box: the document has the focus again.
    connect(form, &QDialog::finished, this, [this] {
        activateWindow();
        if (TEditorTab *tab = CurrentTab())
            TrySetFocus(tab->editor());
    });
    new ReturnRuns(FReplaceEdit, [this] { ReplaceBtnClick(); });
    connect(FMatchCaseChk, &QCheckBox::toggled, this, &TfrmMain::PrepareSearchText);
}

void TfrmMain::ShowFindReplace(bool AReplaceMode)
{
    EnsureFindForm();
    for (QWidget *w : std::initializer_list<QWidget *>{FReplaceLabel, FReplaceEdit, FReplaceBtn, FReplaceAllBtn})
        w->setVisible(AReplaceMode);
    FFindForm->setWindowTitle(AReplaceMode ? QStringLiteral("Replace") : QStringLiteral("Find"));
    TEditorTab *tab = CurrentTab();
    if (tab && tab->hasSelection())
        FFindEdit->setText(tab->selectedText());
    else if (!FLastFindText.isEmpty())
        FFindEdit->setText(FLastFindText);
    FMatchCaseChk->setChecked(FLastMatchCase);
    FFindForm->show();
    FFindForm->raise();
    FFindForm->activateWindow();
    FFindEdit->setFocus();
    FFindEdit->selectAll();
    PrepareSearchText();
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
    if (!tab || tab->isLoading())
        return;
    ShowFindResult(tab, search::replace(tab, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit),
                                        keptText(FSearchText)));
}

void TfrmMain::ReplaceAllBtnClick()
{
    TEditorTab *tab = TakeFindState() ? CurrentTab() : nullptr;
    if (!tab || tab->isLoading()) // a tab still being filled is read-only
        return;
    // The program's own write, marked below without the change handler.
    const int count = search::replaceAll(tab, findQuery(FLastFindText, FLastMatchCase, FReplaceEdit),
                                         [](TEditorTab *tab, const QString &text) {
                                             const LoadingScope loading(tab);
                                             tab->buffer()->replaceText(text);
                                         });
    if (count > 0)
        tab->setDirty(true);
    const QPointer<QWidget> from = FindWindowFocus();
    prompts()->inform(from ? FFindForm : this, QStringLiteral("Replace All"),
                      QStringLiteral("%1 replacement(s) made.").arg(count));
    GiveFocusBack(from);
}

void TfrmMain::CloseFindBtnClick()
{
    static_cast<QDialog *>(FFindForm)->reject();
}
