// Saving documents and choosing the encoding a tab saves in.
#include "files/filecontroller.h"
#include "tabs/tabhost.h"
#include "view/prompts.h"

#include "files/diskstate.h"
#include "files/inplacesave.h"
#include "files/safewrite.h"
#include "files/textbytes.h"
#include "files/textcodec.h"
#include "platform/asciicase.h"
#include "platform/writable.h"
#include "tabs/piecetable.h"
#include "tabs/tabviews.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

// The document's text as the form writes it (files::encodeDocument).
// *lossy: the ANSI code page had to put question marks.
namespace files {

QByteArray FileController::encodeText(const PieceTable *text, const files::FileForm &form, bool *lossy)
{
    return files::encodeDocument(*text, form, lossy);
}

// How long a notice stays in the status bar.
constexpr int kNoticeMs = 8000;

QString FileController::stillLoading()
{
    return QStringLiteral("Still loading: saved once loaded");
}

std::optional<bool> FileController::takeSaveWhenFilled(quint64 serial)
{
    const auto asked = m_saveWhenFilled.constFind(serial);
    if (asked == m_saveWhenFilled.cend())
        return std::nullopt;
    const bool withDialog = *asked;
    m_saveWhenFilled.erase(asked);
    return withDialog;
}

bool FileController::saveTab(TEditorTab *Tab, bool ForceDialog)
{
    if (!Tab)
        return false;
    if (Tab->isLoading()) { // half its text would overwrite the file: saved once whole
        m_saveWhenFilled[Tab->Serial] = m_saveWhenFilled.value(Tab->Serial) || ForceDialog;
        if (m_host.CurrentTab() == Tab)
            m_host.showProgress(stillLoading());
        return false;
    }
    QString target = Tab->filePath();
    if (ForceDialog || target.isEmpty()) {
        const bool named = !Tab->filePath().isEmpty();
        const QString folder = named ? QFileInfo(Tab->filePath()).absolutePath() : QString();
        const QString name = tabs::fileNamePart(named ? Tab->filePath() : Tab->baseName() + QStringLiteral(".txt"));
        target = m_host.prompts()->saveFileName(m_host.hostWidget(), folder, name);
        if (target.isEmpty())
            return false;
    }

    // A file this program may not write is offered to be saved elsewhere.
    const QString whyReadOnly = platform::whyReadOnly(target);
    if (!whyReadOnly.isEmpty()) {
        if (platform::samePath(target, Tab->filePath()))
            noteWritable(Tab);
        const QPointer<TEditorTab> alive(Tab);
        const auto answer = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
            QStringLiteral("\"%1\" is read-only: %2.\r\nSave it under another name?")
                .arg(QDir::toNativeSeparators(target), whyReadOnly),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        return answer == QMessageBox::Yes && alive && saveTab(Tab, true);
    }

    // Asked before anything else: the other program's text may be what the
    // user wants to keep.
    if (platform::samePath(target, Tab->filePath()) && !mayOverwrite(Tab))
        return false;
    const files::FileForm form = Tab->form();
    bool lossy = false;
    const QByteArray bytes = files::encodeDocument(*Tab->buffer(), form, &lossy); // the text as it is when asked to save
    if (lossy) {
        const auto answer = m_host.prompts()->ask(m_host.hostWidget(), QStringLiteral("Quillet"),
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
    if (!saveText(target, bytes, &error, &written)) {
        m_host.prompts()->error(m_host.hostWidget(), QStringLiteral("Error"),
                         QStringLiteral("Could not save \"%1\":\r\n%2").arg(target, error));
        return false;
    }
    Tab->setDisk(TDiskRecord::of(written)); // our own replacement is no change to follow
    Tab->setDirty(false);
    Tab->markSaved();
    files::FileForm savedForm = Tab->form();
    savedForm.fileLineBreak = form.lineBreak;
    Tab->setForm(savedForm);
    m_host.AddRecentFile(target);
    scheduleDiskCheck(); // the watch moves to the file just written
    return true;
}

bool FileController::saveText(const QString &AFileName, const QByteArray &ABytes, QString *error,
                                    files::FileStamp *written)
{
    const QString target = QFileInfo(AFileName).canonicalFilePath(); // links resolved
    // The stamp is of the file written, taken from it before it took its
    // place: whatever writes there from then on is a change.
    files::FileStamp stamp;
    const bool ok = !target.isEmpty() && files::mustWriteInPlace(target)
                        ? files::writeInPlace(target, ABytes, m_host.sparesFolder(), error, &stamp)
                        : files::writeFileAtomically(AFileName, ABytes, error, &stamp);
    if (ok && written) {
        *written = stamp.known ? stamp : files::stampOf(AFileName);
        written->sum = files::contentSum(ABytes);
        written->verify = true;
    }
    return ok;
}

void FileController::saveAll()
{
    for (TEditorTab *tab : m_host.EditorTabs())
        if (tab->isDirty())
            saveTab(tab, false);
}

} // namespace files
