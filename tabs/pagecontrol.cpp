#include "tabs/pagecontrol.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QToolButton>

TPageControl::TPageControl(QWidget *parent)
    : QTabWidget(parent), m_strip(new TTabBar(this)), m_plusButton(new QToolButton(this))
{
    setTabBar(m_strip);
    setDocumentMode(false);
    setMovable(true);
    setTabsClosable(false);
    setUsesScrollButtons(true);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setExpanding(false);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (m_programmatic == 0)
            emit userSelected();
    });
    m_plusButton->setObjectName(QStringLiteral("plusButton"));
    m_plusButton->setText(QStringLiteral("+"));
    m_plusButton->setToolTip(QStringLiteral("New Tab"));
    m_plusButton->setAutoRaise(true);
    m_plusButton->setFocusPolicy(Qt::NoFocus);
    m_plusButton->hide();
    setCornerWidget(m_plusButton, Qt::TopRightCorner);
    connect(m_plusButton, &QToolButton::clicked, this, &TPageControl::plusClicked);
    m_strip->setClosable([this](int index) { return widget(index) != m_plusPage; });
    connect(m_strip, &TTabBar::tabsChanged, this, &TPageControl::keepPlusReachable);
    m_strip->setFixed([this](int index) { return widget(index) == m_plusPage; });
    // While a tab is dragged the plus tab may give way to it for a moment.
    connect(m_strip, &TTabBar::dragEnded, this, &TPageControl::keepPlusLast);
    connect(m_strip, &QTabBar::tabMoved, this, [this] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            keepPlusLast();
    });
}

void TPageControl::keepPlusLast()
{
    const int plus = m_plusPage ? indexOf(m_plusPage) : -1;
    if (plus < 0 || plus == count() - 1)
        return;
    ++m_programmatic;
    m_strip->moveTab(plus, count() - 1);
    --m_programmatic;
}

void TPageControl::setPlusPage(QWidget *page)
{
    m_plusPage = page;
    keepPlusReachable();
}

void TPageControl::resizeEvent(QResizeEvent *event)
{
    QTabWidget::resizeEvent(event);
    keepPlusReachable();
}

// When the tabs do not all fit, the plus button shows at the strip's right
// end, and the strip scrolls the current tab into view. The plus tab stays
// the strip's last tab all the same: a hidden last tab would keep the
// strip's right arrow disabled and its scrolling short of the last tabs.
void TPageControl::keepPlusReachable()
{
    const int plus = m_plusPage ? indexOf(m_plusPage) : -1;
    if (m_placing || plus < 0)
        return;
    m_placing = true;
    m_plusButton->setVisible(m_strip->widthOfAllTabs() > width());
    m_placing = false;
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

void TPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    emit pagesChanged();
}

void TPageControl::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    emit pagesChanged();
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
