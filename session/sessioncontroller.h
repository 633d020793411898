#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/folderlock.h"
#include "platform/savedebounce.h"
#include "session/sessionmodel.h"

class QTimer;
class TabHost;
class TEditorTab;
namespace files { class FileController; }

namespace session {

class StoreThread;
struct SaveRequest;

// What the store keeps of the window beside its tabs, and puts back.
class SessionWindow
{
public:
    virtual ~SessionWindow() = default;
    virtual QString fontName() const = 0;
    virtual void setFontName(const QString &name) = 0;
    virtual WindowState keptWindowState() const = 0;
    virtual void restoreWindowState(const WindowState &state) = 0;
    virtual void SetTabZoom(TEditorTab *Tab, int ASize) = 0;
    // Brings the page at `index` to the front, if it is a document's.
    virtual void activatePageAt(int index) = 0;
};

// Every tab, unsaved text included, survives the end of the program in the
// per-user data folder. This side says what the tabs hold; the store
// (session/sessionstore) does the writing and the checking on a thread of
// its own.
class SessionController : public QObject
{
    Q_OBJECT
public:
    SessionController(TabHost &tabs, SessionWindow &window, files::FileController &files, QObject *parent = nullptr);
    ~SessionController() override;

    static QString folder();

    // Takes the store for this window, unless another window keeps it, and
    // brings back the tabs it kept; with none, the window gets a new tab.
    void start();
    // Another window keeps the store: this one neither reads nor writes it.
    bool withoutStore() const { return m_withoutStore; }

    // A failed save leaves the last session as it was, unless `keepWhatFits`
    // (at close) asks to commit every tab that could be written.
    bool save(QString *error = nullptr, bool keepWhatFits = false);
    bool restore();
    // Says once, after the window shows, what the start found.
    void tellWhatTheStartFound();
    bool hasToldAtStart() const { return m_toldAtStart; }
    // The tabs are being brought back.
    bool isRestoring() const { return m_restoring; }
    // Every edit (re)starts a save for when typing has paused a while.
    void scheduleIdleSave();
    void idleSaveTick();
    void autoSaveTick();

private:
    StoreThread &store();
    SaveRequest snapshot();
    static void keepView(const TEditorTab *tab, TabEntry *entry);
    static void restoreView(TEditorTab *tab, const TabEntry &entry);
    QList<int> tabsNeedingText(const SaveRequest &request);

    TabHost &m_tabs;
    SessionWindow &m_window;
    files::FileController &m_files;
    std::unique_ptr<StoreThread> m_store;
    // Held for the life of the window. Without it another instance keeps the
    // store, and this window neither reads nor writes it.
    platform::FolderLock m_storeLock;
    bool m_withoutStore = false;
    bool m_foreignStore = false; // another user could have written to it: neither read nor written
    QString m_storeProblem;  // why the store cannot be written, found at start
    QStringList m_rescuedTo; // folders the last run rescued text to, to point out
    int m_unboundRestored = 0;
    QStringList m_missingRestored; // tabs whose recorded text was gone from the store
    bool m_toldAtStart = false;
    bool m_restoring = false;
    // Every edit (re)starts a save for when typing has paused this long, or
    // has gone on this long since the first edit not saved yet.
    static constexpr int kIdleSaveMs = 2000;
    static constexpr int kLongestIdleDelayMs = 8000;
    QTimer *m_idleSaveTimer;
    QTimer *m_autoSaveTimer;
    platform::SaveDebounce m_saveDebounce{kIdleSaveMs, kLongestIdleDelayMs};
    QElapsedTimer m_clock;
};

} // namespace session
