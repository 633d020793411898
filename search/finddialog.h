#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace search {

// The modeless Find/Replace window: a find box, a "Match case" box and the
// buttons "Find Next" and "Close"; in replace mode also a replacement box and
// "Replace" and "Replace All". Esc, Close and the close box only hide it.
// Enter runs "Find Next", or "Replace" from the replacement box.
class FindDialog : public QDialog
{
    Q_OBJECT
public:
    // Centred over `owner`, which owns it.
    explicit FindDialog(QWidget *owner);

    // Shows or hides the replace row and buttons, which keep their room
    // while hidden, and captions the window after the mode.
    void setReplaceMode(bool on);
    QString findText() const;
    void setFindText(const QString &text);
    QString replacement() const;
    bool matchCase() const;
    void setMatchCase(bool on);
    // The find box takes the focus with its text selected, so typing
    // replaces it.
    void focusFindText();
    // The control that has the focus while this window is the active one;
    // null otherwise.
    QWidget *activeControl() const;
    // After a box: this window and `control` have the focus again.
    void giveFocusBack(QWidget *control);

signals:
    void findNextClicked();
    void replaceClicked();
    void replaceAllClicked();
    void matchCaseToggled();

private:
    QLineEdit *m_findEdit;
    QLabel *m_replaceLabel;
    QLineEdit *m_replaceEdit;
    QCheckBox *m_matchCase;
    QPushButton *m_findNext;
    QPushButton *m_replace;
    QPushButton *m_replaceAll;
    QPushButton *m_close;
};

} // namespace search
