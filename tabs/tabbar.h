#pragma once
#include <QTabBar>

#include <functional>

// The strip of tab captions. A press is first offered to the window, which
// closes a tab on a middle click or a click on the caption's close area;
// a press the window does not take goes on as usual. The close area of a
// tab that has one is drawn as a button while the mouse is over it.
class TTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TTabBar(QWidget *parent = nullptr);

    // The rightmost pixel columns of a tab where a left press closes it.
    static constexpr int kCloseZone = 22;
    static QRect closeZone(const QRect &tabRect);
    // The width all tabs take side by side, hidden ones too.
    int widthOfAllTabs() const;
    // Which tabs have a close area.
    void setClosable(std::function<bool(int index)> closable) { m_closable = std::move(closable); }
    // Which tabs cannot be dragged to another place (the others can).
    void setFixed(std::function<bool(int index)> fixed) { m_fixed = std::move(fixed); }

signals:
    // Connected directly; a handler that takes the press sets *taken.
    void mouseDown(Qt::MouseButton button, const QPoint &pos, bool *taken);
    // Tabs came, went, or changed their captions.
    void tabsChanged();
    // A drag of a tab ended (the mouse button was let go).
    void dragEnded();
    // The context menu is asked for on the tab at `index` (-1: on no tab).
    void menuRequested(int index, const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;

private:
    void hover(int closeIndex);
    std::function<bool(int)> m_closable;
    std::function<bool(int)> m_fixed;
    bool m_pressedFixed = false; // the press was on a tab that stays where it is
    int m_hoveredClose = -1;
};
