// Opening documents: the Open dialog, dropped files, the command line and
// hand-offs from later starts all end in OpenFileInTab.
#include "app/frmmain.h"

#include "view/busycursor.h"

#include "files/diskstate.h"
#include "files/documentloader.h"
#include "files/filewrite.h"
#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "session/sessionmodel.h"
#include "tabs/tabviews.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The decoded text is gone once it is in the edit; glibc keeps such memory
// for later use unless asked to give it back.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The form a file was read in, except where the encoding or the break was
// chosen in the menus while it was read and filled in: the choice wins.
files::FileForm withChoicesMadeMeanwhile(files::FileForm read, const files::FileForm &before,
                                         const files::FileForm &now)
{
    if (now.encodingName() != before.encodingName()) {
        read.encoding = now.encoding;
        read.unknownEncoding = now.unknownEncoding;
    }
    if (now.lineBreak != before.lineBreak)
        read.lineBreak = now.lineBreak;
    return read;
}

QString notEnoughMemory(const QString &path)
{
    return QStringLiteral("Cannot open file \"%1\". There is not enough memory to open it.")
        .arg(QDir::toNativeSeparators(path));
}

bool isPristine(const TEditorTab *tab)
{
    return tab && tab->filePath().isEmpty() && !tab->isDirty() && memoIsEmpty(tab->Memo);
}

} // namespace

void TfrmMain::loadIntoTab(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done)
{
    if (isVisible() && mayFillInPieces(tab, QFileInfo(path).size())) {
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
        tab->Disk = TDiskRecord::of(stamp);
        text = files::decodeDocument(bytes, &form);
    } catch (const std::bad_alloc &) {
        // The file and its text did not fit: say so, and keep every tab.
        done(LoadEnd::Failed, notEnoughMemory(path));
        return;
    }
    bytes = QByteArray();
    putTextIntoTab(tab, text, asUndoStep);
    tab->setForm(withChoicesMadeMeanwhile(form, before, tab->form()));
    done(LoadEnd::Loaded, QString());
}

void TfrmMain::loadCacheIntoTab(TEditorTab *tab, QByteArray bytes)
{
    const QString text = files::decodeCache(bytes);
    bytes = QByteArray();
    putTextIntoTab(tab, text);
}

void TfrmMain::putTextIntoTab(TEditorTab *tab, const QString &text, bool asUndoStep)
{
    const LoadingScope loading(tab);
    if (asUndoStep)
        replaceMemoText(tab->Memo, text);
    else
        setMemoText(tab->Memo, text);
}

// Filling in pieces lets events run during the load: only a tab the session
// store keeps by its file name (never by its text) may be filled so, and
// only in a window the user sees (a window being built waits to be shown).
bool TfrmMain::mayFillInPieces(const TEditorTab *tab, qsizetype size) const
{
    const session::TabEntry entry =
        session::storableEntry({tab->filePath(), tab->baseName(), false, tab->fontSize(), tab->encoding(), {}});
    return size > 2 * files::kLoadChunk && !entry.usesCache();
}

