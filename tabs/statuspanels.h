#pragma once
#include <QLabel>
#include <QStatusBar>

// The status bar: three panels side by side. The first two are at least as
// wide as set and grow to show their whole text; the last one shows what
// fits of its text, elided in the middle, and the whole text as its tooltip.
class TStatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);
    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    void setPanelWidth(int index, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void showLastText();
    QWidget *m_strip;
    QLabel *m_panels[3];
    int m_widths[3] = {140, 70, 1000};
    QString m_lastText;
};
