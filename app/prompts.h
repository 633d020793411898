#pragma once
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// Every modal box and common dialog the main window shows goes through here,
// so tests can answer them.
class TPrompts
{
public:
    virtual ~TPrompts() = default;

    // A question captioned `caption`; Esc or the close box answer the escape
    // button (Cancel where offered, else No).
    virtual QMessageBox::StandardButton ask(QWidget *parent, const QString &caption, const QString &text,
                                            QMessageBox::StandardButtons buttons);
    virtual void inform(QWidget *parent, const QString &caption, const QString &text);
    virtual void error(QWidget *parent, const QString &caption, const QString &text);

    // Empty when cancelled.
    virtual QStringList openFileNames(QWidget *parent);
    // `folder` empty: the dialog's folder stays where it was. Empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &folder, const QString &fileName);
    virtual bool chooseFont(QWidget *parent, QFont *font);
    virtual bool confirmPrint(QWidget *parent, QPrinter *printer);

    static QString fileFilter();

private:
    QString m_saveFolder;
};
