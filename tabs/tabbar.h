#pragma once
#include <QTabBar>

// The strip of tab captions. A press is first offered to the window, which
// closes a tab on a middle click or a click on the caption's close area;
// a press the window does not take goes on as usual.
class TTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TTabBar(QWidget *parent = nullptr);

signals:
    // Connected directly; a handler that takes the press sets *taken.
    void mouseDown(Qt::MouseButton button, const QPoint &pos, bool *taken);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