// The file is read and decoded on a thread of its own while its text goes
// into the tab a piece per turn of the event loop, so the window keeps
// answering and the bytes, the text and the document are never all held at
// once. The tab stays read-only (and loading) meanwhile; closing it, or the
// window, abandons the load.
void TfrmMain::fillInPieces(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done)
{
    struct Fill
    {
        QPointer<TEditorTab> tab;
        QPointer<files::DocumentLoader> loader;
        files::FileForm before;
        std::optional<LoadingScope> loading;
        QElapsedTimer clock;
        bool filled = false; // a piece is in
        bool ended = false;
    };
    auto *loader = new files::DocumentLoader(path, this);
    const auto fill = std::make_shared<Fill>();
    fill->tab = tab;
    fill->loader = loader;
    fill->before = tab->form();
    fill->loading.emplace(tab);
    fill->clock.start();
    tab->Memo->setReadOnly(true);
    if (!asUndoStep) // the old text stays until the first piece takes its place
        setMemoText(tab->Memo, QString()); // caret at the start, no undo steps, unmodified

    auto end = [fill, done](LoadEnd how, const QString &error) {
        if (std::exchange(fill->ended, true))
            return;
        if (fill->loader)
            fill->loader->deleteLater();
        if (how == LoadEnd::Abandoned)
            fill->loading->keepMarked(); // the tab may be gone; a live one stays read-only
        fill->loading.reset();
        done(how, error);
    };
    // The tab emptied again and editable, its half text gone.
    auto giveUp = [fill, end](const QString &error) {
        if (TEditorTab *t = fill->tab; t && fill->filled) {
            setMemoText(t->Memo, QString());
            t->Memo->document()->setUndoRedoEnabled(true);
        }
        end(LoadEnd::Failed, error);
    };
    auto goOn = [this, fill] {
        return fill->tab && PageControl1->indexOf(fill->tab) >= 0 && isVisible() && !FSessionClosed;
    };
    connect(loader, &files::DocumentLoader::pieceRead, this,
            [this, fill, end, giveUp, goOn, asUndoStep, path](const QString &text, bool restart, qint64 done,
                                                              qint64 total) {
                if (!goOn()) {
                    end(LoadEnd::Abandoned, QString());
                    return;
                }
                TEditorTab *tab = fill->tab;
                QTextDocument *document = tab->Memo->document();
                try {
                    if (!fill->filled) {
                        tab->Disk = TDiskRecord::of(fill->loader->stamp());
                        if (asUndoStep) {
                            replaceMemoText(tab->Memo, text);
                        } else {
                            setMemoText(tab->Memo, text); // the caret stays before it
                            document->setUndoRedoEnabled(false);
                        }
                    } else {
                        // A piece may go on with the line the one before
                        // ended in; in the one step that replaced the text
                        // when it is to be undone.
                        QTextCursor cursor(document);
                        if (restart)
                            cursor.select(QTextCursor::Document);
                        else
                            cursor.movePosition(QTextCursor::End);
                        if (asUndoStep)
                            cursor.joinPreviousEditBlock();
                        insertMemoText(cursor, text);
                        if (asUndoStep)
                            cursor.endEditBlock();
                    }
                } catch (const std::bad_alloc &) {
                    giveUp(notEnoughMemory(path));
                    return;
                }
                fill->filled = true;
                if (fill->clock.elapsed() >= 500 && CurrentTab() == tab)
                    StatusBar1->setPanelText(0, QStringLiteral("Loading %1%%2")
                                                    .arg(total ? done * 100 / total : 100)
                                                    .arg(FSaveWhenFilled.contains(tab->Serial)
                                                             ? QStringLiteral(" - ") + stillLoading()
                                                             : QString()));
            });
    connect(loader, &files::DocumentLoader::finished, this, [this, fill, end, goOn](const files::FileForm &form) {
        if (!goOn()) {
            end(LoadEnd::Abandoned, QString());
            return;
        }
        TEditorTab *tab = fill->tab;
        tab->Disk = TDiskRecord::of(fill->loader->stamp());
        QTextDocument *document = tab->Memo->document();
        document->setUndoRedoEnabled(true);
        document->setModified(false);
        tab->Memo->setReadOnly(false);
        releaseFreedMemory();
        tab->setForm(withChoicesMadeMeanwhile(form, fill->before, tab->form()));
        end(LoadEnd::Loaded, QString());
    });
    connect(loader, &files::DocumentLoader::failed, this, [fill, giveUp, end, goOn](const QString &error) {
        if (!goOn())
            end(LoadEnd::Abandoned, QString());
        else
            giveUp(error);
    });
    loader->start();
}

void TfrmMain::OpenFileInTab(const QString &AFileName)
{
    // A large file loads while events run: the window may have been closed
    // meanwhile, and the next of several files has nowhere to go.
    if (FSessionClosed)
        return;
    for (TEditorTab *open : EditorTabs())
        if (!open->filePath().isEmpty() && platform::samePath(open->filePath(), AFileName)) {
            PageControl1->setActivePage(open);
            ScheduleDiskCheck(0); // opened again: looked at as when the window is activated
            if (!FRestoring)
                AddRecentFile(open->filePath());
            return;
        }

    TEditorTab *previous = CurrentTab();
    const bool reuse = isPristine(previous);
    TEditorTab *tab = previous;
    const QString oldBaseName = reuse ? previous->baseName() : QString();
    if (reuse)
        tab->setFilePath(AFileName); // named while a large file loads, as a new tab is
    else
        tab = NewTab(AFileName);

    OpeningFile opening{tab, AFileName, previous, reuse, oldBaseName, {}, {}, !FRestoring};
    // A large file named while the window is being built (on the command
    // line, or by the session) waits until the window shows: the window then
    // comes up at once and the file fills in while it answers.
    if (!isVisible() && mayFillInPieces(tab, QFileInfo(AFileName).size())) {
        opening.waiting = std::make_shared<LoadingScope>(tab);
        tab->Memo->setReadOnly(true);
        FFilesToFill.append(std::move(opening));
        return;
    }
    finishOpening(opening);
}

