#include "session/sessioncontroller.h"

#include "files/filecontroller.h"
#include "session/rescue.h"
#include "tabs/documentlist.h"
#include "tabs/editortab.h"
#include "tabs/tabhost.h"
#include "view/prompts.h"

#include "files/diskstate.h"
#include "files/fileread.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "platform/datafolder.h"
#include "session/sessionstore.h"
#include "session/storethread.h"
#include "tabs/tabviews.h"

#include <QTimer>

#include <utility>

namespace session {

SessionController::SessionController(TabHost &tabs, SessionWindow &window, files::FileController &files,
                                     QObject *parent)
    : QObject(parent), m_tabs(tabs), m_window(window), m_files(files), m_idleSaveTimer(new QTimer(this)),
      m_autoSaveTimer(new QTimer(this))
{
    m_autoSaveTimer->setInterval(60000);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &SessionController::autoSaveTick);
    m_autoSaveTimer->start();
    // Besides the minute, save soon after typing pauses: a crash then costs
    // seconds, not a minute.
    m_idleSaveTimer->setSingleShot(true);
    m_clock.start();
    connect(m_idleSaveTimer, &QTimer::timeout, this, &SessionController::idleSaveTick);
    // The store keeps the order of the tabs.
    connect(&m_tabs.documents(), &DocumentList::moved, this, &SessionController::scheduleIdleSave);
}

SessionController::~SessionController() = default;

void SessionController::start()
{
    platform::makeOwnerOnlyFolder(folder());
    // What another user could write there may be theirs, planted: such a
    // store is neither read nor written, and the close acts as for one
    // that cannot be written.
    m_foreignStore = !platform::claimOwnFolder(folder(), &m_storeProblem);
    // A folder that cannot be used at all is no sign of another window: the
    // saves then fail, and the close says so.
    m_withoutStore =
        !m_foreignStore && m_storeLock.tryLock(folder()) == platform::FolderLock::Result::HeldElsewhere;
    if (m_withoutStore || m_foreignStore || !restore())
        m_tabs.NewTab(QString());
    if (!m_withoutStore && !m_foreignStore)
        platform::canWriteIn(folder(), &m_storeProblem);
    m_rescuedTo = takeRescueFoldersToTell();
}

void SessionController::scheduleIdleSave()
{
    m_idleSaveTimer->start(m_saveDebounce.edited(m_clock.elapsed()));
}

QString SessionController::folder()
{
    return platform::appDataFolder();
}

StoreThread &SessionController::store()
{
    if (!m_store)
        m_store = std::make_unique<StoreThread>(folder());
    return *m_store;
}

SaveRequest SessionController::snapshot()
{
    m_saveDebounce.saved();
    SaveRequest request;
    request.fontName = m_window.fontName();
    request.window = m_window.keptWindowState();
    const QList<Document *> documents = m_tabs.documents().documents();
    const Document *current = m_tabs.CurrentTab() ? m_tabs.CurrentTab()->doc() : nullptr;
    QHash<const Document *, const TEditorTab *> views;
    for (const TEditorTab *tab : m_tabs.EditorTabs())
        views.insert(tab->doc(), tab);
    for (int n = 0; n < documents.size(); ++n) {
        const Document *document = documents[n];
        TabSnapshot s;
        s.id = document->serial();
        s.revision = document->revision();
        const files::FileForm &form = document->form();
        s.entry = storableEntry({document->filePath(), document->displayName(), document->isModified(),
                                 document->zoom(), form.encodingName(), form.storedLineBreak(),
                                 form.strayByte ? QString::number(uchar(*form.strayByte), 16).rightJustified(2, u'0')
                                                : QString()});
        if (const TEditorTab *view = views.value(document); view && !view->isLoading())
            keepView(view, &s.entry);
        if (s.entry.usesCache() && !s.entry.filePath.isEmpty() && document->disk().known.known)
            request.fileStamps.insert(n, files::stampToText(document->disk().known));
        if (document == current)
            request.active = n;
        request.tabs.append(s);
    }
    const QList<int> needed = tabsNeedingText(request);
    for (int n : needed) {
        request.tabs[n].text = documents[n]->buffer()->snapshot(); // read on the store's thread
        request.tabs[n].hasText = true;
    }
    return request;
}

// Where the tab's caret and view stand, for the next start.
void SessionController::keepView(const TEditorTab *tab, TabEntry *entry)
{
    qsizetype line = 0;
    qsizetype column = 0;
    tab->caretLineColumn(&line, &column);
    entry->caretLine = int(line + 1);
    entry->caretColumn = int(column + 1);
    const QPoint scrolled = tab->scrollPosition();
    entry->scrollX = scrolled.x();
    entry->scrollY = scrolled.y();
}

