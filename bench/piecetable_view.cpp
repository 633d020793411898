// A minimal view over the prototype engine of piecetable.h that lays out
// only the lines it shows (QTextLayout per visible line, word wrap on), to
// measure open until ready the way bench/open_ready.sh does:
//   bench/open_ready.sh build-proto/bench/piecetable_view 3 FILE...
// The title names the file and gains " *" once a key changed the text.
// Keys: text, Return, Backspace, arrows, Page Up/Down, Ctrl+Home/End. No
// selection, undo, input methods or accessibility: those are what a real
// view would have to add.
#include "piecetable.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

using namespace piecetable;

namespace {

// A long line is laid out in segments of this many characters (as the
// editor holds long lines in blocks today): Qt lays out a run without break
// opportunities in quadratic time.
constexpr qsizetype kSegment = 4096;

class LineView : public QAbstractScrollArea
{
public:
    LineView(PieceTable *text, const QString &name) : m_text(text), m_name(name)
    {
        m_font = QFont(QStringLiteral("monospace"), 11);
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        updateTitle();
        updateScrollBar();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().base());
        painter.setPen(palette().text().color());
        const auto [cursorLine, cursorColumn] = m_text->lineColumn(m_cursor);
        qreal y = 0;
        for (qsizetype line = verticalScrollBar()->value();
             line < m_text->lineCount() && y < viewport()->height(); ++line) {
            const QString text = m_text->lineText(line);
            // A long line is laid out a segment at a time, until the screen is full.
            qsizetype from = 0;
            do {
                QTextLayout layout(text.mid(from, kSegment), m_font);
                layout.setTextOption(m_option);
                layout.beginLayout();
                for (QTextLine row = layout.createLine(); row.isValid() && y < viewport()->height();
                     row = layout.createLine()) {
                    row.setLineWidth(viewport()->width());
                    row.setPosition(QPointF(0, y));
                    y += row.height();
                }
                layout.endLayout();
                layout.draw(&painter, QPointF());
                if (line == cursorLine && cursorColumn >= from && cursorColumn <= from + kSegment)
                    layout.drawCursor(&painter, QPointF(), int(cursorColumn - from));
                from += kSegment;
            } while (from < text.size() && y < viewport()->height());
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const auto [line, column] = m_text->lineColumn(m_cursor);
        const bool control = event->modifiers() & Qt::ControlModifier;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const qsizetype to = std::clamp<qsizetype>(line + (event->key() == Qt::Key_Up ? -1 : 1), 0,
                                                       m_text->lineCount() - 1);
            moveTo(m_text->position(to, std::min<qint64>(column, m_text->lineText(to).size())));
            return;
        }
        case Qt::Key_Left:
            moveTo(m_cursor - (column == 0 && line > 0 ? lineBreakBefore(line) : 1));
            return;
        case Qt::Key_Right:
            moveTo(column == m_text->lineText(line).size() && line + 1 < m_text->lineCount()
                       ? m_text->position(line + 1, 0) : m_cursor + 1);
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                              : QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (control)
                moveTo(event->key() == Qt::Key_Home ? 0 : m_text->length());
            else
                moveTo(m_text->position(line, event->key() == Qt::Key_Home ? 0 : m_text->lineText(line).size()));
            return;
        case Qt::Key_Backspace:
            if (m_cursor > 0) {
                const qint64 count = column == 0 ? lineBreakBefore(line) : 1;
                m_text->remove(m_cursor - count, count);
                changed(m_cursor - count);
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            type(QStringLiteral("\r\n"));
            return;
        default:
            if (!event->text().isEmpty() && event->text()[0].isPrint())
                type(event->text());
            else
                QAbstractScrollArea::keyPressEvent(event);
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateScrollBar();
    }

private:
    qint64 lineBreakBefore(qsizetype line) const
    {
        return m_text->position(line, 0) - m_text->position(line - 1, m_text->lineText(line - 1).size());
    }

    void type(const QString &text)
    {
        m_text->insert(m_cursor, text);
        changed(m_cursor + text.size());
    }

    void changed(qint64 cursor)
    {
        m_modified = true;
        updateTitle();
        updateScrollBar();
        moveTo(cursor);
    }

    void moveTo(qint64 position)
    {
        m_cursor = std::clamp<qint64>(position, 0, m_text->length());
        const qsizetype line = m_text->lineColumn(m_cursor).first;
        QScrollBar *bar = verticalScrollBar();
        if (line < bar->value() || line >= bar->value() + bar->pageStep())
            bar->setValue(int(line - bar->pageStep() / 2));
        viewport()->update();
    }

    // The bar counts lines, not rows: a wrapped line is one step.
    void updateScrollBar()
    {
        const int rows = std::max(1, viewport()->height() / QFontMetrics(m_font).lineSpacing());
        verticalScrollBar()->setPageStep(rows);
        verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, m_text->lineCount() - 1)));
    }

    void updateTitle()
    {
        setWindowTitle(m_name + (m_modified ? QStringLiteral(" *") : QString()) + QStringLiteral(" - piecetable_view"));
    }

    PieceTable *m_text;
    QString m_name;
    QFont m_font;
    QTextOption m_option;
    qint64 m_cursor = 0;
    bool m_modified = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    PieceTable text;
    if (!text.open(path, PieceTable::Source::Read, defaultChunks()))
        return 1;
    LineView view(&text, QFileInfo(path).fileName());
    view.resize(1000, 800);
    view.show();
    return app.exec();
}
