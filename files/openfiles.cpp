// Opening documents: the Open dialog, dropped files, the command line and
// hand-offs from later starts all end in OpenFileInTab.
#include "app/frmmain.h"

#include "files/filewrite.h"
#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "session/sessionmodel.h"
#include "tabs/tabviews.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <new>

namespace {

// Large files take a moment to load; show it.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

bool isPristine(const TEditorTab *tab)
{
    return tab && tab->FilePath.isEmpty() && !tab->Dirty && memoIsEmpty(tab->Memo);
}

} // namespace

bool TfrmMain::loadIntoTab(TEditorTab *tab, const QString &path, QString *error,
                           QString (*decode)(const QByteArray &), bool *abandoned)
{
    QString text;
    try {
        BusyCursor busy;
        QByteArray bytes;
        if (!files::readWholeFile(path, &bytes, error))
            return false;
        text = decode(bytes);
    } catch (const std::bad_alloc &) {
        // The file and its text did not fit: say so, and keep every tab.
        *error = QStringLiteral("Cannot open file \"%1\". There is not enough memory to open it.")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    tab->IsLoading = true;
    tab->fitWrapModeTo(text);
    if (abandoned && mayFillInChunks(tab, text)) {
        if (!fillInChunks(tab, text)) {
            *abandoned = true;
            return false; // the tab may be gone; a live one stays read-only and loading
        }
    } else {
        setMemoText(tab->Memo, text);
    }
    tab->IsLoading = false;
    return true;
}

// Filling in chunks lets events run during the load: only a tab the session
// store keeps by its file name (never by its text) may be filled so, and
// only in a window the user sees (not while it is being built).
bool TfrmMain::mayFillInChunks(const TEditorTab *tab, const QString &text) const
{
    const session::TabEntry entry =
        session::storableEntry({tab->FilePath, tab->BaseName, false, tab->FontSize, tab->Encoding});
    return text.size() > 2 * files::kLoadChunk && !entry.usesCache() && isVisible();
}

// Puts a large text into the tab a chunk at a time, running the events in
// between, so the window keeps answering. The tab stays read-only (and
// IsLoading) meanwhile; closing it, or the window, abandons the load.
// Returns false when abandoned.
bool TfrmMain::fillInChunks(TEditorTab *tab, const QString &text)
{
    const QPointer<TEditorTab> alive(tab);
    QTextDocument *document = tab->Memo->document();
    tab->Memo->setReadOnly(true);
    qsizetype done = files::loadChunkEnd(text, 0);
    setMemoText(tab->Memo, text.first(done)); // caret at the start, no undo steps, unmodified
    document->setUndoRedoEnabled(false);
    QElapsedTimer clock;
    clock.start();
    while (done < text.size()) {
        QCoreApplication::processEvents();
        if (!alive || PageControl1->indexOf(tab) < 0 || !isVisible())
            return false;
        const qsizetype next = files::loadChunkEnd(text, done);
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(text.sliced(done, next - done));
        done = next;
        if (clock.elapsed() >= 500 && CurrentTab() == tab)
            StatusBar1->setPanelText(0, QStringLiteral("Loading %1%").arg(done * 100 / text.size()));
    }
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    tab->Memo->setReadOnly(false);
    return true;
}

void TfrmMain::OpenFileInTab(const QString &AFileName)
{
    for (TEditorTab *open : EditorTabs())
        if (!open->FilePath.isEmpty() && platform::samePath(open->FilePath, AFileName)) {
            PageControl1->setActivePage(open);
            UpdateWindowTitle();
            UpdateStatusBar();
            return;
        }

    TEditorTab *previous = CurrentTab();
    const bool reuse = isPristine(previous);
    TEditorTab *tab = previous;
    const QString oldBaseName = reuse ? previous->BaseName : QString();
    if (reuse) {
        tab->FilePath = AFileName;
        tab->BaseName = tabs::fileNamePart(AFileName);
    } else {
        tab = NewTab(AFileName);
    }

    QString error;
    bool abandoned = false;
    const bool loaded = loadIntoTab(tab, AFileName, &error, files::decodeDocument, &abandoned);
    if (abandoned)
        return; // its tab or the window was closed meanwhile
    if (loaded) {
        tab->Dirty = false;
        UpdateTabCaption(tab);
        UpdateWindowTitle();
        UpdateStatusBar();
        return;
    }

    // No tab may stay bound to a file it could not read: a later Save would
    // write its empty text over that file.
    if (reuse) {
        tab->FilePath.clear();
        tab->BaseName = oldBaseName;
        UpdateTabCaption(tab);
    } else {
        const bool wasSuppressed = FSuppressPlus;
        FSuppressPlus = true;
        PageControl1->removePage(tab);
        tab->deleteLater();
        if (previous && PageControl1->indexOf(previous) >= 0)
            PageControl1->setActivePage(previous);
        else if (EditorTabs().isEmpty())
            NewTab(QString());
        else
            PageControl1->setActivePage(EditorTabs().last());
        FSuppressPlus = wasSuppressed;
    }
    UpdateWindowTitle();
    UpdateStatusBar();
    prompts()->error(this, QStringLiteral("Error"), QStringLiteral("Could not open \"%1\":\r\n%2").arg(AFileName, error));
}

void TfrmMain::OpenFileOrPrompt(const QString &AFileName)
{
    if (files::fileExists(AFileName)) {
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
