// Files that other programs change, replace or remove while they are open.
// Each file tab keeps a stamp of its file as it read or wrote it; a watcher
// on the files and their folders, every activation of the window, every
// change of the tab in front and every save compare the files with it.
// A watcher that cannot watch (no descriptors or watches left) leaves the
// activations and saves to notice changes.
#include "files/filecontroller.h"
#include "tabs/tabhost.h"
#include "view/prompts.h"

#include "files/diskstate.h"
#include "files/fileread.h"
#include "platform/writable.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <utility>

namespace files {

namespace {

// The checksum of the file as it is now, read at most once.
class SumNow
{
public:
    explicit SumNow(const QString &path) : m_path(path) {}
    QByteArray operator()()
    {
        if (!m_read) {
            m_read = true;
            QByteArray bytes;
            QString error;
            if (files::readWholeFile(m_path, &bytes, &error))
                m_sum = files::contentSum(bytes);
        }
        return m_sum;
    }

private:
    QString m_path;
    bool m_read = false;
    QByteArray m_sum;
};

} // namespace

void FileController::scheduleDiskCheck(int delayMs)
{
    if (!m_diskCheckTimer) {
        m_diskCheckTimer = new QTimer(this);
        m_diskCheckTimer->setSingleShot(true);
        connect(m_diskCheckTimer, &QTimer::timeout, this, [this] {
            m_diskDebounce.saved();
            checkFilesOnDisk();
        });
    }
    if (delayMs >= 0 && m_diskCheckTimer->isActive() && m_diskCheckTimer->remainingTime() <= delayMs)
        return;
    m_diskCheckTimer->start(delayMs >= 0 ? delayMs : m_diskDebounce.edited(m_host.clock()));
}

void FileController::checkFilesOnDisk()
{
    if (m_host.isClosed() || m_host.isRestoring())
        return;
    // Never a second question while one is up; a box of any kind is left
    // alone and the check comes once it is closed.
    if (m_checkingDisk) {
        m_diskCheckAgain = true;
        return;
    }
    if (QApplication::activeModalWidget()) {
        scheduleDiskCheck(500);
        return;
    }
    {
        const QScopedValueRollback busy(m_checkingDisk, true);
        // Armed first: what happens while a question is up is seen too.
        rearmDiskWatch();
        QList<QPointer<TEditorTab>> tabs;
        for (TEditorTab *tab : m_host.EditorTabs())
            tabs.append(tab);
        // A reload of a large file lets events run: tabs may close meanwhile.
        for (const QPointer<TEditorTab> &tab : tabs)
            if (tab && !m_host.isClosed() && m_host.hasTab(tab))
                checkTabFile(tab);
    }
    if (std::exchange(m_diskCheckAgain, false))
        scheduleDiskCheck();
}

void FileController::noteWritable(TEditorTab *tab)
{
    const QString why = platform::whyReadOnly(tab->filePath());
    TDiskRecord disk = tab->disk();
    if (why == disk.readOnly)
        return;
    disk.readOnly = why;
    tab->setDisk(disk);
    m_host.TabStateChanged(tab);
}

void FileController::checkTabFile(TEditorTab *tab)
{
    const QString path = tab->filePath();
    if (path.isEmpty() || tab->isLoading())
        return;
    noteWritable(tab); // its permissions may have changed, or its file system
    TDiskRecord disk = tab->disk();
    files::FileStamp now = files::stampOf(path);
    if (!disk.known.known) { // nothing recorded (a store of an earlier version): from now on
        disk.known = now;
        tab->setDisk(disk);
        return;
    }
    SumNow sumNow(path);
    const files::DiskChange change = files::compareStamps(disk.known, now, std::ref(sumNow));
    if (change == files::DiskChange::Gone) {
        if (!disk.missing)
            markFileGone(tab);
        return;
    }
    bool clean = !tab->isDirty();
    const bool back = disk.missing;
    if (back) {
        // Back: the tab is as clean as it was when the file went, if no one
        // typed into it since.
        disk.missing = false;
        clean = disk.cleanWhenGone && tab->revision() == disk.revisionWhenGone;
    }
    if (change == files::DiskChange::Touched) {
        now.sum = disk.known.sum;
        disk.known = now;
    }
    tab->setDisk(disk);
    if (back && change != files::DiskChange::Changed && clean)
        tab->setDirty(false);
    if (change != files::DiskChange::Changed)
        return;
    if (clean) {
        reloadTab(tab);
        return;
    }
    // A dirty tab is asked about once per change, when it is in front.
    if (disk.asked.known && disk.asked.sameState(now))
        return;
    const bool inFront = tab == m_host.CurrentTab() && m_host.isActiveHost();
    // While the file keeps changing, the status bar says so; the question
    // comes once it stays as it is (or at a save, which asks itself).
    const bool wasWaiting = disk.burst.waitMs(m_host.clock()) > 0;
    const bool settled = disk.burst.settled(now, m_host.clock());
    tab->setDisk(disk);
    if (!settled) {
        if (inFront && !wasWaiting)
            showStatusMessage(QStringLiteral("%1 is being changed by another program").arg(tab->baseName()));
        scheduleDiskCheck(int(disk.burst.waitMs(m_host.clock())) + 50);
        return;
    }
    if (!inFront)
        return;
    // Holding just this text (our own save, not yet in the store when the
    // program was killed): no change to ask about, nothing unsaved.
    if (const QByteArray sum = sumNow(); !sum.isEmpty()) {
        const QByteArray bytes = encodeText(tab->buffer(), tab->form());
        if (bytes.size() == now.size && files::contentSum(bytes) == sum) {
            now.sum = sum;
            tab->setDisk(TDiskRecord::of(now));
            tab->markSaved();
            tab->setDirty(false);
            return;
        }
    }
    disk.asked = now;
    tab->setDisk(disk);
    now.sum = sumNow(); // of this state, before the file can change again
    const QPointer<TEditorTab> alive(tab);
    const auto answer = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
        QStringLiteral("%1 was changed by another program. Reload it and lose your changes in Quillet?")
            .arg(tab->baseName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (!alive || tab->filePath() != path)
        return;
    if (answer == QMessageBox::Yes) {
        reloadTab(tab);
        return;
    }
    // Kept: this state of the file is no longer a change, a save goes over it.
    TDiskRecord kept = TDiskRecord::of(now);
    kept.asked = now;
    tab->setDisk(kept);
    tab->forgetSavedText();
    noteWritable(tab);
}

void FileController::markFileGone(TEditorTab *tab)
{
    TDiskRecord disk = tab->disk();
    disk.missing = true;
    disk.cleanWhenGone = !tab->isDirty();
    disk.revisionWhenGone = tab->revision();
    tab->setDisk(disk);
    tab->forgetSavedText(); // its text now lives only here
    showStatusMessage(QStringLiteral("%1 no longer exists on disk").arg(tab->baseName()));
}

void FileController::reloadFromDisk(TEditorTab *tab)
{
    if (!tab || tab->filePath().isEmpty() || tab->isLoading())
        return;
    if (tab->isDirty()) {
        const QPointer<TEditorTab> alive(tab);
        const QString path = tab->filePath();
        const auto answer = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
            QStringLiteral("Reload %1 from disk and lose your changes in Quillet?").arg(tab->baseName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes || !alive || tab->filePath() != path)
            return;
    }
    reloadTab(tab, QStringLiteral("Reloaded %1").arg(tab->baseName()));
}

void FileController::reloadTab(TEditorTab *tab, const QString &notice)
{
    qsizetype line = 0;
    qsizetype column = 0;
    tab->caretLineColumn(&line, &column);
    const QPoint scrolled = tab->scrollPosition();
    const QString path = tab->filePath();
    const QPointer<TEditorTab> alive(tab);
    const quint64 serial = tab->Serial;
    loadIntoTab(tab, path, true, [=, this](LoadEnd end, const QString &error) {
        const std::optional<bool> saveAsked = takeSaveWhenFilled(serial);
        if (end == LoadEnd::Abandoned || !alive)
            return; // the tab or the window was closed meanwhile
        TEditorTab *tab = alive;
        tab->setReadOnly(false);
        if (end == LoadEnd::Failed) {
            // The text stays, and no longer is the file's.
            tab->setDisk(TDiskRecord::of(files::stampOf(path)));
            tab->forgetSavedText();
            noteWritable(tab);
            showStatusMessage(QStringLiteral("Could not reload %1: %2").arg(tab->baseName(), error));
            return;
        }
        tab->moveCaret(files::offsetOfLineColumn(tab->buffer()->text(), line, column));
        tab->setScrollPosition(scrolled);
        tab->setDirty(false);
        noteWritable(tab);
        m_host.TabStateChanged(tab);
        showStatusMessage(notice.isEmpty() ? QStringLiteral("Reloaded: %1 changed on disk").arg(tab->baseName())
                                           : notice);
        if (saveAsked)
            saveTab(tab, *saveAsked);
    });
}

bool FileController::mayOverwrite(TEditorTab *tab)
{
    const QString path = tab->filePath();
    // A Yes covers only the state of the file it was asked about: a change
    // made while the question was open is asked about again, once; a file
    // that changes under every question (a log being written) is then
    // written over, as asked twice.
    files::FileStamp against = tab->disk().known;
    int yeses = 0;
    for (bool first = true;; first = false) {
        files::FileStamp now = files::stampOf(path);
        SumNow sumNow(path);
        const files::DiskChange change = files::compareStamps(against, now, std::ref(sumNow));
        TDiskRecord disk = tab->disk();
        if (first && change == files::DiskChange::Touched) {
            now.sum = disk.known.sum;
            disk.known = now;
            tab->setDisk(disk);
        }
        // Gone: the save puts it back.
        if (change != files::DiskChange::Changed)
            return true;
        now.sum = sumNow(); // of this state, to tell a later change from it
        disk.asked = now;
        tab->setDisk(disk);
        bool yes = false;
        {
            const QScopedValueRollback busy(m_checkingDisk, true);
            const QPointer<TEditorTab> alive(tab);
            yes = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
                                 QStringLiteral("%1 was changed by another program since it was opened. Overwrite "
                                                "it with the text in Quillet?")
                                     .arg(tab->baseName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                      == QMessageBox::Yes
                  && alive;
        }
        if (std::exchange(m_diskCheckAgain, false))
            scheduleDiskCheck();
        if (!yes)
            return false;
        if (++yeses == 2)
            return true;
        against = now;
    }
}

void FileController::rearmDiskWatch()
{
    if (!m_diskWatcher) {
        m_diskWatcher = new QFileSystemWatcher(this);
        connect(m_diskWatcher, &QFileSystemWatcher::fileChanged, this, [this] { scheduleDiskCheck(); });
        connect(m_diskWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { scheduleDiskCheck(); });
    }
    QSet<QString> wanted;
    QSet<QString> folders;
    for (const TEditorTab *tab : m_host.EditorTabs())
        if (!tab->filePath().isEmpty()) {
            wanted.insert(tab->filePath());
            folders.insert(QFileInfo(tab->filePath()).absolutePath());
        }
    for (const QString &file : m_diskWatcher->files())
        if (!wanted.contains(file)) {
            m_diskWatcher->removePath(file);
            m_watchedInodes.remove(file);
        }
    for (const QString &folder : m_diskWatcher->directories())
        if (!folders.contains(folder))
            m_diskWatcher->removePath(folder);
    // A file replaced by rename (as editors and our own save do) is a new
    // file at the old name: the watch goes over to it.
    const QStringList watchedList = m_diskWatcher->files();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    for (const QString &file : std::as_const(wanted)) {
        const files::FileStamp now = files::stampOf(file);
        const bool armed = watched.contains(file);
        if (armed && now.exists && m_watchedInodes.value(file) == now.inode)
            continue;
        if (armed)
            m_diskWatcher->removePath(file);
        m_watchedInodes.remove(file);
        // Out of watches, the checks on activation and before saving remain.
        if (now.exists && now.regular && m_diskWatcher->addPath(file))
            m_watchedInodes.insert(file, now.inode);
    }
    const QStringList folderList = m_diskWatcher->directories();
    const QSet<QString> watchedFolders(folderList.cbegin(), folderList.cend());
    for (const QString &folder : std::as_const(folders))
        if (!watchedFolders.contains(folder) && QFileInfo(folder).isDir())
            m_diskWatcher->addPath(folder);
}

void FileController::showStatusMessage(const QString &text)
{
    m_host.showNotice(text, 5000);
}

} // namespace files
