#pragma once
#include <QList>
#include <QString>

class DocumentList;
class QWidget;
class TEditorTab;
class TPrompts;

// What the controllers of documents need of the window that shows the tabs.
class TabHost
{
public:
    virtual ~TabHost() = default;

    // The parent of boxes and dialogs.
    virtual QWidget *hostWidget() = 0;
    virtual TPrompts *prompts() const = 0;

    // The documents in tab order, and the tab pages that show them.
    virtual DocumentList &documents() = 0;
    virtual QList<TEditorTab *> EditorTabs() const = 0;
    virtual TEditorTab *CurrentTab() const = 0;
    virtual bool hasTab(const TEditorTab *tab) const = 0;
    virtual TEditorTab *NewTab(const QString &AFilePath) = 0;
    virtual void activateTab(TEditorTab *tab) = 0;
    // Takes a tab away without a question (one never filled); another tab
    // comes to the front as after the user closed it.
    virtual void dropTab(TEditorTab *tab, TEditorTab *previous) = 0;

    // The window shows; it is closed for good; the session is being restored.
    virtual bool isShown() const = 0;
    virtual bool isClosed() const = 0;
    virtual bool isRestoring() const = 0;
    virtual bool isActiveHost() const = 0;
    // The session store keeps a clean tab of this file by the file's name,
    // never by its text.
    virtual bool storeKeepsByName(const QString &filePath) const = 0;

    virtual void AddRecentFile(const QString &AFileName) = 0;
    virtual void TabStateChanged(TEditorTab *Tab) = 0;
    // A notice for a while; the progress of the current tab in place of its
    // caret position.
    virtual void showNotice(const QString &text, int ms) = 0;
    virtual void showProgress(const QString &text) = 0;
    // Where a file written in place keeps its copy while it is written.
    virtual QString sparesFolder() const = 0;
    // Milliseconds since the window was made, for spacing checks.
    virtual qint64 clock() const = 0;
};
