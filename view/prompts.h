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

    // A question captioned `caption`; Enter answers `defaultButton`, Esc or
    // the close box the escape button (Cancel where offered, else No). A
    // question whose Yes loses text makes the escape button its default.
    virtual QMessageBox::StandardButton ask(QWidget *parent, const QString &caption, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    static QMessageBox::StandardButton escapeButton(QMessageBox::StandardButtons buttons);
    virtual void inform(QWidget *parent, const QString &caption, const QString &text);
    virtual void error(QWidget *parent, const QString &caption, const QString &text);

    // Empty when cancelled.
    virtual QStringList openFileNames(QWidget *parent);
    // `folder` empty: the dialog's folder stays where it was. Empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &folder, const QString &fileName);
    virtual bool chooseFont(QWidget *parent, QFont *font);
    // The line to go to, from 1 to `lastLine`, `currentLine` offered; 0 when
    // cancelled. A number out of range cannot be confirmed.
    virtual int goToLine(QWidget *parent, int currentLine, int lastLine);
    virtual bool confirmPrint(QWidget *parent, QPrinter *printer);

    // The file dialogs' filters: first every plain-text file, by the name
    // patterns of text/plain and of every type derived from it, then all files.
    static QString fileFilter();
    static QStringList textFilePatterns();

    // The program ends with no one to answer (a signal, the desktop
    // session's end): every box and dialog open now closes with its escape
    // answer, as if cancelled, and until resume() none opens, each giving
    // that answer at once. No question counts as answered by the end.
    static void endAll();
    static void resume();

private:
    QString m_saveFolder;
};
