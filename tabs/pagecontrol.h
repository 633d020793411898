#pragma once
#include <QTabWidget>

#include "tabs/tabbar.h"

// The document tab control. userSelected is raised only when the user picks
// a tab; pages the program activates, inserts or removes raise nothing.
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

signals:
    void userSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_programmatic = 0;
    TTabBar *m_strip;
};
