// Printing the current tab.
#include "view/printing.h"

#include "tabs/editortab.h"

#include "view/busycursor.h"
#include "view/pagination.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextLayout>

// The edit's lines as it shows them: with word wrap on, a wrapped line comes
// as its pieces, a long line held as several blocks as the pieces of each;
// with word wrap off, each line of the text whole. No line follows a final
// line break.
static QStringList shownLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    QTextDocument *doc = memo->document();
    if (doc->isEmpty())
        return lines;
    const bool wrapped = memo->lineWrapMode() != QPlainTextEdit::NoWrap;
    if (!wrapped) {
        lines = memoText(memo).split(u'\n');
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!block.next().isValid() && text.isEmpty())
            break;
        QTextLayout *layout = block.layout();
        if (layout && layout->lineCount() == 0)
            doc->documentLayout()->blockBoundingRect(block); // lays the block out
        if (!layout || layout->lineCount() <= 1) {
            lines.append(text);
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

namespace view {

bool printTab(const TEditorTab *Tab, QPrinter *printer, QString *error)
{
    const BusyCursor busy;
    const QStringList lines = shownLines(Tab->Memo);
    printer->setDocName(Tab->baseName());
    QPainter painter;
    if (!painter.begin(printer)) {
        *error = QStringLiteral("The printer could not start the document.");
        return false;
    }
    QFont font(Tab->Memo->font().family());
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
