/*
 * Shows each box or dialog modally from a local object and turns the answer into a plain return
 * value: a button, a path, a list of paths or a bool. Nothing here opens, writes or prints a file;
 * the caller acts on the answer. The one piece of state kept between calls is the save folder,
 * which saveFileName both reads and updates.
 */
#include "app/prompts.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

// Works on its own copy, so the caller's string keeps its breaks: "a\r\nb" is shown as "a\nb",
// while a lone "\r" stays.
static QString forDisplay(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::StandardButton TPrompts::ask(QWidget *parent, const QString &caption, const QString &text,
                                          QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, caption, forDisplay(text), buttons, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

void TPrompts::inform(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Information, caption, forDisplay(text), QMessageBox::Ok, parent);
    box.exec();
}

void TPrompts::error(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, forDisplay(text), QMessageBox::Ok, parent);
    box.exec();
}

QString TPrompts::fileFilter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Text files (*.txt);;All files (*.*)");
#else
    // "*.*" would hide files without an extension here.
    return QStringLiteral("Text files (*.txt);;All files (*)");
#endif
}

QStringList TPrompts::openFileNames(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilter(fileFilter());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Accepted names become absolute with native separators, so an empty list can only mean that
    // nothing was chosen.
    QStringList names;
    for (const QString &name : dialog.selectedFiles())
        names.append(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
    return names;
}

QString TPrompts::saveFileName(QWidget *parent, const QString &folder, const QString &fileName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilter(fileFilter());
    // A name typed without an extension gets one: "notes" becomes "notes.txt", while "notes.md"
    // stays.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // A folder passed in is remembered even if the dialog is then cancelled. With none passed or
    // remembered, Qt picks the starting folder.
    if (!folder.isEmpty())
        m_saveFolder = folder;
    if (!m_saveFolder.isEmpty())
        dialog.setDirectory(m_saveFolder);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    m_saveFolder = QFileInfo(chosen).path();
    return QDir::toNativeSeparators(chosen);
}

// The font is both the preselected value and the result; on cancel it stays untouched.
bool TPrompts::chooseFont(QWidget *parent, QFont *font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, *font, parent);
    if (ok)
        *font = chosen;
    return ok;
}

bool TPrompts::confirmPrint(QWidget *parent, QPrinter *printer)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
