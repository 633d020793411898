#include "tabs/memo.h"

#include "tabs/editortab.h"

#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QInputMethodEvent>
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
    // A long line is held as several blocks (tabs/displaybreaks.h): the
    // edit's own line breaks would copy the block's mark (Shift+Return would
    // even put in U+2028), and its deletions and overwriting would meet an
    // invisible break instead of a character.
    if (!isReadOnly() && (event->matches(QKeySequence::InsertParagraphSeparator) ||
                          event->matches(QKeySequence::InsertLineSeparator))) {
        insertTyped(QStringLiteral("\n"));
        return;
    }
    QTextCursor cursor = textCursor();
    if (!isReadOnly() && !cursor.hasSelection()) {
        const bool backward = (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) ||
                              event->matches(QKeySequence::DeleteStartOfWord);
        const bool overwriting = overwriteMode() && !event->text().isEmpty() && event->text()[0].isPrint();
        const bool forward = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord) ||
                             overwriting;
        if (backward && cursor.atBlockStart() && continuesLine(cursor.block())) {
            while (cursor.atBlockStart() && continuesLine(cursor.block()))
                cursor.setPosition(cursor.block().previous().position() + cursor.block().previous().length() - 1);
            setTextCursor(cursor);
        } else if (forward && cursor.atBlockEnd() && continuesLine(cursor.block().next())) {
            while (cursor.atBlockEnd() && continuesLine(cursor.block().next()))
                cursor.setPosition(cursor.block().next().position());
            setTextCursor(cursor);
        }
    }
    const int revision = document()->revision();
    QPlainTextEdit::keyPressEvent(event);
    keepTypedBlockShort(revision);
}

// After an edit of the user's, not after an undo: the cut joins the last
// undo step, which after an undo is not the step just taken.
void TMemo::keepTypedBlockShort(int revisionBefore)
{
    if (!isReadOnly() && document()->revision() != revisionBefore && !document()->isRedoAvailable())
        keepBlockShort(textCursor());
}

void TMemo::insertTyped(const QString &text)
{
    QTextCursor cursor = textCursor();
    insertMemoText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

static QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (isReadOnly() || (!commit.contains(u'\n') && !commit.contains(u'\r'))) {
        const int revision = document()->revision();
        QPlainTextEdit::inputMethodEvent(event);
        keepTypedBlockShort(revision);
        return;
    }
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    rest.setCommitString(QString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&rest);
    insertTyped(withLineFeeds(commit));
}

QMimeData *TMemo::createMimeDataFromSelection() const
{
    auto *mime = new QMimeData;
    mime->setText(memoSelectedText(this));
    return mime;
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    insertTyped(withLineFeeds(source->text()));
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
