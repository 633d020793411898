#pragma once
// Builds a real main window on the offscreen platform with scripted answers.
#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <functional>
#include <memory>

#include "app/frmmain.h"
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
    QString caption(TEditorTab *t) const { return w->PageControl1->tabText(w->PageControl1->indexOf(t)); }
    QStringList names() const
    {
        QStringList list;
        for (TEditorTab *t : w->EditorTabs())
            list.append(t->BaseName);
        return list;
    }
    QString file(const QString &name) const { return folders->path(name); }
};
