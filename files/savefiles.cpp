// Saving documents and choosing the encoding a tab saves in.
#include "app/frmmain.h"

#include "files/diskstate.h"
#include "files/filewrite.h"
#include "files/inplacesave.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "tabs/tabviews.h"

#include <QFileInfo>

QString TfrmMain::stillLoading()
{
    return QStringLiteral("Still loading: saved once loaded");
}

std::optional<bool> TfrmMain::takeSaveWhenFilled(quint64 serial)
{
    const auto asked = FSaveWhenFilled.constFind(serial);
    if (asked == FSaveWhenFilled.cend())
        return std::nullopt;
    const bool withDialog = *asked;
    FSaveWhenFilled.erase(asked);
    return withDialog;
}

bool TfrmMain::SaveTab(TEditorTab *Tab, bool ForceDialog)
{
    if (!Tab)
        return false;
    if (Tab->isLoading()) { // half its text would overwrite the file: saved once whole
        FSaveWhenFilled[Tab->Serial] = FSaveWhenFilled.value(Tab->Serial) || ForceDialog;
        if (CurrentTab() == Tab)
            StatusBar1->setPanelText(0, stillLoading());
        return false;
    }
    QString target = Tab->filePath();
    if (ForceDialog || target.isEmpty()) {
        const bool named = !Tab->filePath().isEmpty();
        const QString folder = named ? QFileInfo(Tab->filePath()).absolutePath() : QString();
        const QString name = named ? tabs::fileNamePart(Tab->filePath()) : Tab->baseName() + QStringLiteral(".txt");
        target = prompts()->saveFileName(this, folder, name);
        if (target.isEmpty())
            return false;
    }

    // Asked before anything else: the other program's text may be what the
    // user wants to keep.
    if (platform::samePath(target, Tab->filePath()) && !mayOverwrite(Tab))
        return false;
    const QString text = memoText(Tab->Memo);
    if (Tab->encoding() == files::kAnsi && !files::fitsAnsi(text)) {
        const auto answer = prompts()->ask(
            this, QStringLiteral("Quillet"),
            QStringLiteral("Some characters in \"%1\" cannot be represented in the ANSI code page and will be "
                           "saved as question marks.\r\nSave anyway?")
                .arg(Tab->baseName()),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }

    if (target != Tab->filePath())
        Tab->setFilePath(target);
    QString error;
    files::FileStamp written;
    if (!SaveTextWithEncoding(target, text, Tab->encoding(), &error, &written)) {
        prompts()->error(this, QStringLiteral("Error"),
                         QStringLiteral("Could not save \"%1\":\r\n%2").arg(target, error));
        return false;
    }
    Tab->Disk = TDiskRecord::of(written); // our own replacement is no change to follow
    Tab->setDirty(false);
    ScheduleDiskCheck(); // the watch moves to the file just written
    return true;
}

bool TfrmMain::SaveTextWithEncoding(const QString &AFileName, const QString &AText, const QString &AEncoding,
                                    QString *error, files::FileStamp *written)
{
    const QByteArray bytes = files::encodeEditText(AText, AEncoding);
    const QString target = QFileInfo(AFileName).canonicalFilePath(); // links resolved
    const bool ok = !target.isEmpty() && files::mustWriteInPlace(target)
                        ? files::writeInPlace(target, bytes, SessionDir(), error)
                        : files::writeFileAtomically(AFileName, bytes, error);
    if (ok && written) {
        *written = files::stampOf(AFileName);
        written->sum = files::contentSum(bytes);
    }
    return ok;
}

void TfrmMain::mnuSaveAllClick()
{
    for (TEditorTab *tab : EditorTabs())
        if (tab->isDirty())
            SaveTab(tab, false);
}

void TfrmMain::mnuEncodingClick(int tag)
{
    TEditorTab *tab = CurrentTab();
    if (!tab)
        return;
    tab->setEncoding(files::encodingForTag(tag));
}

void TfrmMain::UpdateEncodingMenuChecks()
{
    TEditorTab *tab = CurrentTab();
    if (!tab || !FMnuEncUtf8)
        return;
    FMnuEncUtf8->setChecked(tab->encoding() == files::kUtf8);
    FMnuEncUtf8Bom->setChecked(tab->encoding() == files::kUtf8Bom);
    FMnuEncAnsi->setChecked(tab->encoding() == files::kAnsi);
    FMnuEncUtf16LE->setChecked(tab->encoding() == files::kUtf16LE);
}
