// Opening documents: the Open dialog, dropped files, the command line and
// hand-offs from later starts all end in OpenFileInTab.
#include "app/frmmain.h"

#include "app/busycursor.h"

#include "files/diskstate.h"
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

bool isPristine(const TEditorTab *tab)
{
    return tab && tab->filePath().isEmpty() && !tab->isDirty() && memoIsEmpty(tab->Memo);
}

} // namespace

bool TfrmMain::loadIntoTab(TEditorTab *tab, const QString &path, QString *error, bool *abandoned,
                           bool asUndoStep)
{
    // Taken before the read: a change while reading shows as a change later.
    files::FileStamp stamp = files::stampOf(path);
    QByteArray bytes;
    QString text;
    files::FileForm form;
    const files::FileForm before = tab->form();
    const QPointer<TEditorTab> alive(tab);
    // A file that will be filled in pieces is read in steps too, the tab
    // read-only meanwhile.
    const bool inPieces = abandoned && isVisible() && mayFillInPieces(tab, QFileInfo(path).size());
    std::optional<LoadingScope> loading;
    std::function<void()> betweenReads;
    if (inPieces) {
        loading.emplace(tab);
        tab->Memo->setReadOnly(true);
        betweenReads = [] { QCoreApplication::processEvents(); };
    }
    try {
        {
            BusyCursor busy;
            if (!files::readWholeFile(path, &bytes, error, betweenReads)
                || !files::fitsDocument(bytes, QDir::toNativeSeparators(path), error))
                return false;
        }
        stamp.sum = files::contentSum(bytes);
        if (alive)
            tab->Disk = TDiskRecord::of(stamp);
        if (inPieces && !(alive && PageControl1->indexOf(tab) >= 0 && isVisible())) {
            *abandoned = true; // the tab or the window was closed meanwhile
            loading->keepMarked();
            return false;
        }
        if (abandoned && isVisible() && mayFillInPieces(tab, bytes.size())) {
            if (!loading)
                loading.emplace(tab);
            if (!fillInPieces(tab, std::move(bytes), asUndoStep, &form)) {
                *abandoned = true;
                loading->keepMarked(); // the tab may be gone; a live one stays read-only
                return false;
            }
            releaseFreedMemory();
            tab->setForm(withChoicesMadeMeanwhile(form, before, tab->form()));
            return true;
        }
        BusyCursor busy;
        text = files::decodeDocument(bytes, &form);
    } catch (const std::bad_alloc &) {
        // The file and its text did not fit: say so, and keep every tab, the
        // one half filled emptied again.
        if (alive && tab->isLoading()) {
            setMemoText(tab->Memo, QString());
            tab->Memo->document()->setUndoRedoEnabled(true);
            tab->Memo->setReadOnly(false);
        }
        *error = QStringLiteral("Cannot open file \"%1\". There is not enough memory to open it.")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    bytes = QByteArray();
    putTextIntoTab(tab, text, asUndoStep);
    tab->setForm(withChoicesMadeMeanwhile(form, before, tab->form()));
    return true;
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

// Decodes the bytes and puts the text into the tab a piece at a time,
// running the events in between, so the window keeps answering and the
// bytes, the text and the document are never all held at once. The tab
// stays read-only (and loading) meanwhile; closing it, or the window,
// abandons the load. Returns false when abandoned.
bool TfrmMain::fillInPieces(TEditorTab *tab, QByteArray bytes, bool asUndoStep, files::FileForm *form)
{
    const QPointer<TEditorTab> alive(tab);
    auto goOn = [&] {
        QCoreApplication::processEvents();
        return alive && PageControl1->indexOf(tab) >= 0 && isVisible();
    };
    QElapsedTimer clock;
    clock.start();
    auto showProgress = [&](const QString &what, qsizetype done, qsizetype total) {
        if (clock.elapsed() >= 500 && CurrentTab() == tab)
            StatusBar1->setPanelText(0, QStringLiteral("%1 %2%%3")
                                            .arg(what)
                                            .arg(total ? done * 100 / total : 100)
                                            .arg(FSaveWhenFilled.contains(tab->Serial)
                                                     ? QStringLiteral(" - ") + stillLoading()
                                                     : QString()));
    };
    tab->Memo->setReadOnly(true);
    if (!asUndoStep) // the old text stays until the first piece takes its place
        setMemoText(tab->Memo, QString()); // caret at the start, no undo steps, unmodified

    const qsizetype size = bytes.size();
    files::PieceDecoder decoder(std::move(bytes));
    while (!decoder.atEnd()) {
        decoder.decodeNext();
        showProgress(QStringLiteral("Reading"), decoder.position(), size);
        if (!goOn())
            return false;
    }
    *form = decoder.form();
    QList<QString> pieces = decoder.takePieces();

    QTextDocument *document = tab->Memo->document();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 0 && asUndoStep) {
            replaceMemoText(tab->Memo, std::exchange(pieces[i], QString()));
        } else if (i == 0) {
            setMemoText(tab->Memo, std::exchange(pieces[i], QString())); // the caret stays before it
            document->setUndoRedoEnabled(false);
        } else {
            // A piece may go on with the line the one before ended in; in
            // the one step that replaced the text when it is to be undone.
            QTextCursor end(document);
            end.movePosition(QTextCursor::End);
            if (asUndoStep)
                end.joinPreviousEditBlock();
            insertMemoText(end, std::exchange(pieces[i], QString()));
            if (asUndoStep)
                end.endEditBlock();
        }
        if (i % 16 == 15)
            releaseFreedMemory(); // the pieces already in, or the heap keeps them
        showProgress(QStringLiteral("Loading"), i + 1, pieces.size());
        if (i + 1 < pieces.size() && !goOn())
            return false;
    }
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    tab->Memo->setReadOnly(false);
    return true;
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

void TfrmMain::fillFilesOpenedBeforeShowing()
{
    QList<OpeningFile> waiting = std::exchange(FFilesToFill, {});
    // The tab in front first.
    std::stable_partition(waiting.begin(), waiting.end(),
                          [this](const OpeningFile &o) { return o.tab && o.tab == CurrentTab(); });
    for (OpeningFile &opening : waiting) {
        if (FSessionClosed)
            return;
        if (opening.tab && PageControl1->indexOf(opening.tab) >= 0) // not closed meanwhile
            finishOpening(std::move(opening)); // its tab stops waiting when it is filled
    }
}

void TfrmMain::finishOpening(OpeningFile opening)
{
    TEditorTab *tab = opening.tab;
    const quint64 serial = tab->Serial;
    const QString &AFileName = opening.path;
    QString error;
    bool abandoned = false;
    const bool loaded = loadIntoTab(tab, AFileName, &error, &abandoned);
    const std::optional<bool> saveAsked = takeSaveWhenFilled(serial);
    if (abandoned) {
        if (opening.waiting)
            opening.waiting->keepMarked();
        return; // its tab or the window was closed meanwhile
    }
    opening.waiting.reset();
    tab->Memo->setReadOnly(false);
    if (loaded) {
        if (opening.restoredForm)
            applyFormChoice(tab, *opening.restoredForm);
        tab->setDirty(false);
        ScheduleDiskCheck(); // its file is watched from now on
        if (opening.recent)
            AddRecentFile(AFileName);
        if (saveAsked)
            SaveTab(tab, *saveAsked);
        return;
    }

    // No tab may stay bound to a file it could not read: a later Save would
    // write its empty text over that file.
    TEditorTab *previous = opening.previous;
    if (opening.reuse) {
        tab->setFilePath(QString(), opening.oldBaseName);
    } else {
        const QScopedValueRollback suppress(FSuppressPlus, true);
        PageControl1->removePage(tab);
        tab->deleteLater();
        if (previous && PageControl1->indexOf(previous) >= 0)
            PageControl1->setActivePage(previous);
        else if (EditorTabs().isEmpty())
            NewTab(QString());
        else
            PageControl1->setActivePage(EditorTabs().last());
    }
    if (files::nameNotValidUtf8(AFileName))
        error = files::kNameNotValidUtf8;
    prompts()->error(this, QStringLiteral("Error"), QStringLiteral("Could not open \"%1\":\r\n%2").arg(AFileName, error));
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
