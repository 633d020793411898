#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "search/editsearch.h"

class QWidget;
class TEditorTab;
class TPrompts;

namespace search {

class FindDialog;

// Find Next / Previous, Replace and Replace All on the current tab, and the
// Find/Replace window they are run from. Holds the find state: the text last
// searched for and whether that search matched case, which the window's
// buttons set and F3 / Shift+F3 go on with after the window is hidden.
class FindController : public QObject
{
    Q_OBJECT
public:
    using CurrentTab = std::function<TEditorTab *()>;
    // Gives a control the keyboard focus when it can take it.
    using Focus = std::function<void(QWidget *)>;

    // `window`: the main window, over which the Find window and the boxes
    // show.
    FindController(QWidget *window, TPrompts *prompts, CurrentTab currentTab, Focus focus);
    ~FindController() override;

    // Searches the current tab for the find state and selects what it finds,
    // or says it is not there; with nothing searched yet, shows the window.
    void findNext(bool forward);
    // Find Next / Previous of the menu: the window when nothing was searched
    // yet, even without a current tab.
    void findAgain(bool forward);
    // Shows the window, prefilled from the selection or the find state, with
    // the focus in its find box.
    void show(bool replaceMode);
    // The window, built on first use.
    FindDialog *ensureDialog();

    // The window's buttons.
    void findNextPressed();
    void replacePressed();
    void replaceAllPressed();
    void closePressed();


private:
    // Takes what the window says into the find state; false, leaving the
    // state alone, when the find text is blank.
    bool takeState();
    Query query() const;
    // Selects what a find step found, or says it is not there.
    void showResult(TEditorTab *tab, bool found);
    // Focus rule after a box: a search started in the window leaves the
    // focus on the window's control that had it.
    void inform(const QString &caption, const QString &text);
    void windowHidden();

    QWidget *m_window;
    TPrompts *m_prompts;
    CurrentTab m_currentTab;
    Focus m_focus;
    QString m_lastFindText;
    bool m_lastMatchCase = false;
    QPointer<FindDialog> m_dialog;
};

} // namespace search
