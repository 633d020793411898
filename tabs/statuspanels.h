#pragma once
#include <QLabel>
#include <QStatusBar>

// The status bar: three panels side by side at fixed widths; what does not
// fit the window is cut off at its right edge.
class TStatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);
    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    void setPanelWidth(int index, int width);
    int panelWidth(int index) const;

private:
    void place();
    QWidget *m_strip;
    QLabel *m_panels[3];
};
