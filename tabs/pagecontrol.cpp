#include "tabs/pagecontrol.h"

#include <QKeyEvent>
#include <QTabBar>

TPageControl::TPageControl(QWidget *parent) : QTabWidget(parent), m_strip(new TTabBar(this))
{
    setTabBar(m_strip);
    setDocumentMode(false);
    setMovable(false);
    setTabsClosable(false);
    setUsesScrollButtons(true);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setExpanding(false);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (m_programmatic == 0)
            emit userSelected();
    });
}

void TPageControl::insertPage(int index, QWidget *page, const QString &caption)
{
    ++m_programmatic;
    insertTab(index, page, caption);
    --m_programmatic;
}

void TPageControl::removePage(QWidget *page)
{
    ++m_programmatic;
    const int index = indexOf(page);
    if (index >= 0)
        removeTab(index);
    --m_programmatic;
}

void TPageControl::setActivePage(QWidget *page)
{
    ++m_programmatic;
    setCurrentWidget(page);
    --m_programmatic;
}

void TPageControl::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+PgUp/PgDn do not switch documents here.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            event->ignore();
            return;
        default:
            break;
        }
    }
    QTabWidget::keyPressEvent(event);
}
