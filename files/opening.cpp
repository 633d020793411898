// Opening documents: the Open dialog, dropped files, the command line and
// hand-offs from later starts all end in OpenFileInTab.
#include "files/filecontroller.h"
#include "tabs/tabhost.h"
#include "view/prompts.h"

#include "files/diskstate.h"
#include "files/fileread.h"
#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "tabs/piecetable.h"
#include "tabs/tabfill.h"
#include "tabs/tabviews.h"
#include "view/busycursor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace files {

namespace {

bool isPristine(const TEditorTab *tab)
{
    return tab && tab->filePath().isEmpty() && !tab->isDirty() && tab->buffer()->isEmpty();
}

} // namespace

void placeCaret(TEditorTab *tab, int line, int column)
{
    if (line < 1)
        return;
    const TextBuffer *text = tab->buffer();
    const qsizetype index = qMin<qsizetype>(line, text->lineCount()) - 1;
    const qsizetype start = text->lineStart(index);
    const qsizetype end = index + 1 < text->lineCount() ? text->lineStart(index + 1) - 1 : text->length();
    tab->moveCaret(start + qMin<qsizetype>(qMax(column, 1) - 1, end - start));
}

FileController::FileController(TabHost &host, QObject *parent) : QObject(parent), m_host(host) {}

void FileController::loadIntoTab(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done)
{
    if (m_host.isShown() && mayFillInPieces(tab, QFileInfo(path).size())) {
        QString error;
        if (!files::mayReadFile(path, &error)) // said at once, as for a small file
            done(LoadEnd::Failed, error);
        else
            fillInPieces(tab, path, asUndoStep, done);
        return;
    }
    // Taken before the read: a change while reading shows as a change later.
    files::FileStamp stamp = files::stampOf(path);
    QByteArray bytes;
    QString text;
    QByteArray kinds;
    QString error;
    files::FileForm form;
    const files::FileForm before = tab->form();
    try {
        BusyCursor busy;
        if (!files::readWholeFile(path, &bytes, &error)
            || !files::fitsDocument(bytes, QDir::toNativeSeparators(path), &error)) {
            done(LoadEnd::Failed, error);
            return;
        }
        stamp.sum = files::contentSum(bytes);
        tab->setDisk(TDiskRecord::of(stamp));
        text = files::decodeDocument(bytes, &form, &kinds);
    } catch (const std::bad_alloc &) {
        // The file and its text did not fit: say so, and keep every tab.
        done(LoadEnd::Failed, files::notEnoughMemory(path));
        return;
    }
    bytes = QByteArray();
    putTextIntoTab(tab, text, kinds, asUndoStep);
    tab->markSaved();
    tab->setForm(files::withChoicesMadeMeanwhile(form, before, tab->form()));
    done(LoadEnd::Loaded, QString());
}

void FileController::loadCacheIntoTab(TEditorTab *tab, QByteArray bytes)
{
    const QString text = files::decodeCache(bytes);
    bytes = QByteArray();
    putTextIntoTab(tab, text, QByteArray());
}

void FileController::putTextIntoTab(TEditorTab *tab, const QString &text, const QByteArray &kinds, bool asUndoStep)
{
    const LoadingScope loading(tab);
    std::vector<pieces::TextContent> parts;
    parts.push_back(pieces::TextContent::of(text, kinds));
    tab->takeText(std::move(parts), asUndoStep);
}

// Filling in pieces lets events run during the load: only a tab the session
// store keeps by its file name (never by its text) may be filled so, and
// only in a window the user sees (a window being built waits to be shown).
bool FileController::mayFillInPieces(const TEditorTab *tab, qsizetype size) const
{
    return size > 2 * files::kLoadChunk && m_host.storeKeepsByName(tab->filePath());
}

// The file is read and decoded on a thread of its own while its text goes
// into the tab a piece per turn of the event loop, so the window keeps
// answering and the bytes, the text and the document are never all held at
// once. The tab stays read-only (and loading) meanwhile; closing it, or the
// window, abandons the load.
void FileController::fillInPieces(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done)
{
    // What goes in is the file's text (a reload of changes the user gave up,
    // or of a file that came back): the store keeps the tab by its file's
    // name meanwhile, never the half of the text that is in.
    tab->setDirty(false);
    const QPointer<TEditorTab> alive(tab);
    auto *fill = new TabFill(
        tab, path, asUndoStep,
        [this, alive] { return alive && m_host.hasTab(alive) && m_host.isShown() && !m_host.isClosed(); }, this);
    connect(fill, &TabFill::progress, this, [this, alive](int percent) {
        if (alive && m_host.CurrentTab() == alive)
            m_host.showProgress(QStringLiteral("Loading %1%%2")
                                            .arg(percent)
                                            .arg(m_saveWhenFilled.contains(alive->Serial)
                                                     ? QStringLiteral(" - ") + stillLoading()
                                                     : QString()));
    });
    connect(fill, &TabFill::ended, this, done);
    fill->start();
}

void FileController::openFile(const QString &AFileName)
{
    openFile(AFileName, 0, 0);
}

void FileController::openFileAt(const FileAt &file, QPoint scroll)
{
    openFile(file.path, file.line, file.column, scroll);
}

