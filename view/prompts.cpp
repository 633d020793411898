/*
 * Runs the modal boxes and dialogs for questions, notices, file names, fonts, printing and line
 * numbers, and turns their outcomes into plain return values. One static flag links them: endAll()
 * raises it and rejects what is open. Methods that return an answer test it before exec() and
 * again afterwards, because exec() runs an event loop in which it can change; the caller then gets
 * the cancelled answer. The object itself keeps just a folder for saving.
 */
#include "view/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

static bool s_ending = false;

void TPrompts::endAll()
{
    // Raised before the loop, so that code run by a reject() already finds new prompts refused.
    s_ending = true;
    // Modeless and hidden dialogs are left alone; reject() ends the exec() of those picked, whose
    // callers then see the flag.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
}

void TPrompts::resume()
{
    s_ending = false;
}

static QString forDisplay(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::StandardButton TPrompts::escapeButton(QMessageBox::StandardButtons buttons)
{
    // Yes|No gives No, and so does a set with neither Cancel nor No in it, such as Ok alone.
    return buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No;
}

QMessageBox::StandardButton TPrompts::ask(QWidget *parent, const QString &caption, const QString &text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    if (s_ending)
        return escapeButton(buttons);
    QMessageBox box(QMessageBox::Question, caption, forDisplay(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton(buttons));
    const auto answer = QMessageBox::StandardButton(box.exec());
    // A box closed by endAll() had no button clicked, so its result cannot be used; the flag also
    // overrules a click made just before the end.
    return s_ending ? escapeButton(buttons) : answer;
}

void TPrompts::inform(QWidget *parent, const QString &caption, const QString &text)
{
    if (s_ending)
        return;
    QMessageBox box(QMessageBox::Information, caption, forDisplay(text), QMessageBox::Ok, parent);
    box.exec();
}

void TPrompts::error(QWidget *parent, const QString &caption, const QString &text)
{
    if (s_ending)
        return;
    QMessageBox box(QMessageBox::Critical, caption, forDisplay(text), QMessageBox::Ok, parent);
    box.exec();
}

QStringList TPrompts::textFilePatterns()
{
    QStringList patterns;
    const QMimeDatabase types;
    for (const QMimeType &type : types.allMimeTypes())
        if (type.inherits(QStringLiteral("text/plain")))
            for (const QString &pattern : type.globPatterns())
                // A pattern with a blank or a parenthesis would break the filter's form.
                if (!pattern.contains(u' ') && !pattern.contains(u'(') && !pattern.contains(u')'))
                    patterns.append(pattern);
    if (!patterns.contains(QStringLiteral("*.txt")))
        patterns.append(QStringLiteral("*.txt")); // a system without its types still shows these
    // Types can share a pattern, so duplicates go; sorting gives the list an order that does not
    // depend on the type database.
    patterns.sort();
    patterns.removeDuplicates();
    return patterns;
}

QString TPrompts::fileFilter()
{
    const QString text = QStringLiteral("Text files (%1)").arg(textFilePatterns().join(u' '));
#ifdef Q_OS_WIN
    return text + QStringLiteral(";;All files (*.*)");
#else
    // "*.*" would hide files without an extension here.
    return text + QStringLiteral(";;All files (*)");
#endif
}

QStringList TPrompts::openFileNames(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    // The patterns of the text files are hundreds: the filter shows its name only.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(fileFilter());
    // Tested left to right: the first check keeps the dialog from opening, the last one drops
    // files accepted while the program was ending.
    if (s_ending || dialog.exec() != QDialog::Accepted || s_ending)
        return {};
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
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(fileFilter());
    // A typed "notes" becomes "notes.txt"; a name with a suffix keeps it.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // A folder passed in replaces the remembered one even if the dialog is then cancelled.
    if (!folder.isEmpty())
        m_saveFolder = folder;
    if (!m_saveFolder.isEmpty())
        dialog.setDirectory(m_saveFolder);
    // Comes after setDirectory(), so that a bare name is placed in that folder.
    dialog.selectFile(fileName);
    // Held in a variable so the window is activated after a cancel as well as after an accept.
    const int result = s_ending ? QDialog::Rejected : dialog.exec();
    // After the dialog and its question about replacing a file, the window
    // manager does not always give the keys back to the window.
    if (parent && !s_ending)
        parent->window()->activateWindow();
    if (s_ending || result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    // A later call with an empty folder starts here.
    m_saveFolder = QFileInfo(chosen).path();
    return QDir::toNativeSeparators(chosen);
}

// The face's own name of its upright style nearest to the font's weight
// ("Book", "Regular"...): without one the dialog picks the first style it
// lists, which can be an oblique one.
static QString uprightStyle(const QFont &font)
{
    QString best;
    int bestDistance = 0;
    for (const QString &style : QFontDatabase::styles(font.family())) {
        // italic() tells only italics: an oblique style leans too.
        if (QFontDatabase::font(font.family(), style, 12).style() != QFont::StyleNormal)
            continue;
        const int distance = qAbs(QFontDatabase::weight(font.family(), style) - int(font.weight()));
        // The first upright style gets in at any distance, later ones only if strictly nearer: for
        // weight 400, styles of 300 and then 500 both lie 100 away, and the first stays.
        if (best.isEmpty() || distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

bool TPrompts::chooseFont(QWidget *parent, QFont *font)
{
    bool ok = false;
    if (s_ending)
        return false;
    QFont offered = *font;
    // An italic font or one with a named style is offered unchanged, as an upright style name
    // would override that choice.
    if (offered.styleName().isEmpty() && !offered.italic())
        offered.setStyleName(uprightStyle(offered));
    const QFont chosen = QFontDialog::getFont(&ok, offered, parent);
    ok = ok && !s_ending;
    if (ok)
        *font = chosen;
    return ok;
}

bool TPrompts::confirmPrint(QWidget *parent, QPrinter *printer)
{
    if (s_ending)
        return false;
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted && !s_ending;
}

int TPrompts::goToLine(QWidget *parent, int currentLine, int lastLine)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Go to Line"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("Line number (1\u2013%1):").arg(lastLine), &dialog);
    auto *number = new QLineEdit(QString::number(currentLine), &dialog);
    number->setObjectName(QStringLiteral("lineNumber"));
    // The validator blocks letters but lets an empty field or "0" stand while typing, hence the
    // check that greys out Ok.
    number->setValidator(new QIntValidator(1, lastLine, number));
    label->setBuddy(number);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(number);
    layout->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    auto refuseOutOfRange = [ok, number] { ok->setEnabled(number->hasAcceptableInput()); };
    QObject::connect(number, &QLineEdit::textChanged, &dialog, refuseOutOfRange);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // textChanged has not fired for the initial text, so the button's state is set once by hand.
    refuseOutOfRange();
    number->selectAll();
    dialog.setFixedHeight(dialog.sizeHint().height());
    // 0 can mean cancelled because the validator starts at 1.
    if (s_ending || dialog.exec() != QDialog::Accepted || s_ending || !number->hasAcceptableInput())
        return 0;
    return number->text().toInt();
}
