// The session store: every tab, unsaved text included, survives the end of
// the program in the per-user data folder. The window only says what its
// tabs hold; session/sessionstore does the writing and the checking.
#include "app/frmmain.h"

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

QString TfrmMain::SessionDir()
{
    return platform::appDataFolder();
}

session::StoreThread &TfrmMain::sessionStore()
{
    if (!FStore)
        FStore = std::make_unique<session::StoreThread>(SessionDir());
    return *FStore;
}

session::SaveRequest TfrmMain::sessionSnapshot()
{
    FSaveDebounce.saved();
    session::SaveRequest request;
    request.fontName = FGlobalFontName;
    request.window = keptWindowState();
    const QList<TEditorTab *> tabs = EditorTabs();
    const TEditorTab *current = CurrentTab();
    for (int n = 0; n < tabs.size(); ++n) {
        const TEditorTab *tab = tabs[n];
        session::TabSnapshot s;
        s.id = tab->Serial;
        s.revision = tab->revision();
        s.entry = session::storableEntry({tab->filePath(), tab->baseName(), tab->isDirty(), tab->fontSize(),
                                          tab->encoding(), tab->form().storedLineBreak()});
        if (s.entry.usesCache() && !s.entry.filePath.isEmpty() && tab->Disk.known.known)
            request.fileStamps.insert(n, files::stampToText(tab->Disk.known));
        if (tab == current)
            request.active = n;
        request.tabs.append(s);
    }
    const QList<int> needed = tabsNeedingText(request);
    for (int n : needed) {
        request.tabs[n].text = tabs[n]->buffer()->text();
        request.tabs[n].hasText = true;
    }
    return request;
}

// The tabs of the request (by place) whose text a save must be given.
QList<int> TfrmMain::tabsNeedingText(const session::SaveRequest &request)
{
    return sessionStore().call([&request](session::SessionStore &store) {
        QList<int> needed;
        for (int n = 0; n < request.tabs.size(); ++n) {
            const session::TabSnapshot &tab = request.tabs[n];
            if (tab.entry.usesCache() && !tab.hasText && store.needsText(tab.id, tab.revision, n))
                needed.append(n);
        }
        return needed;
    });
}

bool TfrmMain::SaveSession(QString *error, bool keepWhatFits)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (FWithoutStore) {
        *error = QStringLiteral("Another Quillet window is keeping the session.");
        return false;
    }
    session::StoreThread &store = sessionStore();
    const session::SaveRequest request = sessionSnapshot();
    auto save = [&store, keepWhatFits, error](const session::SaveRequest &r) {
        return store.call([&](session::SessionStore &s) { return s.save(r, keepWhatFits, error); });
    };
    if (save(request))
        return true;
    if (!tabsNeedingText(request).isEmpty())
        return save(sessionSnapshot()); // once more, with that text
    return false;
}

