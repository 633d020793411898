// Printing the current tab.
#include "view/printing.h"

#include "tabs/editortab.h"

#include "view/busycursor.h"
#include "view/pagination.h"

#include <QPainter>
#include <QPrinter>

namespace view {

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
    painter.end();
    if (ok && printer->printerState() == QPrinter::Error) {
        ok = false;
        *error = QStringLiteral("The printer reported an error.");
    }
    return ok;
}

} // namespace view
