// Printing the current tab.
#include "view/printing.h"

#include "tabs/editortab.h"

#include "view/busycursor.h"
#include "view/pagination.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>

namespace view {

// Qt's PDF writer ends every file with "%%EOF" and ignores writes that
// fail (a full disk, a file-size limit): a file without that end is cut.
static bool isWholePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qMax<qint64>(0, file.size() - 32)))
        return false;
    return file.readAll().trimmed().endsWith("%%EOF");
}

bool printTab(const TEditorTab *Tab, QPrinter *printer, QString *error)
{
    const BusyCursor busy;
    const QStringList lines = Tab->shownLines();
    printer->setDocName(Tab->baseName());
    QPainter painter;
    if (!painter.begin(printer)) {
        *error = QStringLiteral("The printer could not start the document.");
        return false;
    }
    QFont font(Tab->fontFamily());
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.height() + 2;
    bool ok = true;
    const auto pages = view::paginate(int(lines.size()), lineHeight, printer->height());
    for (qsizetype p = 0; p < pages.size() && ok; ++p) {
        if (p > 0 && !printer->newPage()) {
            ok = false;
            *error = QStringLiteral("The printer could not start a new page.");
            break;
        }
        // Lines are placed by their top; Qt draws text at the baseline.
        for (const view::PlacedLine &placed : pages[p])
            painter.drawText(100, placed.y + metrics.ascent(), lines[placed.line]);
    }
    const bool ended = painter.end();
    if (ok && (!ended || printer->printerState() == QPrinter::Error)) {
        ok = false;
        *error = QStringLiteral("The printer reported an error.");
    }
    if (ok && printer->outputFormat() == QPrinter::PdfFormat && !isWholePdf(printer->outputFileName())) {
        ok = false;
        *error = QStringLiteral("\"%1\" could not be written whole; the disk may be full.")
                     .arg(QDir::toNativeSeparators(printer->outputFileName()));
    }
    return ok;
}

} // namespace view