// Only taking the snapshot runs here; encoding and writing a large text would
// make typing stall, so they run on the store's thread.
void TfrmMain::IdleSaveTick()
{
    if (FSessionClosed || FRestoring || FWithoutStore)
        return;
    if (sessionStore().busy()) {
        FIdleSaveTimer->start(500); // still busy with the last one: try again soon
        return;
    }
    sessionStore().saveInBackground(sessionSnapshot());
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

void TfrmMain::applyFormChoice(TEditorTab *tab, const FormChoice &choice)
{
    files::FileForm form = tab->form();
    form.setEncodingName(choice.encoding);
    if (choice.lineBreak)
        form.lineBreak = *choice.lineBreak;
    tab->setForm(form);
}

// A clean tab takes its file's form when the file is read, which for a
// large file happens only once the window shows: the stored choice is
// applied again then.
void TfrmMain::restoreFormChoice(TEditorTab *tab, const FormChoice &choice)
{
    applyFormChoice(tab, choice);
    for (OpeningFile &opening : FFilesToFill)
        if (opening.tab == tab)
            opening.restoredForm = choice;
}

bool TfrmMain::RestoreSession()
{
    const session::RestoredSession saved =
        sessionStore().call([this](session::SessionStore &store) { return store.restore(FGlobalFontName); });
    if (!saved.found && saved.unmatched.isEmpty())
        return false;
    FGlobalFontName = saved.fontName;
    restoreWindowState(saved.window);

    // A timer tick during a box shown here would write a session of the
    // tabs restored so far; a crash then would lose the rest.
    FRestoring = true;
    bool restored = false;
    QList<TEditorTab *> unbound;
    for (int i = 0; i < saved.entries.size(); ++i) {
        const session::RestoredEntry &e = saved.entries[i];
        // Without a stored break a tab has the break of new text, or, bound
        // to a file that exists, that file's.
        FormChoice stored{e.entry.encoding, files::lineBreakKeyed(e.entry.lineBreak)};
        if (e.entry.usesCache()) {
            if (e.cache == session::CacheText::None)
                continue;
            if (e.cache == session::CacheText::Foreign) {
                // Not provably this entry's text: keep it, bound to nothing.
                TEditorTab *tab = NewTab(QString());
                loadCacheIntoTab(tab, e.bytes);
                tab->setDirty(true);
                unbound.append(tab);
                restored = true;
                continue;
            }
            TEditorTab *tab = NewTab(e.entry.filePath);
            if (e.cache == session::CacheText::Unreadable)
                prompts()->error(this, QStringLiteral("Error"),
                                 QStringLiteral("Could not open \"%1\":\r\n%2").arg(e.file, e.error));
            else
                loadCacheIntoTab(tab, e.bytes);
            if (!e.entry.baseName.isEmpty())
                tab->setFilePath(tab->filePath(), e.entry.baseName);
            // Compared with the file once the window shows.
            tab->Disk = TDiskRecord::of(files::stampFromText(e.fileStamp));
            tab->setDirty(e.entry.dirty);
            applyFormChoice(tab, stored);
            if (!e.entry.filePath.isEmpty())
                if (const auto onDisk = lineBreakOfFile(e.entry.filePath)) {
                    files::FileForm form = tab->form();
                    form.fileLineBreak = onDisk;
                    form.lineBreak = stored.lineBreak.value_or(*onDisk);
                    tab->setForm(form);
                }
            SetTabZoom(tab, e.entry.fontSize);
            // An unreadable file is kept from being replaced by this empty tab
            // while the tab stays untouched.
            sessionStore().call([&](session::SessionStore &store) {
                store.adopt(tab->Serial, tab->revision(), i, e.entry);
            });
            restored = true;
        } else if (files::fileExists(e.entry.filePath)) {
            OpenFileInTab(e.entry.filePath);
            // Only the tab showing this file takes its settings: a file that
            // could not be loaded changes no other tab.
            for (TEditorTab *tab : EditorTabs())
                if (platform::samePath(tab->filePath(), e.entry.filePath)) {
                    SetTabZoom(tab, e.entry.fontSize);
                    restoreFormChoice(tab, stored);
                    break;
                }
            restored = true;
        }
    }
    for (const QByteArray &text : saved.unmatched) {
        TEditorTab *tab = NewTab(QString());
        loadCacheIntoTab(tab, text);
        tab->setDirty(true);
        unbound.append(tab);
        restored = true;
    }
    FUnboundRestored = int(unbound.size());
    // Their fresh names were picked before the later entries came back.
    for (TEditorTab *tab : unbound) {
        QStringList others;
        for (const TEditorTab *other : EditorTabs())
            if (other != tab)
                others.append(other->baseName());
        if (others.contains(tab->baseName()))
            tab->setFilePath(QString(), tabs::nextUntitledName(others));
    }
    FRestoring = false;
    if (restored && saved.found && saved.active >= 0 && saved.active < PageControl1->count()
        && qobject_cast<TEditorTab *>(PageControl1->widget(saved.active)))
        PageControl1->setActivePage(PageControl1->widget(saved.active));
    return restored;
}

void TfrmMain::TellWhatTheStartFound()
{
    if (std::exchange(FToldAtStart, true))
        return;
    const QString caption = QStringLiteral("Quillet");
    if (FUnboundRestored > 0)
        prompts()->inform(this, caption,
                          QStringLiteral("The saved tabs could not all be matched to their files; %1 came back as "
                                         "untitled tabs.")
                              .arg(FUnboundRestored));
    if (!FStoreProblem.isEmpty())
        prompts()->inform(this, caption,
                          QStringLiteral("Your tabs cannot be kept for the next start: %1").arg(FStoreProblem));
    if (!FRescuedTo.isEmpty())
        prompts()->inform(this, caption,
                          QStringLiteral("When Quillet last ended, your tabs could not be kept for the next start. "
                                         "Their unsaved text was written to:\r\n%1")
                              .arg(FRescuedTo.join(QStringLiteral("\r\n"))));
}

void TfrmMain::AutoSaveTick()
{
    if (!FSessionClosed && !FRestoring && !FWithoutStore)
        SaveSession();
}
