#include "tabs/textbuffer.h"

#include "tabs/editortab.h"
#include "tabs/textbuffer_p.h"

#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTextDocument>

TextBuffer::TextBuffer(std::unique_ptr<Private> engine, QObject *parent) : QObject(parent), d(std::move(engine))
{
    connect(d->document(), &QTextDocument::contentsChange, this, &TextBuffer::noteChange);
}

TextBuffer::~TextBuffer() = default;

qsizetype TextBuffer::length() const
{
    return documentTextLength(d->document());
}

bool TextBuffer::isEmpty() const
{
    return d->document()->isEmpty();
}

QString TextBuffer::text() const
{
    return documentText(d->document());
}

QString TextBuffer::text(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return QString();
    return documentText(d->document(), int(d->documentPosition(from)), int(d->documentPosition(to)));
}

void TextBuffer::forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength) const
{
    const QTextDocument *document = d->document();
    const qsizetype end = document->characterCount() - 1;
    for (qsizetype from = 0; from < end;) {
        const qsizetype to = textPieceEnd(document, from, pieceLength);
        take(documentText(document, int(from), int(to)));
        from = to;
    }
}

qsizetype TextBuffer::pieceEnd(qsizetype from, qsizetype length) const
{
    const QTextDocument *document = d->document();
    return documentTextPosition(document, textPieceEnd(document, d->documentPosition(from), length));
}

int TextBuffer::lineCount() const
{
    return memoLineCount(d->edit);
}

qsizetype TextBuffer::lineStart(int line) const
{
    return documentTextPosition(d->document(), memoLineStart(d->edit, line));
}

void TextBuffer::lineColumn(qsizetype position, int *line, int *column) const
{
    documentLineColumn(d->document(), d->documentPosition(position), line, column);
}

void TextBuffer::setText(const QString &text)
{
    setMemoText(d->edit, text);
}

void TextBuffer::replaceText(const QString &text)
{
    replaceMemoText(d->edit, text);
}

bool TextBuffer::isUndoAvailable() const
{
    return d->document()->isUndoAvailable();
}

bool TextBuffer::isRedoAvailable() const
{
    return d->document()->isRedoAvailable();
}

void TextBuffer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TextBuffer::changed))
        m_length = length();
}

// The document reports a change in its own positions, display breaks
// included. What lies before `position` and after the characters added is
// unchanged, so the change in the text is found from those two ends.
void TextBuffer::noteChange(int position, int removed, int added)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TextBuffer::changed)))
        return;
    const QTextDocument *document = d->document();
    forgetDisplayBreaks(document, removed, added); // this may be heard before the index hears it
    const qsizetype lengthNow = length();
    const qsizetype end = qMin<qsizetype>(position + added, document->characterCount() - 1);
    const qsizetype from = documentTextPosition(document, position);
    const qsizetype keptEnd = lengthNow - documentTextPosition(document, end);
    const qsizetype before = m_length;
    m_length = lengthNow;
    emit changed(from, qMax<qsizetype>(0, before - from - keptEnd), qMax<qsizetype>(0, lengthNow - from - keptEnd));
}

qsizetype TextBuffer::Private::documentPosition(qsizetype textPosition) const
{
    return documentPositionOfText(document(), textPosition);
}

QTextDocument *TextBuffer::Private::document() const
{
    return edit->document();
}
