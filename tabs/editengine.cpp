#include "tabs/editengine.h"

#include "tabs/displaybreaks.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int kContinuesLine = QTextFormat::UserProperty + 1;
// Set on a document once it holds a display break, so a document that never
// did costs no walk over its blocks.
constexpr char kHasDisplayBreaks[] = "quilletDisplayBreaks";

bool mayHaveBreaks(const QTextDocument *document)
{
    return document->property(kHasDisplayBreaks).toBool();
}

// The mark sits in the character format of the block separator before the
// continuation, so it goes wherever that one character goes. A block format
// would not do: removing text from the start of a block into a later one
// leaves the merged block the later block's format.
QTextCharFormat breakFormat(bool continues)
{
    QTextCharFormat format;
    if (continues)
        format.setProperty(kContinuesLine, true);
    return format;
}

// The numbers of a document's continuation blocks, found by one walk over
// its blocks and kept until a change may have moved a display break: one
// that adds or removes a block, or one that both removes and adds
// characters (a change of format is reported so). Typing and deleting
// within blocks, the common case, keep them: the status bar needs them on
// every key.
class BreakIndex : public QObject
{
public:
    explicit BreakIndex(QTextDocument *document) : QObject(document), m_document(document)
    {
        setObjectName(QString::fromLatin1(kName));
        connect(document, &QTextDocument::contentsChange, this,
                [this](int, int removed, int added) { noteChange(removed, added); });
    }
    static BreakIndex *of(const QTextDocument *document)
    {
        auto *doc = const_cast<QTextDocument *>(document);
        if (auto *found = doc->findChild<QObject *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
            return static_cast<BreakIndex *>(found);
        return new BreakIndex(doc);
    }
    const QList<int> &numbers()
    {
        if (!m_current || m_document->blockCount() != m_blockCount) {
            m_numbers.clear();
            int number = 1;
            for (QTextBlock block = m_document->begin().next(); block.isValid(); block = block.next(), ++number)
                if (block.charFormat().boolProperty(kContinuesLine))
                    m_numbers.append(number);
            m_blockCount = m_document->blockCount();
            m_current = true;
        }
        return m_numbers;
    }
    void noteChange(int removed, int added)
    {
        if ((removed > 0 && added > 0) || m_document->blockCount() != m_blockCount)
            m_current = false;
        m_startsCurrent = false;
    }
    // The positions where they start: any change may move them.
    const QList<qsizetype> &starts()
    {
        if (!m_startsCurrent) {
            m_starts.clear();
            for (int number : numbers())
                m_starts.append(m_document->findBlockByNumber(number).position());
            m_startsCurrent = true;
        }
        return m_starts;
    }

private:
    static constexpr char kName[] = "quilletBreakIndex";
    QTextDocument *m_document;
    QList<int> m_numbers;
    int m_blockCount = -1;
    bool m_current = false;
    QList<qsizetype> m_starts;
    bool m_startsCurrent = false;
};

// The numbers of the continuation blocks, ascending.
QList<int> continuationNumbers(const QTextDocument *document)
{
    return mayHaveBreaks(document) ? BreakIndex::of(document)->numbers() : QList<int>();
}

QList<qsizetype> continuationStarts(const QTextDocument *document)
{
    return mayHaveBreaks(document) ? BreakIndex::of(document)->starts() : QList<qsizetype>();
}

// Starts a continuation block at the cursor: a display break, not a line break.
void insertDisplayBreak(QTextCursor &cursor)
{
    cursor.insertBlock(QTextBlockFormat(), breakFormat(true));
    cursor.document()->setProperty(kHasDisplayBreaks, true);
}

bool hasLongLine(QStringView text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > tabs::kDisplayLineLength)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void forgetDisplayBreaks(const QTextDocument *document, int removed, int added)
{
    if (mayHaveBreaks(document))
        BreakIndex::of(document)->noteChange(removed, added);
}

void moveOverBreaks(QTextCursor &cursor, bool backward)
{
    if (backward) {
        while (cursor.atBlockStart() && continuesLine(cursor.block()))
            cursor.setPosition(cursor.block().previous().position() + cursor.block().previous().length() - 1);
        return;
    }
    while (cursor.atBlockEnd() && continuesLine(cursor.block().next()))
        cursor.setPosition(cursor.block().next().position());
}

bool continuesLine(const QTextBlock &block)
{
    return block.isValid() && block.blockNumber() > 0 && block.charFormat().boolProperty(kContinuesLine);
}

// Turns the block separators of text just taken out of a document, not
// shared, into line feeds. QString::replace(QChar, QChar) takes several times
// as long.
static void separatorsToLineFeeds(QString &text)
{
    char16_t *c = reinterpret_cast<char16_t *>(text.data());
    for (char16_t *const end = c + text.size(); c != end; ++c)
        *c = *c == QChar::ParagraphSeparator ? u'\n' : *c; // a store each time: the compiler can vectorise it
}


QString documentText(const QTextDocument *document)
{
    if (mayHaveBreaks(document))
        return documentText(document, 0, document->characterCount() - 1);
    QString text = document->toRawText();
    separatorsToLineFeeds(text);
    return text;
}

// Block by block: a cursor's selection would be cheaper to take, but placing
// a cursor lays out the block it stands in.
QString documentText(const QTextDocument *document, int from, int to)
{
    const bool breaks = mayHaveBreaks(document);
    QString text;
    text.reserve(qMax(0, to - from));
    QTextBlock block = document->findBlock(from);
    // A block's position is found in a tree: counted on instead.
    for (int start = block.position(); block.isValid() && start <= to; block = block.next()) {
        const QString chars = block.text();
        const int first = qMax(from, start) - start;
        const int last = int(qMin<qsizetype>(to, start + chars.size())) - start;
        if (last > first)
            text.append(QStringView(chars).sliced(first, last - first));
        const int separator = start + int(chars.size());
        const QTextBlock next = block.next();
        if (next.isValid() && separator >= from && separator < to && !(breaks && continuesLine(next)))
            text.append(u'\n');
        start = separator + 1;
    }
    return text;
}

qsizetype textPieceEnd(const QTextDocument *document, qsizetype from, qsizetype length)
{
    const qsizetype end = document->characterCount() - 1;
    if (end - from <= length)
        return end;
    const QTextBlock block = document->findBlock(int(from + length));
    if (block.position() > from)
        return block.position();
    return block.next().isValid() ? block.next().position() : end;
}

qsizetype documentTextLength(const QTextDocument *document)
{
    return document->characterCount() - 1 - continuationNumbers(document).size();
}

// Counted in block numbers, which stay put while typing moves the starts.
qsizetype documentTextPosition(const QTextDocument *document, qsizetype documentPosition)
{
    if (!mayHaveBreaks(document))
        return documentPosition;
    const QList<int> &numbers = BreakIndex::of(document)->numbers();
    QTextBlock found = document->findBlock(int(documentPosition));
    const int block = found.isValid() ? found.blockNumber() : document->blockCount() - 1;
    return documentPosition - (std::upper_bound(numbers.cbegin(), numbers.cend(), block) - numbers.cbegin());
}

void setMemoText(QPlainTextEdit *memo, const QString &text)
{
    QTextDocument *document = memo->document();
    if (!hasLongLine(text)) {
        memo->setPlainText(text);
        if (mayHaveBreaks(document))
            document->setProperty(kHasDisplayBreaks, false); // no undo step brings one back
        return;
    }
    memo->setPlainText(QString());
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    insertMemoText(cursor, text);
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    memo->moveCursor(QTextCursor::Start);
}

void insertMemoText(QTextCursor &cursor, QStringView text)
{
    // An edit block left open (memory running out halfway) would silence
    // the document's change signals for good.
    struct EditBlock
    {
        QTextCursor &cursor;
        explicit EditBlock(QTextCursor &c) : cursor(c) { cursor.beginEditBlock(); }
        ~EditBlock() { cursor.endEditBlock(); }
    } editBlock(cursor);
    cursor.removeSelectedText();
    moveOverBreaks(cursor);
    if (text.startsWith(u'\n') && cursor.atBlockStart() && continuesLine(cursor.block())) {
        cursor.setBlockCharFormat(breakFormat(false)); // the display break becomes the line break
        text = text.sliced(1);
    }
    // Runs of text without a display break go in with one insertText, its
    // line breaks with a clean format.
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(text.sliced(runStart, end - runStart).toString(), breakFormat(false));
        runStart = end;
    };
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const qsizetype used = lineStart == 0 ? cursor.positionInBlock() : 0;
        if (lineEnd - lineStart + used > tabs::kDisplayLineLength) {
            for (qsizetype cut : tabs::displayBreaks(text.sliced(lineStart, lineEnd - lineStart),
                                                     tabs::kDisplayLineLength, used)) {
                flush(lineStart + cut);
                insertDisplayBreak(cursor);
            }
        }
        lineStart = lineEnd + 1;
    }
    flush(text.size());
    const QTextBlock block = cursor.block();
    if (block.length() - 1 > tabs::kDisplayLineLength && !cursor.atBlockEnd() &&
        tabs::mayBreakBefore(block.text(), cursor.positionInBlock())) {
        insertDisplayBreak(cursor);
        cursor.setPosition(cursor.position() - 1); // behind the text put in
    }
}