// The caret and the view back where they were, once the tab's text is in.
void SessionController::restoreView(TEditorTab *tab, const TabEntry &entry)
{
    files::placeCaret(tab, entry.caretLine, entry.caretColumn);
    tab->setScrollPosition({entry.scrollX, entry.scrollY});
}

// The tabs of the request (by place) whose text a save must be given.
QList<int> SessionController::tabsNeedingText(const SaveRequest &request)
{
    return store().call([&request](SessionStore &store) {
        QList<int> needed;
        for (int n = 0; n < request.tabs.size(); ++n) {
            const TabSnapshot &tab = request.tabs[n];
            if (tab.entry.usesCache() && !tab.hasText && store.needsText(tab.id, tab.revision, n))
                needed.append(n);
        }
        return needed;
    });
}

bool SessionController::save(QString *error, bool keepWhatFits)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (m_withoutStore) {
        *error = QStringLiteral("Another Quillet window is keeping the session.");
        return false;
    }
    if (m_foreignStore) {
        *error = m_storeProblem;
        return false;
    }
    StoreThread &thread = store();
    const SaveRequest request = snapshot();
    auto saveRequest = [&thread, keepWhatFits, error](const SaveRequest &r) {
        return thread.call([&](SessionStore &s) { return s.save(r, keepWhatFits, error); });
    };
    if (saveRequest(request))
        return true;
    if (!tabsNeedingText(request).isEmpty())
        return saveRequest(snapshot()); // once more, with that text
    return false;
}

// Only taking the snapshot runs here; encoding and writing a large text would
// make typing stall, so they run on the store's thread.
void SessionController::idleSaveTick()
{
    if (m_tabs.isClosed() || m_restoring || m_withoutStore || m_foreignStore)
        return;
    if (store().busy()) {
        m_idleSaveTimer->start(500); // still busy with the last one: try again soon
        return;
    }
    store().saveInBackground(snapshot());
}

// The break a file holds most of; nullopt when it cannot be read. A session
// written before breaks were stored names none, and the file's own break
// must then win, or the next save would convert it. A tab with unsaved
// text knows it too, so that the next session keeps a break chosen for
// the file that is the one of new text.
static std::optional<files::LineBreak> lineBreakOfFile(const QString &path)
{
    QByteArray bytes;
    QString error;
    if (!files::fileExists(path) || !files::readWholeFile(path, &bytes, &error))
        return std::nullopt;
    return files::countFileBreaks(bytes).mostFrequent();
}

