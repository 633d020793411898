// Saving documents and choosing the encoding a tab saves in.
#include "app/frmmain.h"

#include "files/diskstate.h"
#include "files/inplacesave.h"
#include "files/safewrite.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "tabs/tabviews.h"

#include <QFileInfo>

// The edit's text as the form writes it, taken out a piece at a time
// straight into the encoder: a copy of the whole text would double what a
// save of a large document holds, and here the first touch of that much new
// memory took most of a save's time. *lossy: the ANSI code page had to put
// question marks.
static QByteArray encodeText(const TextBuffer *text, const files::FileForm &form, bool *lossy)
{
    files::TextEncoder encoder(form, text->length());
    text->forEachPiece([&encoder](QStringView piece) { encoder.add(piece); });
    return encoder.take(lossy);
}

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
    const files::FileForm form = Tab->form();
    bool lossy = false;
    const QByteArray bytes = encodeText(Tab->buffer(), form, &lossy); // the text as it is when asked to save
    if (lossy) {
        const auto answer = prompts()->ask(
            this, QStringLiteral("Quillet"),
            QStringLiteral("Some characters in \"%1\" cannot be represented in the ANSI code page and will be "
                           "saved as question marks.\r\nSave anyway?")
                .arg(Tab->baseName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }

    if (target != Tab->filePath())
        Tab->setFilePath(target);
    QString error;
    files::FileStamp written;
    if (!SaveTextWithEncoding(target, bytes, &error, &written)) {
        prompts()->error(this, QStringLiteral("Error"),
                         QStringLiteral("Could not save \"%1\":\r\n%2").arg(target, error));
        return false;
    }
    Tab->Disk = TDiskRecord::of(written); // our own replacement is no change to follow
    Tab->setDirty(false);
    files::FileForm savedForm = Tab->form();
    savedForm.fileLineBreak = form.lineBreak;
    savedForm.mixedBreaks = false;
    Tab->setForm(savedForm);
    if (form.mixedBreaks)
        StatusBar1->showMessage(QStringLiteral("\"%1\" had mixed line breaks: all were saved as %2.")
                                    .arg(Tab->baseName(), files::lineBreakName(form.lineBreak)),
                                kNoticeMs);
    AddRecentFile(target);
    ScheduleDiskCheck(); // the watch moves to the file just written
    return true;
}

bool TfrmMain::SaveTextWithEncoding(const QString &AFileName, const QByteArray &ABytes, QString *error,
                                    files::FileStamp *written)
{
    const QString target = QFileInfo(AFileName).canonicalFilePath(); // links resolved
    const bool ok = !target.isEmpty() && files::mustWriteInPlace(target)
                        ? files::writeInPlace(target, ABytes, SessionDir(), error)
                        : files::writeFileAtomically(AFileName, ABytes, error);
    if (ok && written) {
        *written = files::stampOf(AFileName);
        written->sum = files::contentSum(ABytes);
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
    files::FileForm form = tab->form();
    form.setEncoding(files::encodingForTag(tag));
    tab->setForm(form);
}

void TfrmMain::UpdateEncodingMenuChecks()
{
    TEditorTab *tab = CurrentTab();
    if (!tab || !FMnuEncUtf8)
        return;
    QAction *items[files::kEncodingCount] = {FMnuEncUtf8, FMnuEncUtf8Bom, FMnuEncAnsi, FMnuEncUtf16LE, FMnuEncUtf16BE};
    for (int tag = 0; tag < files::kEncodingCount; ++tag)
        items[tag]->setChecked(tab->form().isEncoding(files::Encoding(tag)));
}

void TfrmMain::mnuLineBreakClick(int tag)
{
    TEditorTab *tab = CurrentTab();
    if (!tab)
        return;
    files::FileForm form = tab->form();
    form.lineBreak = files::lineBreakForTag(tag);
    tab->setForm(form);
}

void TfrmMain::UpdateLineBreakMenuChecks()
{
    TEditorTab *tab = CurrentTab();
    if (!tab || !FMnuBreakCrLf)
        return;
    QAction *items[files::kLineBreakCount] = {FMnuBreakCrLf, FMnuBreakLf, FMnuBreakCr};
    for (int tag = 0; tag < files::kLineBreakCount; ++tag)
        items[tag]->setChecked(tab->form().lineBreak == files::LineBreak(tag));
}
