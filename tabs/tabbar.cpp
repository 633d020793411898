/*
 * A tab bar that reports presses, releases, menu requests and tab changes by signals and
 * highlights the close mark under the mouse. Mouse moves and leaving go through hover(), which
 * keeps one tab index, or -1 for none, and paintEvent draws from it. The callbacks m_fixed and
 * m_closable are asked about a tab by index; an unset one counts as no.
 */
#include "tabs/tabbar.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

TTabBar::TTabBar(QWidget *parent) : QTabBar(parent)
{
    setMouseTracking(true);
}

QRect TTabBar::closeZone(const QRect &tabRect)
{
    return QRect(tabRect.x() + tabRect.width() - kCloseZone, tabRect.y(), kCloseZone, tabRect.height());
}

int TTabBar::widthOfAllTabs() const
{
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width += tabSizeHint(i).width();
    return width;
}

void TTabBar::mousePressEvent(QMouseEvent *event)
{
    bool taken = false;
    // The answer comes back through a pointer to a local, so a slot must be connected directly; a
    // queued one would write after this returned.
    emit mouseDown(event->button(), event->position().toPoint(), &taken);
    if (taken) {
        event->accept();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    m_pressedFixed = event->button() == Qt::LeftButton && index >= 0 && m_fixed && m_fixed(index);
    QTabBar::mousePressEvent(event);
}

void TTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes its own drag first; dragEnded follows every release, even when
    // nothing was dragged.
    QTabBar::mouseReleaseEvent(event);
    m_pressedFixed = false;
    emit dragEnded();
}

void TTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(tabAt(event->pos()), event->globalPos());
    event->accept();
}

void TTabBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int index = tabAt(at);
    const bool onClose = index >= 0 && m_closable && m_closable(index) && closeZone(tabRect(index)).contains(at);
    // Done before the return below, so the highlight keeps up while a fixed tab is held.
    hover(onClose ? index : -1);
    if (m_pressedFixed && (event->buttons() & Qt::LeftButton))
        return; // a fixed tab is not dragged
    QTabBar::mouseMoveEvent(event);
}

void TTabBar::leaveEvent(QEvent *event)
{
    hover(-1);
    QTabBar::leaveEvent(event);
}

void TTabBar::hover(int closeIndex)
{
    if (closeIndex == m_hoveredClose)
        return;
    m_hoveredClose = closeIndex;
    update();
}

// The caption's close mark stays as it is; under the mouse a raised button
// is drawn around it, see-through so the mark shows.
void TTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    if (m_hoveredClose < 0 || m_hoveredClose >= count())
        return;
    QPainter painter(this);
    // A zone 20 wide and 24 high gives a button 16 by 16.
    const QRect zone = closeZone(tabRect(m_hoveredClose)).adjusted(1, 4, -3, -4);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlpha(70);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(zone).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void TTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    // Inserting shifts the indexes, so the kept one could mean another tab; the next mouse move
    // sets it again.
    m_hoveredClose = -1;
    emit tabsChanged();
}

void TTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    m_hoveredClose = -1;
    emit tabsChanged();
}

void TTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    emit tabsChanged();
}
