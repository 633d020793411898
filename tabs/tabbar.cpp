#include "tabs/tabbar.h"

#include <QMouseEvent>

TTabBar::TTabBar(QWidget *parent) : QTabBar(parent) {}

void TTabBar::mousePressEvent(QMouseEvent *event)
{
    bool taken = false;
    emit mouseDown(event->button(), event->position().toPoint(), &taken);
    if (taken) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}
