#include "tabs/statuspanels.h"

TStatusPanels::TStatusPanels(QWidget *parent) : QStatusBar(parent), m_strip(new QWidget(this))
{
    setSizeGripEnabled(false);
    setFixedHeight(23);
    const int widths[3] = {140, 70, 1000};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(m_strip);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setFixedWidth(widths[i]);
    }
    m_strip->setMinimumSize(0, 0);
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_strip, 1);
    place();
}

void TStatusPanels::setPanelText(int index, const QString &text)
{
    m_panels[index]->setText(text);
}

QString TStatusPanels::panelText(int index) const
{
    return m_panels[index]->text();
}

void TStatusPanels::setPanelWidth(int index, int width)
{
    m_panels[index]->setFixedWidth(width);
    place();
}

int TStatusPanels::panelWidth(int index) const
{
    return m_panels[index]->width();
}

void TStatusPanels::place()
{
    int x = 0;
    for (QLabel *panel : m_panels) {
        panel->move(x, 0);
        panel->setFixedHeight(20);
        x += panel->width();
    }
}