void keepBlockShort(const QTextCursor &at)
{
    const QTextBlock block = at.block();
    if (block.length() - 1 <= tabs::kDisplayLineLength + tabs::kDisplayLineLength / 8)
        return;
    const QString text = block.text();
    const int start = block.position();
    QTextCursor cursor(at.document());
    cursor.joinPreviousEditBlock(); // undone with the typing that grew the block
    const QList<qsizetype> cuts = tabs::displayBreaks(text);
    for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
        cursor.setPosition(start + int(*cut));
        insertDisplayBreak(cursor);
    }
    cursor.endEditBlock();
}

QString memoSelectedText(const QPlainTextEdit *memo)
{
    const QTextCursor cursor = memo->textCursor();
    return documentText(memo->document(), cursor.selectionStart(), cursor.selectionEnd());
}

int memoTextPosition(const QPlainTextEdit *memo, int documentPosition)
{
    return int(documentTextPosition(memo->document(), documentPosition));
}

int memoDocumentPosition(const QPlainTextEdit *memo, int textPosition)
{
    return int(documentPositionOfText(memo->document(), textPosition));
}

qsizetype documentPositionOfText(const QTextDocument *document, qsizetype textPosition)
{
    return tabs::documentPosition(textPosition, continuationStarts(document));
}

