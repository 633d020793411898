/*
 * Builds the modeless window that collects the find text, the replacement and the case choice, and
 * turns presses into signals; no searching happens here. Return is routed two ways: an event
 * filter on the replacement box takes it first, and elsewhere it falls to the default button.
 * Focus is the other concern: focusFindText() selects the text even when the window is not active
 * yet, while activeControl() and giveFocusBack() work as a pair around a message box, the first
 * read before it opens and the second called after it closes.
 */
#include "search/finddialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <utility>

namespace search {

namespace {

// Return or Enter in one edit runs that edit's own command instead of the
// window's default button.
class ReturnRuns : public QObject
{
public:
    // The edit is the filter's parent, so the filter is deleted with it and nobody needs to keep
    // the pointer.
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
        // Returning true afterwards keeps the key from travelling on to the dialog, which would
        // click the default button as well.
        m_command();
        return true;
    }

private:
    std::function<void()> m_command;
};

// The find text is selected when the window is shown, so that typing
// replaces it. The window becomes active only after that, and the edit's
// own handling of the focus then coming in takes the selection away: it is
// made again once the focus is in.
class FindEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    void selectAllWithFocus()
    {
        setFocus();
        selectAll();
        // An already active window has the focus at this point, so nothing is left pending;
        // otherwise focusInEvent() finishes the job.
        m_selectOnFocus = !hasFocus();
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // The flag is cleared as it is read, so one request selects once and a later focus change
        // leaves the user's own selection alone.
        if (std::exchange(m_selectOnFocus, false))
            selectAll();
    }
    void hideEvent(QHideEvent *event) override
    {
        // A window hidden before the focus arrived drops the request, or it would fire at some
        // later, unrelated focus change.
        m_selectOnFocus = false;
        QLineEdit::hideEvent(event);
    }

private:
    bool m_selectOnFocus = false;
};

QPushButton *button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog, push buttons are auto-default unless told otherwise, and one with the focus
    // would take over as default from Find Next.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// `owner` must not be null: its geometry is read to place the window.
FindDialog::FindDialog(QWidget *owner) : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("findWindow"));
    setModal(false);
    setSizeGripEnabled(true);

    auto *findLabel = new QLabel(QStringLiteral("Find what:"), this);
    m_findEdit = new FindEdit(this);
    m_findEdit->setObjectName(QStringLiteral("findWhat"));
    m_replaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
    m_replaceEdit = new QLineEdit(this);
    m_replaceEdit->setObjectName(QStringLiteral("replaceWith"));
    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    m_findNext = button(QStringLiteral("Find Next"), QStringLiteral("findNext"), this);
    m_findNext->setDefault(true);
    m_replace = button(QStringLiteral("Replace"), QStringLiteral("replace"), this);
    m_replaceAll = button(QStringLiteral("Replace All"), QStringLiteral("replaceAll"), this);
    m_close = button(QStringLiteral("Close"), QStringLiteral("closeFind"), this);
    // Find mode hides the replace row and buttons but keeps their room: the
    // window and the other controls stay where they are.
    for (QWidget *w : std::initializer_list<QWidget *>{m_replaceLabel, m_replaceEdit, m_replace, m_replaceAll}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    auto *grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_findEdit, 0, 1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replaceEdit, 1, 1);
    grid->addWidget(m_matchCase, 2, 1, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_findNext, m_replace, m_replaceAll, m_close})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    // The size hint can only enlarge the minimum: a hint of 400 x 180 gives 460 x 180.
    resize(sizeHint().expandedTo(QSize(460, 145)));
    // Must follow the resize, since rect() is the new size. With the owner's centre at (800, 500)
    // and a 460 x 145 window, rect().center() is (229, 72) and the top left corner lands at (571,
    // 428).
    move(owner->geometry().center() - rect().center());

    connect(m_findNext, &QPushButton::clicked, this, &FindDialog::findNextClicked);
    connect(m_replace, &QPushButton::clicked, this, &FindDialog::replaceClicked);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindDialog::replaceAllClicked);
    // reject() is also what Esc and the close box lead to, so QDialog::finished reports all three
    // ways of hiding the window.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when setMatchCase() changes the state, not just on a click; setting the
    // same value again emits nothing.
    connect(m_matchCase, &QCheckBox::toggled, this, &FindDialog::matchCaseToggled);
    new ReturnRuns(m_replaceEdit, [this] { emit replaceClicked(); });
}

void FindDialog::setReplaceMode(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_replaceLabel, m_replaceEdit, m_replace, m_replaceAll})
        w->setVisible(on);
    setWindowTitle(on ? QStringLiteral("Replace") : QStringLiteral("Find"));
}

QString FindDialog::findText() const
{
    return m_findEdit->text();
}

void FindDialog::setFindText(const QString &text)
{
    m_findEdit->setText(text);
}

QString FindDialog::replacement() const
{
    return m_replaceEdit->text();
}

bool FindDialog::matchCase() const
{
    return m_matchCase->isChecked();
}

void FindDialog::setMatchCase(bool on)
{
    m_matchCase->setChecked(on);
}

void FindDialog::focusFindText()
{
    // The cast holds because the constructor creates m_findEdit as a FindEdit; the header knows it
    // only as a QLineEdit.
    static_cast<FindEdit *>(m_findEdit)->selectAllWithFocus();
}

QWidget *FindDialog::activeControl() const
{
    // focusWidget() remembers a control even while another window is active, so activity has to be
    // tested separately.
    if (!isVisible() || !isActiveWindow())
        return nullptr;
    QWidget *focus = focusWidget();
    return focus ? focus : m_findEdit;
}

void FindDialog::giveFocusBack(QWidget *control)
{
    // Null means the window was not active when activeControl() was asked, so the focus is left
    // where it is.
    if (!control || !isVisible())
        return;
    activateWindow();
    control->setFocus();
}

} // namespace search
