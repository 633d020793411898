#include "tabs/memo.h"

#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (isKeypadZoomKey(event->key(), event->modifiers())) {
        event->ignore(); // on to the window
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    emit keyReleased();
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    emit mouseReleased();
}

void TMemo::wheelEvent(QWheelEvent *event)
{
    event->ignore();
    emit wheelTurned(event);
    if (!event->isAccepted())
        QPlainTextEdit::wheelEvent(event);
}

void TMemo::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptFileDrag(event))
        QPlainTextEdit::dragEnterEvent(event);
}

void TMemo::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptFileDrag(event))
        QPlainTextEdit::dragMoveEvent(event);
}

void TMemo::dropEvent(QDropEvent *event)
{
    if (!acceptFileDrag(event)) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    emit filesDropped(droppedFileNames(event->mimeData()));
}

bool isKeypadZoomKey(int key, Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier) && (modifiers & Qt::KeypadModifier) &&
           (key == Qt::Key_Plus || key == Qt::Key_Minus);
}

QStringList droppedFileNames(const QMimeData *mime)
{
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            names.append(QDir::toNativeSeparators(url.toLocalFile()));
    return names;
}

bool acceptFileDrag(QDropEvent *event)
{
    if (droppedFileNames(event->mimeData()).isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}
