#pragma once
#include <QTabWidget>

class QToolButton;

#include "tabs/tabbar.h"

// The document tab control. userSelected is raised only when the user picks
// a tab; pages the program activates, inserts or removes raise nothing.
// The plus page's tab is last; when the tabs do not all fit, the strip
// scrolls and a plus button at its right end stands in for that tab. The
// user drags the other tabs to other places; the plus tab stays last.
class TPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);

    void insertPage(int index, QWidget *page, const QString &caption);
    void removePage(QWidget *page);
    void setActivePage(QWidget *page);
    QWidget *activePage() const { return currentWidget(); }
    TTabBar *tabStrip() const { return m_strip; }
    void setPlusPage(QWidget *page);

signals:
    void userSelected();
    void plusClicked();
    // A page was put in or taken out.
    void pagesChanged();

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void keepPlusReachable();
    // A tab dragged past the plus tab goes back in front of it.
    void keepPlusLast();
    int m_programmatic = 0;
    TTabBar *m_strip;
    QWidget *m_plusPage = nullptr;
    QToolButton *m_plusButton;
    bool m_placing = false;
};
