#pragma once
// Builds a real main window on the offscreen platform with scripted answers.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/frmmain.h"
#include "files/documentloader.h"
#include "tabs/pagecontrol.h"
#include "tabs/statuspanels.h"
#include "testsupport.h"

// The action a user reaches through the menu bar: the menu's title, then the
// item's text (submenus in between), access-key ampersands ignored. Fails the
// test when there is no such item.
inline QAction *menuItem(QMainWindow *window, const QStringList &path)
{
    auto plain = [](QString text) { return text.remove(u'&'); };
    QList<QAction *> actions = window->menuBar()->actions();
    QAction *found = nullptr;
    for (const QString &step : path) {
        found = nullptr;
        for (QAction *a : actions)
            if (!a->isSeparator() && plain(a->text()) == step)
                found = a;
        if (!found)
            return nullptr;
        actions = found->menu() ? found->menu()->actions() : QList<QAction *>{};
    }
    return found;
}

// A widget of the Find/Replace window by its object name ("findWhat",
// "replaceWith", "matchCase", "findNext", "replace", "replaceAll",
// "closeFind"); null before the window was first shown.
template <typename T = QWidget>
T *findWindowPart(QMainWindow *window, const QString &name)
{
    QWidget *form = window->findChild<QWidget *>(QStringLiteral("findWindow"));
    return form ? form->findChild<T *>(name) : nullptr;
}

// The texts of a menu's items in order, separators as "-".
inline QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Chooses `open` (a menu item, a key) and runs `act` on the modal dialog it
// shows, as soon as it shows. False when no dialog came within `waitMs`;
// whatever is still open then, or after `act`, is closed, so a test never
// waits for a dialog that is missing or left open.
inline bool answerDialog(const std::function<void()> &open, const std::function<void(QDialog *)> &act,
                         int waitMs = 5000)
{
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && !shown) {
            shown = true;
            act(dialog);
            if (QApplication::activeModalWidget() == dialog)
                dialog->done(-1);
        } else if (clock.elapsed() > waitMs) {
            poll.stop();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *stray = qobject_cast<QDialog *>(w); stray && stray->isVisible())
                    stray->done(-1);
        }
    });
    poll.start(10);
    open();
    return shown;
}

struct WindowFixture
{
    std::unique_ptr<TestFolders> folders;
    FakePrompts *prompts = nullptr;
    std::unique_ptr<TfrmMain> w;

    // A fresh data folder unless `keepFolders` (a second run on the same store).
    // `prepare` can script answers for boxes shown while the window is built.
    void start(const QStringList &files = {}, bool keepFolders = false,
               const std::function<void(FakePrompts *)> &prepare = {})
    {
        w.reset();
        if (!keepFolders || !folders)
            folders = std::make_unique<TestFolders>();
        auto owned = std::make_unique<FakePrompts>();
        prompts = owned.get();
        if (prepare)
            prepare(prompts);
        w = std::make_unique<TfrmMain>(files, std::move(owned));
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    // Waits until every file being filled in is whole, or its load given up.
    void waitForLoads()
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<files::DocumentLoader *>().isEmpty(), 60000);
    }
    // Closes the window as a user would (File > Exit), so the session is written.
    void closeWindow()
    {
        menu({QStringLiteral("File"), QStringLiteral("Exit")});
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Chooses a menu item as a user would, e.g. menu({"File", "Save"}).
    void menu(const QStringList &path)
    {
        QAction *action = menuItem(w.get(), path);
        QVERIFY2(action, qPrintable(QStringLiteral("no menu item ") + path.join(u'>')));
        QVERIFY2(action->isEnabled(), qPrintable(path.join(u'>') + QStringLiteral(" is disabled")));
        action->trigger();
    }
    TEditorTab *tab() const { return w->CurrentTab(); }
    QPlainTextEdit *memo() const { return w->CurrentTab()->Memo; }
    QStringList names() const
    {
        QStringList list;
        for (TEditorTab *t : w->EditorTabs())
            list.append(t->baseName());
        return list;
    }
    // The tab whose name is shown as `name`; null when none.
    TEditorTab *tabNamed(const QString &name) const
    {
        for (TEditorTab *t : w->EditorTabs())
            if (t->baseName() == name)
                return t;
        return nullptr;
    }

    // --- the tab strip, as the user sees it: the editor tabs, then the plus tab
    TPageControl *tabControl() const { return w->findChild<TPageControl *>(); }
    QTabBar *tabBar() const { return tabControl()->tabBar(); }
    int indexOf(TEditorTab *t) const { return tabControl()->indexOf(t); }
    // The tab captioned with the plus sign; -1 when there is none.
    int plusIndex() const
    {
        for (int i = tabBar()->count() - 1; i >= 0; --i)
            if (tabBar()->tabText(i) == QStringLiteral("  +  "))
                return i;
        return -1;
    }
    QString caption(TEditorTab *t) const { return tabBar()->tabText(indexOf(t)); }
    QString caption(int index) const { return tabBar()->tabText(index); }
    // A left click on the tab's caption, clear of its close mark.
    void clickTab(int index)
    {
        const QRect r = tabBar()->tabRect(index);
        QTest::mouseClick(tabBar(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
    }
    void clickTab(TEditorTab *t) { clickTab(indexOf(t)); }
    // The plus tab active with no editor tab current: only a moment in the
    // window's own handling of the plus tab, which no user can stop at.
    void onlyPlusTabActive() { tabControl()->setActivePage(tabControl()->widget(plusIndex())); }

    // --- the status bar's panels and the title
    QString panel(int index) const { return w->findChild<TStatusPanels *>()->panelText(index); }
    // A panel's width on the screen: the panels, left to right.
    int panelWidth(int index) const
    {
        QList<QLabel *> panels = w->findChild<TStatusPanels *>()->findChildren<QLabel *>();
        std::sort(panels.begin(), panels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
        return panels.value(index) ? panels[index]->width() : -1;
    }
    QString title() const { return w->windowTitle(); }

    // A widget of the Find/Replace window by its object name.
    template <typename T = QWidget>
    T *findPart(const QString &name) const
    {
        return findWindowPart<T>(w.get(), name);
    }
    QAction *item(const QStringList &path) const { return menuItem(w.get(), path); }
    QString file(const QString &name) const { return folders->path(name); }
};
