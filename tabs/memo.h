#pragma once
#include <QPlainTextEdit>
#include <QStringList>

class QMimeData;

// The edit of one tab. It tells the window about the events the window
// reacts to; everything else it handles as a plain text edit does.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);
    // As the edit's own, but the block the cut joins stays short.
    void cut();
    // Removes the selected text, as the Delete key does; the block the
    // removal joins stays short.
    void deleteSelection();

signals:
    // Connected directly: a handler that takes the wheel accepts the event,
    // otherwise the edit scrolls as usual.
    void wheelTurned(QWheelEvent *event);
    void keyReleased();
    void mouseReleased();
    void filesDropped(const QStringList &names);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void insertTyped(const QString &text);
    void deleteWord(bool backward);
    void overwrite(const QString &text);
    void keepTypedBlockShort(int revisionBefore);
};

// Ctrl with the keypad's plus or minus: zoom keys the window handles before
// any of its widgets (or its menu) sees them.
bool isKeypadZoomKey(int key, Qt::KeyboardModifiers modifiers);

// The local files among dragged data, in native form; empty for anything
// else (text dragged inside an edit, web addresses).
QStringList droppedFileNames(const QMimeData *mime);

// Accepts a drag or drop of files as a copy. False (event untouched) when it
// carries no files.
bool acceptFileDrag(QDropEvent *event);