bool SessionController::restore()
{
    const RestoredSession saved =
        store().call([this](SessionStore &store) { return store.restore(m_window.fontName()); });
    if (!saved.found && saved.unmatched.isEmpty())
        return false;
    m_window.setFontName(saved.fontName);
    m_window.restoreWindowState(saved.window);

    // A timer tick during a box shown here would write a session of the
    // tabs restored so far; a crash then would lose the rest.
    m_restoring = true;
    bool restored = false;
    QList<TEditorTab *> unbound;
    for (int i = 0; i < saved.entries.size(); ++i) {
        const RestoredEntry &e = saved.entries[i];
        // Without a stored break a tab has the break of new text, or, bound
        // to a file that exists, that file's.
        const files::FormChoice stored{e.entry.encoding, files::lineBreakKeyed(e.entry.lineBreak)};
        if (e.entry.usesCache()) {
            if (e.cache == CacheText::None)
                continue;
            if (e.cache == CacheText::Foreign) {
                // Not provably this entry's text: keep it, bound to nothing.
                TEditorTab *tab = m_tabs.NewTab(QString());
                m_files.loadCacheIntoTab(tab, e.bytes);
                tab->setDirty(true);
                unbound.append(tab);
                restored = true;
                continue;
            }
            TEditorTab *tab = m_tabs.NewTab(e.entry.filePath);
            if (e.cache == CacheText::Unreadable)
                m_tabs.prompts()->error(m_tabs.hostWidget(), QStringLiteral("Error"),
                                 QStringLiteral("Could not open \"%1\":\r\n%2").arg(e.file, e.error));
            else
                m_files.loadCacheIntoTab(tab, e.bytes);
            // A name is a name, never a path (a hand-edited "../x" would
            // lead the Save As box elsewhere).
            const QString baseName = tabs::fileNamePart(e.entry.baseName);
            if (!baseName.isEmpty() && baseName != QStringLiteral(".") && baseName != QStringLiteral(".."))
                tab->setFilePath(tab->filePath(), baseName);
            // Compared with the file once the window shows.
            tab->setDisk(TDiskRecord::of(files::stampFromText(e.fileStamp)));
            tab->setDirty(e.entry.dirty);
            tab->setForm(files::withChoice(tab->form(), stored));
            bool isByte = false;
            const uint oddByte = e.entry.oddByte.toUInt(&isByte, 16);
            if (isByte && oddByte <= 0xFF && e.entry.oddByte.size() == 2) {
                files::FileForm form = tab->form();
                form.strayByte = char(oddByte);
                tab->setForm(form);
            }
            if (!e.entry.filePath.isEmpty())
                if (const auto onDisk = lineBreakOfFile(e.entry.filePath)) {
                    files::FileForm form = tab->form();
                    form.fileLineBreak = onDisk;
                    form.lineBreak = stored.lineBreak.value_or(*onDisk);
                    tab->setForm(form);
                }
            m_window.SetTabZoom(tab, e.entry.fontSize);
            restoreView(tab, e.entry);
            // An unreadable file is kept from being replaced by this empty tab
            // while the tab stays untouched.
            store().call([&](SessionStore &store) {
                store.adopt(tab->Serial, tab->revision(), i, e.entry);
            });
            restored = true;
        } else if (files::fileExists(e.entry.filePath)) {
            m_files.openFileAt({e.entry.filePath, e.entry.caretLine, e.entry.caretColumn},
                               {e.entry.scrollX, e.entry.scrollY});
            // Only the tab showing this file takes its settings: a file that
            // could not be loaded changes no other tab.
            for (TEditorTab *tab : m_tabs.EditorTabs())
                if (platform::samePath(tab->filePath(), e.entry.filePath)) {
                    m_window.SetTabZoom(tab, e.entry.fontSize);
                    m_files.restoreFormChoice(tab, stored);
                    break;
                }
            restored = true;
        }
    }
    for (const QByteArray &text : saved.unmatched) {
        TEditorTab *tab = m_tabs.NewTab(QString());
        m_files.loadCacheIntoTab(tab, text);
        tab->setDirty(true);
        unbound.append(tab);
        restored = true;
    }
    m_unboundRestored = int(unbound.size());
    m_missingRestored = saved.missing;
    // Their fresh names were picked before the later entries came back.
    for (TEditorTab *tab : unbound) {
        QStringList others;
        for (const TEditorTab *other : m_tabs.EditorTabs())
            if (other != tab)
                others.append(other->baseName());
        if (others.contains(tab->baseName()))
            tab->setFilePath(QString(), tabs::nextUntitledName(others));
    }
    m_restoring = false;
    if (restored && saved.found && saved.active >= 0)
        m_window.activatePageAt(saved.active);
    return restored;
}

void SessionController::tellWhatTheStartFound()
{
    if (std::exchange(m_toldAtStart, true))
        return;
    const QString caption = QStringLiteral("Quillet");
    if (m_unboundRestored > 0)
        m_tabs.prompts()->inform(m_tabs.hostWidget(), caption,
                          QStringLiteral("The saved tabs could not all be matched to their files; %1 came back as "
                                         "untitled tabs.")
                              .arg(m_unboundRestored));
    if (!m_missingRestored.isEmpty())
        m_tabs.prompts()->inform(m_tabs.hostWidget(), caption,
                          QStringLiteral("The saved text of these tabs is missing from the store, so they did not "
                                         "come back:\r\n%1")
                              .arg(m_missingRestored.join(QStringLiteral("\r\n"))));
    if (!m_storeProblem.isEmpty())
        m_tabs.prompts()->inform(m_tabs.hostWidget(), caption,
                          QStringLiteral("Your tabs cannot be kept for the next start:\r\n%1").arg(m_storeProblem));
    if (!m_rescuedTo.isEmpty())
        m_tabs.prompts()->inform(m_tabs.hostWidget(), caption,
                          QStringLiteral("When Quillet last ended, your tabs could not be kept for the next start. "
                                         "Their unsaved text was written to:\r\n%1")
                              .arg(m_rescuedTo.join(QStringLiteral("\r\n"))));
}

void SessionController::autoSaveTick()
{
    if (!m_tabs.isClosed() && !m_restoring && !m_withoutStore && !m_foreignStore)
        save();
}

} // namespace session
