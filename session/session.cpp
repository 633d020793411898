// The session store: every tab, unsaved text included, survives the end of
// the program in the per-user data folder.
#include "app/frmmain.h"

#include "files/filewrite.h"
#include "files/textcodec.h"
#include "platform/datafolder.h"
#include "session/sessionmodel.h"

#include <QFileInfo>
#include <QTextDocument>

QString TfrmMain::SessionDir()
{
    return platform::appDataFolder();
}

bool TfrmMain::SaveSession(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QString dir = SessionDir();
    platform::makeOwnerOnlyFolder(dir);
    const QString iniPath = dir + QStringLiteral("session.ini");

    QByteArray old;
    QString readError;
    const bool hadOld = QFileInfo::exists(iniPath) && files::readWholeFile(iniPath, &old, &readError);
    platform::IniFile ini = hadOld ? platform::IniFile::parse(old) : platform::IniFile();

    // Cache files first, session.ini last: until session.ini is replaced as
    // a whole, the previous session stays complete.
    session::SessionState state;
    state.fontName = FGlobalFontName;
    const QList<TEditorTab *> tabs = EditorTabs();
    const TEditorTab *current = CurrentTab();
    for (int n = 0; n < tabs.size(); ++n) {
        TEditorTab *tab = tabs[n];
        const session::TabEntry e =
            session::storableEntry({tab->FilePath, tab->BaseName, tab->Dirty, tab->FontSize, tab->Encoding});
        state.tabs.append(e);
        if (tab == current)
            state.active = n;
        if (!e.usesCache())
            continue;
        const QString cachePath = dir + session::cacheFileName(n);
        const CacheStamp stamp = m_cacheStamps.value(n);
        if (stamp.serial == tab->Serial && stamp.revision == tab->Revision && QFileInfo::exists(cachePath))
            continue;
        const QByteArray text = files::encodeEditText(tab->Memo->document()->toRawText(), files::kUtf8);
        if (!files::writeFileAtomically(cachePath, text, error))
            return false;
        m_cacheStamps.insert(n, {tab->Serial, tab->Revision});
    }
    session::writeSession(ini, state);
    const QByteArray bytes = ini.toBytes();
    if (hadOld && bytes == old)
        return true;
    if (hadOld) {
        QString backupError; // a missing backup must not cost the session itself
        files::writeFileAtomically(dir + QStringLiteral("session.ini.bak"), old, &backupError);
    }
    return files::writeFileAtomically(iniPath, bytes, error);
}

bool TfrmMain::RestoreSession()
{
    const QString dir = SessionDir();
    QByteArray bytes;
    QString error;
    if (!files::readWholeFile(dir + QStringLiteral("session.ini"), &bytes, &error)
        && !files::readWholeFile(dir + QStringLiteral("session.ini.bak"), &bytes, &error))
        return false;
    const session::SessionState state = session::readSession(platform::IniFile::parse(bytes), FGlobalFontName);
    FGlobalFontName = state.fontName;

    // A timer tick during a box shown here would write a session of the
    // tabs restored so far; a crash then would lose the rest.
    m_restoring = true;
    bool restored = false;
    for (int i = 0; i < state.tabs.size(); ++i) {
        const session::TabEntry &e = state.tabs[i];
        if (e.usesCache()) {
            const QString cachePath = dir + session::cacheFileName(i);
            if (!QFileInfo::exists(cachePath))
                continue;
            TEditorTab *tab = NewTab(e.filePath);
            if (!loadIntoTab(tab, cachePath, &error, files::decodeCache)) {
                // Keep the unreadable file from being replaced by this empty
                // tab while the tab stays untouched (and keeps its place).
                if (EditorTabs().indexOf(tab) == i)
                    m_cacheStamps.insert(i, {tab->Serial, tab->Revision});
                prompts()->error(this, QStringLiteral("Error"),
                                 QStringLiteral("Could not open \"%1\":\r\n%2").arg(cachePath, error));
            }
            if (!e.baseName.isEmpty())
                tab->BaseName = e.baseName;
            tab->Dirty = e.dirty;
            tab->Encoding = e.encoding;
            SetTabZoom(tab, e.fontSize);
            UpdateTabCaption(tab);
            restored = true;
        } else if (files::fileExists(e.filePath)) {
            OpenFileInTab(e.filePath);
            if (TEditorTab *tab = CurrentTab()) {
                SetTabZoom(tab, e.fontSize);
                tab->Encoding = e.encoding;
            }
            restored = true;
        }
    }
    m_restoring = false;
    if (restored && state.active >= 0 && state.active < PageControl1->count()
        && qobject_cast<TEditorTab *>(PageControl1->widget(state.active)))
        PageControl1->setActivePage(PageControl1->widget(state.active));
    UpdateWindowTitle();
    UpdateStatusBar();
    return restored;
}

void TfrmMain::AutoSaveTick()
{
    if (!m_sessionClosed && !m_restoring)
        SaveSession();
}