void replaceMemoText(QPlainTextEdit *memo, const QString &text)
{
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    insertMemoText(cursor, text);
}


void documentLineColumn(const QTextDocument *document, qsizetype position, qsizetype *line, qsizetype *column)
{
    QTextBlock block = document->findBlock(int(position));
    if (!block.isValid())
        block = document->lastBlock();
    *line = block.blockNumber();
    *column = position - block.position();
    if (!mayHaveBreaks(document))
        return;
    for (QTextBlock b = block; continuesLine(b); b = b.previous())
        *column += b.previous().length() - 1;
    const QList<int> &numbers = BreakIndex::of(document)->numbers();
    *line -= std::upper_bound(numbers.cbegin(), numbers.cend(), int(*line)) - numbers.cbegin();
}

int memoSelectionLength(const QPlainTextEdit *memo)
{
    const QTextCursor cursor = memo->textCursor();
    if (!cursor.hasSelection())
        return 0;
    return memoTextPosition(memo, cursor.selectionEnd()) - memoTextPosition(memo, cursor.selectionStart());
}

qsizetype documentLineCount(const QTextDocument *document)
{
    return document->blockCount() - continuationNumbers(document).size();
}

qsizetype documentLineStart(const QTextDocument *document, qsizetype line)
{
    // The line's first block is the one whose number, less the continuations
    // before it, is the line.
    const QList<int> numbers = continuationNumbers(document);
    qsizetype number = line;
    for (int continuation : numbers) {
        if (continuation > number)
            break;
        ++number;
    }
    return document->findBlockByNumber(int(number)).position();
}


void appendMemoPiece(QPlainTextEdit *memo, QStringView text, bool restart, bool joinLastStep)
{
    QTextCursor cursor(memo->document());
    if (restart)
        cursor.select(QTextCursor::Document);
    else
        cursor.movePosition(QTextCursor::End);
    if (joinLastStep)
        cursor.joinPreviousEditBlock();
    insertMemoText(cursor, text);
    if (joinLastStep)
        cursor.endEditBlock();
}

void setMemoUndoEnabled(QPlainTextEdit *memo, bool enabled)
{
    memo->document()->setUndoRedoEnabled(enabled);
}

void dropLastMemoStep(QPlainTextEdit *memo)
{
    memo->document()->undo();
    memo->document()->clearUndoRedoStacks(QTextDocument::RedoStack);
}
