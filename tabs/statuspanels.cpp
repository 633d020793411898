#include "tabs/statuspanels.h"

#include <QResizeEvent>

static constexpr int kPanels = 3;

TStatusPanels::TStatusPanels(QWidget *parent) : QStatusBar(parent), m_strip(new QWidget(this))
{
    setSizeGripEnabled(false);
    setFixedHeight(23);
    for (int i = 0; i < kPanels; ++i) {
        m_panels[i] = new QLabel(m_strip);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
    }
    m_strip->setMinimumSize(0, 0);
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_strip, 1);
    m_strip->installEventFilter(this);
    place();
}

// The window sets every panel after each key; most keys change only the
// caret's panel, and the others need neither a new layout nor a repaint.
void TStatusPanels::setPanelText(int index, const QString &text)
{
    if (text == panelText(index))
        return;
    if (index == kPanels - 1) {
        m_lastText = text;
        m_panels[index]->setToolTip(text);
        showLastText();
        return;
    }
    m_panels[index]->setText(text);
    place();
}

QString TStatusPanels::panelText(int index) const
{
    return index == kPanels - 1 ? m_lastText : m_panels[index]->text();
}

void TStatusPanels::setPanelWidth(int index, int width)
{
    m_widths[index] = width;
    place();
}

bool TStatusPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip && event->type() == QEvent::Resize)
        showLastText();
    return QStatusBar::eventFilter(watched, event);
}

void TStatusPanels::place()
{
    int x = 0;
    for (int i = 0; i < kPanels; ++i) {
        QLabel *panel = m_panels[i];
        int width = m_widths[i];
        if (i < kPanels - 1) { // the whole text, with the room a label keeps around it
            panel->setMinimumSize(0, 0); // a label's size hint grows to its minimum size
            width = qMax(width, panel->sizeHint().width());
        }
        panel->setFixedSize(width, 20);
        panel->move(x, 0);
        x += width;
    }
    showLastText();
}

// As much of the path as the window shows, its middle left out.
void TStatusPanels::showLastText()
{
    QLabel *panel = m_panels[kPanels - 1];
    const int visible = qMin(panel->width(), m_strip->width() - panel->x());
    const int room = visible - (panel->width() - panel->contentsRect().width()) - panel->fontMetrics().horizontalAdvance(u'x');
    panel->setText(panel->fontMetrics().elidedText(m_lastText, Qt::ElideMiddle, qMax(0, room)));
}