// One after the other, the tab in front first; each fills once the one
// before is whole.
void TfrmMain::fillFilesOpenedBeforeShowing()
{
    std::stable_partition(FFilesToFill.begin(), FFilesToFill.end(),
                          [this](const OpeningFile &o) { return o.tab && o.tab == CurrentTab(); });
    while (!FFilesToFill.isEmpty() && !FSessionClosed) {
        OpeningFile opening = FFilesToFill.takeFirst();
        if (opening.tab && PageControl1->indexOf(opening.tab) >= 0) { // not closed meanwhile
            // Its tab stops waiting when it is filled.
            finishOpening(std::move(opening), [this] { fillFilesOpenedBeforeShowing(); });
            return;
        }
    }
}

void TfrmMain::finishOpening(OpeningFile opening, const std::function<void()> &then)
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
        tab->Memo->setReadOnly(false);
        if (end == LoadEnd::Loaded) {
            if (opening.restoredForm)
                applyFormChoice(tab, *opening.restoredForm);
            tab->setDirty(false);
            ScheduleDiskCheck(); // its file is watched from now on
            if (opening.recent)
                AddRecentFile(AFileName);
            if (saveAsked)
                SaveTab(tab, *saveAsked);
        } else {
            closeUnreadTab(opening);
            if (files::nameNotValidUtf8(AFileName))
                error = files::kNameNotValidUtf8;
            prompts()->error(this, QStringLiteral("Error"),
                             QStringLiteral("Could not open \"%1\":\r\n%2").arg(AFileName, error));
        }
        if (then)
            then();
    });
}

// No tab may stay bound to a file it could not read: a later Save would
// write its empty text over that file.
void TfrmMain::closeUnreadTab(const OpeningFile &opening)
{
    TEditorTab *tab = opening.tab;
    TEditorTab *previous = opening.previous;
    if (opening.reuse) {
        tab->setFilePath(QString(), opening.oldBaseName);
        return;
    }
    const QScopedValueRollback suppress(FSuppressPlus, true);
    const bool wasCurrent = CurrentTab() == tab;
    PageControl1->removePage(tab);
    tab->deleteLater();
    if (!wasCurrent && CurrentTab())
        return; // the user has moved on to another tab meanwhile
    if (previous && PageControl1->indexOf(previous) >= 0)
        PageControl1->setActivePage(previous);
    else if (EditorTabs().isEmpty())
        NewTab(QString());
    else
        PageControl1->setActivePage(EditorTabs().last());
}

void TfrmMain::OpenFileOrPrompt(const QString &AFileName)
{
    if (FSessionClosed)
        return;
    // A folder is opened too, to be refused with that reason: a file could
    // never be created where it is. So is a name that is not valid UTF-8:
    // creating it would make a file of another name.
    if (files::fileExists(AFileName) || QFileInfo(AFileName).isDir() || files::nameNotValidUtf8(AFileName)) {
        OpenFileInTab(AFileName);
        return;
    }
    const auto answer = prompts()->ask(
        this, QStringLiteral("Quillet"),
        QStringLiteral("Cannot find \"%1\".\r\nDo you want to create a new file?").arg(AFileName),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        NewTab(AFileName);
}

void TfrmMain::mnuOpenClick()
{
    for (const QString &name : prompts()->openFileNames(this))
        OpenFileInTab(name);
}

void TfrmMain::FormDropFiles(const QStringList &FileNames)
{
    for (const QString &name : FileNames)
        OpenFileInTab(name);
}