void FileController::openFile(const QString &AFileName, int line, int column, QPoint scroll)
{
    // A large file loads while events run: the window may have been closed
    // meanwhile, and the next of several files has nowhere to go.
    if (m_host.isClosed())
        return;
    for (TEditorTab *open : m_host.EditorTabs())
        if (!open->filePath().isEmpty() && platform::samePath(open->filePath(), AFileName)) {
            m_host.activateTab(open);
            if (!open->isLoading()) {
                placeCaret(open, line, column);
                if (!scroll.isNull())
                    open->setScrollPosition(scroll);
            }
            scheduleDiskCheck(0); // opened again: looked at as when the window is activated
            if (!m_host.isRestoring())
                m_host.AddRecentFile(open->filePath());
            return;
        }

    TEditorTab *previous = m_host.CurrentTab();
    const bool reuse = isPristine(previous);
    TEditorTab *tab = previous;
    const QString oldBaseName = reuse ? previous->baseName() : QString();
    if (reuse)
        tab->setFilePath(AFileName); // named while a large file loads, as a new tab is
    else
        tab = m_host.NewTab(AFileName);

    OpeningFile opening{tab, AFileName, previous, reuse, oldBaseName, {}, {}, !m_host.isRestoring(), line, column, scroll};
    // A large file named while the window is being built (on the command
    // line, or by the session) waits until the window shows: the window then
    // comes up at once and the file fills in while it answers.
    if (!m_host.isShown() && mayFillInPieces(tab, QFileInfo(AFileName).size())) {
        opening.waiting = std::make_shared<LoadingScope>(tab);
        tab->setReadOnly(true);
        m_filesToFill.append(std::move(opening));
        return;
    }
    finishOpening(opening);
}

// One after the other, the tab in front first; each fills once the one
// before is whole.
// A clean tab takes its file's form when the file is read, which for a
// large file happens only once the window shows: the stored choice is
// applied again then.
void FileController::restoreFormChoice(TEditorTab *tab, const FormChoice &choice)
{
    tab->setForm(withChoice(tab->form(), choice));
    for (OpeningFile &opening : m_filesToFill)
        if (opening.tab == tab)
            opening.restoredForm = choice;
}

void FileController::fillFilesOpenedBeforeShowing()
{
    std::stable_partition(m_filesToFill.begin(), m_filesToFill.end(),
                          [this](const OpeningFile &o) { return o.tab && o.tab == m_host.CurrentTab(); });
    while (!m_filesToFill.isEmpty() && !m_host.isClosed()) {
        OpeningFile opening = m_filesToFill.takeFirst();
        if (opening.tab && m_host.hasTab(opening.tab)) { // not closed meanwhile
            // Its tab stops waiting when it is filled.
            finishOpening(std::move(opening), [this] { fillFilesOpenedBeforeShowing(); });
            return;
        }
    }
}

void FileController::finishOpening(OpeningFile opening, const std::function<void()> &then)
{
    const quint64 serial = opening.tab->Serial;
    TEditorTab *target = opening.tab;
    const QString path = opening.path;
    // One for every copy of the callback: the tab stops waiting when it is
    // let go here, not when the last copy goes.
    const auto state = std::make_shared<OpeningFile>(std::move(opening));
    loadIntoTab(target, path, false, [this, state, serial, then](LoadEnd end, QString error) {
        OpeningFile &opening = *state;
        const std::optional<bool> saveAsked = takeSaveWhenFilled(serial);
        if (end == LoadEnd::Abandoned) {
            if (opening.waiting)
                opening.waiting->keepMarked();
            if (then)
                then();
            return; // its tab or the window was closed meanwhile
        }
        opening.waiting.reset();
        TEditorTab *tab = opening.tab;
        const QString &AFileName = opening.path;
        tab->setReadOnly(false);
        if (end == LoadEnd::Loaded) {
            if (opening.restoredForm)
                tab->setForm(files::withChoice(tab->form(), *opening.restoredForm));
            tab->setDirty(false);
            noteWritable(tab);
            placeCaret(tab, opening.line, opening.column);
            if (!opening.scroll.isNull())
                tab->setScrollPosition(opening.scroll);
            scheduleDiskCheck(); // its file is watched from now on
            if (opening.recent)
                m_host.AddRecentFile(AFileName);
            if (saveAsked)
                saveTab(tab, *saveAsked);
        } else {
            closeUnreadTab(opening);
            if (files::nameNotValidUtf8(AFileName))
                error = files::kNameNotValidUtf8;
            m_host.prompts()->error(m_host.hostWidget(), QStringLiteral("Error"),
                             QStringLiteral("Could not open \"%1\":\r\n%2").arg(AFileName, error));
        }
        if (then)
            then();
    });
}

// No tab may stay bound to a file it could not read: a later Save would
// write its empty text over that file.
void FileController::closeUnreadTab(const OpeningFile &opening)
{
    if (opening.reuse) {
        opening.tab->setFilePath(QString(), opening.oldBaseName);
        return;
    }
    m_host.dropTab(opening.tab, opening.previous);
}

void FileController::openFileOrPrompt(const QString &AFileName)
{
    openFileAtOrPrompt({AFileName, 0, 0});
}

void FileController::openFileAtOrPrompt(const FileAt &file)
{
    const QString &AFileName = file.path;
    if (m_host.isClosed())
        return;
    // A folder is opened too, to be refused with that reason: a file could
    // never be created where it is. So is a name that is not valid UTF-8:
    // creating it would make a file of another name.
    if (files::fileExists(AFileName) || QFileInfo(AFileName).isDir() || files::nameNotValidUtf8(AFileName)) {
        openFile(AFileName, file.line, file.column);
        return;
    }
    const auto answer = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
        QStringLiteral("Cannot find \"%1\".\r\nDo you want to create a new file?").arg(AFileName),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        m_host.NewTab(AFileName);
}

void FileController::openChosenFiles()
{
    for (const QString &name : m_host.prompts()->openFileNames(m_host.hostWidget()))
        openFile(name);
}

void FileController::openFiles(const QStringList &FileNames)
{
    for (const QString &name : FileNames)
        openFile(name);
}

} // namespace files
