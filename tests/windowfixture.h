#pragma once
// Builds a real main window on the offscreen platform with scripted answers.
#include <QApplication>
#include <QTabBar>
#include <functional>
#include <memory>

#include "app/frmmain.h"
#include "testsupport.h"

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
        w->mnuExit->trigger();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
