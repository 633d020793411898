// Opening documents: the Open dialog, dropped files, the command line and
// hand-offs from later starts all end in OpenFileInTab.
#include "app/frmmain.h"

#include "files/filewrite.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "tabs/tabviews.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <new>
#include <utility>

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

bool TfrmMain::loadIntoTab(TEditorTab *tab, const QString &path, QString *error)
{
    BusyCursor busy;
    QString text;
    try {
        QByteArray bytes;
        if (!files::readWholeFile(path, &bytes, error))
            return false;
        text = files::decodeDocument(bytes);
    } catch (const std::bad_alloc &) {
        // The file and its text did not fit: say so, and keep every tab.
        *error = QStringLiteral("Cannot open file \"%1\". There is not enough memory to open it.")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    putTextIntoTab(tab, text);
    return true;
}

void TfrmMain::loadCacheIntoTab(TEditorTab *tab, QByteArray bytes)
{
    const QString text = files::decodeCache(bytes);
    bytes = QByteArray();
    putTextIntoTab(tab, text);
}

void TfrmMain::putTextIntoTab(TEditorTab *tab, const QString &text)
{
    tab->IsLoading = true;
    tab->fitWrapModeTo(text);
    setMemoText(tab->Memo, text);
    tab->IsLoading = false;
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
    if (loadIntoTab(tab, AFileName, &error)) {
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
    // A folder is opened too, to be refused with that reason: a file could
    // never be created where it is.
    if (files::fileExists(AFileName) || QFileInfo(AFileName).isDir()) {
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
