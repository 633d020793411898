#include "tabs/memo.h"

#include "tabs/editengine.h"

#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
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
        // Ctrl+Alt: AltGr on Windows. A shortcut may carry a letter as its text.
        const auto chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool overwriting = overwriteMode() && !event->text().isEmpty() && event->text()[0].isPrint() &&
                                 (!chord || chord == (Qt::ControlModifier | Qt::AltModifier));
        const bool forward = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord) ||
                             overwriting;
        if (backward || forward) {
            const int caret = cursor.position();
            moveOverBreaks(cursor, backward);
            if (cursor.position() != caret)
                setTextCursor(cursor);
        }
        const bool wordBack = event->matches(QKeySequence::DeleteStartOfWord);
        if (wordBack || event->matches(QKeySequence::DeleteEndOfWord)) {
            const int revision = document()->revision();
            deleteWord(wordBack);
            keepTypedBlockShort(revision);
            return;
        }
        if (overwriting) {
            const int revision = document()->revision();
            overwrite(event->text());
            keepTypedBlockShort(revision);
            return;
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

// The edit's own overwriting lets its undo join the removal of the
// character typed over to a deletion just before: undo then loses that
// character. Here the removal follows the insertion in one edit block.
void TMemo::overwrite(const QString &text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const bool over = !cursor.atBlockEnd();
    cursor.insertText(text);
    if (over)
        cursor.deleteChar(); // after the insertion: no removal of its own to join
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TMemo::cut()
{
    const int revision = document()->revision();
    QPlainTextEdit::cut();
    keepTypedBlockShort(revision);
}

void TMemo::deleteSelection()
{
    QTextCursor cursor = textCursor();
    if (isReadOnly() || !cursor.hasSelection())
        return;
    const int revision = document()->revision();
    cursor.removeSelectedText();
    setTextCursor(cursor);
    keepTypedBlockShort(revision);
}

// The edit's word steps treat a run of punctuation from this set as one
// word and a run of any other characters but spaces (symbols and emoji
// included) as another.
static int wordKind(QChar c)
{
    if (c.isSpace())
        return 0;
    return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c) ? 1 : 2;
}

// Whether the edit's word step would go on from `left` to `right` were they
// in one block.
static bool sameWord(QChar left, QChar right)
{
    return wordKind(left) != 0 && wordKind(left) == wordKind(right);
}

// Word deletion as on one line: where the edit's word step stops at a
// display break inside a word, or inside the spaces before one, it goes on.
void TMemo::deleteWord(bool backward)
{
    QTextCursor cursor = textCursor();
    const int caret = cursor.position();
    cursor.movePosition(backward ? QTextCursor::PreviousWord : QTextCursor::NextWord, QTextCursor::KeepAnchor);
    for (;;) {
        const QTextBlock block = cursor.block();
        if (backward && cursor.atBlockStart() && continuesLine(block)) {
            const QString before = block.previous().text();
            const QString crossed = documentText(document(), cursor.position(), caret);
            const bool inWord = !before.isEmpty() && !crossed.isEmpty() && sameWord(before.back(), crossed.front());
            // The step over a line break stops there, as on one line.
            if (crossed.contains(u'\n') || (!inWord && !crossed.trimmed().isEmpty()))
                break;
            cursor.setPosition(block.previous().position() + int(before.size()), QTextCursor::KeepAnchor);
            cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        } else if (!backward && cursor.atBlockEnd() && continuesLine(block.next())) {
            const QString here = block.text();
            const QString after = block.next().text();
            const bool inWord = !here.isEmpty() && !after.isEmpty() && sameWord(here.back(), after.front());
            const bool spaces = !after.isEmpty() && after.front().isSpace();
            if (!inWord && !spaces)
                break;
            cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
            cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        } else {
            break;
        }
    }
    cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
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
