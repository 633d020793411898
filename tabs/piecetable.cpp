/*
 * Keeps a text as a tree of pieces, each a stretch of characters in a chunk, ordered by position
 * and balanced by random priorities. An edit splits the tree at both ends of the change and merges
 * the new text in between. Nodes are not changed once built: the path to a change is copied and
 * the rest shared, so an old root still stands for the whole old text. Undo steps, the saved state
 * and snapshots are therefore kept roots, and comparing root pointers tells whether the text is
 * back at one. Edits update root and history first and emit their signals last.
 */
#include "tabs/piecetable.h"

#include "platform/asciicase.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace pieces {

// Text the table holds: the text it was given, or room that typed text is
// appended to. Its characters never move and, once written, never change,
// so a snapshot may read them on another thread while more are appended.
struct Chunk
{
    // Owns the characters that `data` points into, so it must not be reassigned or resized while
    // pieces refer to the chunk.
    QString storage;
    char16_t *data = nullptr;
    qsizetype capacity = 0;
    // Written so far; used, breaks and kinds are read and grown on the owner's
    // thread only.
    qsizetype used = 0;
    std::vector<qsizetype> breaks; // offsets of the '\n' characters
    // Either empty or one byte for each entry of `breaks`, at the same index.
    QByteArray kinds;              // what each was read as, if known

    // Counts the breaks in [from, to) by two binary searches, which need `breaks` sorted. With
    // breaks at 3, 7 and 9, breaksIn(4, 9) is 1: the one at 7 counts, the one at `to` does not.
    qsizetype breaksIn(qsizetype from, qsizetype to) const
    {
        return std::lower_bound(breaks.begin(), breaks.end(), to) - std::lower_bound(breaks.begin(), breaks.end(), from);
    }
    // The offset of the n-th break (from 0) at `from` or after.
    qsizetype breakAfter(qsizetype from, qsizetype n) const
    {
        // The iterator is dereferenced unchecked: the caller must know from its own counts that
        // such a break exists.
        return *(std::lower_bound(breaks.begin(), breaks.end(), from) + n);
    }
};

// Called for the characters just put behind all earlier ones, so the offsets appended here keep
// `breaks` in ascending order.
static void noteBreaks(Chunk &chunk, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (chunk.data[i] == u'\n')
            chunk.breaks.push_back(i);
}

TextContent TextContent::of(QString text, QByteArray kinds)
{
    auto chunk = std::make_shared<Chunk>();
    chunk->storage = std::move(text);
    // A given text fills its chunk completely. pieceFor() thus finds no room in it and starts
    // another chunk, which keeps `kinds` in step with `breaks`.
    chunk->capacity = chunk->used = chunk->storage.size();
    // The non-const data() detaches the string from any other holder of it, so the pointer is to
    // this chunk's own copy.
    chunk->data = chunk->capacity ? reinterpret_cast<char16_t *>(chunk->storage.data()) : nullptr;
    noteBreaks(*chunk, 0, chunk->used);
    // Kinds that do not match the breaks in number cannot be assigned to them and are dropped; the
    // breaks then count as of unknown kind.
    if (kinds.size() == qsizetype(chunk->breaks.size()))
        chunk->kinds = std::move(kinds);
    return {std::move(chunk)};
}

QString TextContent::text() const
{
    return chunk ? chunk->storage : QString();
}

// A node of the tree: one piece, and the sums of the subtree below it.
struct Node
{
    // An index into the list of chunks, not a pointer: that list may only grow while any root
    // built on it is still in use.
    quint32 chunk;
    qsizetype start;
    qsizetype length;
    qsizetype breaks;
    // Heap order: no child has a higher priority than its parent. merge() chooses by it and copied
    // nodes keep theirs.
    quint32 priority;
    NodePtr left;
    NodePtr right;
    // Both sums include the node's own piece; make() is the place that computes them.
    qsizetype sumLength;
    qsizetype sumBreaks;
};

namespace {

qsizetype lengthOf(const NodePtr &n)
{
    return n ? n->sumLength : 0;
}

qsizetype breaksOf(const NodePtr &n)
{
    return n ? n->sumBreaks : 0;
}

struct Piece
{
    quint32 chunk;
    qsizetype start;
    qsizetype length;
    qsizetype breaks;
};

Piece pieceOf(const Node &n)
{
    return {n.chunk, n.start, n.length, n.breaks};
}

NodePtr make(const Piece &p, quint32 priority, NodePtr left, NodePtr right)
{
    auto n = std::make_shared<Node>();
    n->chunk = p.chunk;
    n->start = p.start;
    n->length = p.length;
    n->breaks = p.breaks;
    n->priority = priority;
    // The sums are taken before the children are moved into the node, as left and right are null
    // afterwards.
    n->sumLength = lengthOf(left) + p.length + lengthOf(right);
    n->sumBreaks = breaksOf(left) + p.breaks + breaksOf(right);
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
}

// A random priority keeps the tree shallow on average whatever the order of the edits, even when
// they all come at one place.
NodePtr leaf(const Piece &p)
{
    return make(p, QRandomGenerator::global()->generate(), nullptr, nullptr);
}

// All text of `a` comes before all of `b`. Only nodes along the right edge of `a` and the left
// edge of `b` are copied; the other subtrees are shared with the old trees.
NodePtr merge(const NodePtr &a, const NodePtr &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority)
        return make(pieceOf(*a), a->priority, a->left, merge(a->right, b));
    return make(pieceOf(*b), b->priority, merge(a, b->left), b->right);
}

using Chunks = std::vector<std::shared_ptr<Chunk>>;

// The first `at` characters, and the rest; a piece split in two if need be.
std::pair<NodePtr, NodePtr> split(const NodePtr &t, qsizetype at, const Chunks &chunks)
{
    if (!t)
        return {};
    const qsizetype left = lengthOf(t->left);
    // A cut exactly at either end of this node's piece goes down into a child, so the piece stays
    // whole and no empty piece arises.
    if (at <= left) {
        auto [a, b] = split(t->left, at, chunks);
        return {a, make(pieceOf(*t), t->priority, b, t->right)};
    }
    if (at >= left + t->length) {
        auto [a, b] = split(t->right, at - left - t->length, chunks);
        return {make(pieceOf(*t), t->priority, t->left, a), b};
    }
    // Here the cut lies strictly inside the piece. With 10 characters to the left, a piece of 5
    // and `at` 12, the head gets 2 characters and the tail 3.
    const qsizetype cut = t->start + (at - left);
    const Chunk &chunk = *chunks[t->chunk];
    const qsizetype before = chunk.breaksIn(t->start, cut);
    const Piece head{t->chunk, t->start, cut - t->start, before};
    const Piece tail{t->chunk, cut, t->start + t->length - cut, t->breaks - before};
    // The halves have new priorities, which may be higher than those of the subtrees beside them,
    // so they are merged in rather than set above them directly.
    return {merge(t->left, leaf(head)), merge(leaf(tail), t->right)};
}

// The tree with its last piece longer by `length` characters holding
// `breaks` line breaks.
NodePtr extendLast(const NodePtr &t, qsizetype length, qsizetype breaks)
{
    // The tree must not be empty, and the added characters must lie directly behind the last piece
    // in its chunk. The right edge is copied, so roots kept elsewhere still see the shorter piece.
    Piece p = pieceOf(*t);
    if (t->right)
        return make(p, t->priority, t->left, extendLast(t->right, length, breaks));
    p.length += length;
    p.breaks += breaks;
    return make(p, t->priority, t->left, nullptr);
}

const Node *lastNode(const NodePtr &t)
{
    const Node *n = t.get();
    while (n && n->right)
        n = n->right.get();
    return n;
}

// Calls take(characters, count) for the text in [from, to) of the subtree
// that starts at `base`, in order.
template <typename Take>
void visit(const Node *t, qsizetype base, qsizetype from, qsizetype to, const Chunks &chunks, Take &take)
{
    // Subtrees wholly outside the range are skipped, so reading a short range costs little more
    // than the way down to it.
    if (!t || to <= base || from >= base + t->sumLength)
        return;
    visit(t->left.get(), base, from, to, chunks, take);
    const qsizetype begin = base + lengthOf(t->left);
    const qsizetype end = begin + t->length;
    const qsizetype s = std::max(from, begin);
    const qsizetype e = std::min(to, end);
    if (s < e)
        take(chunks[t->chunk]->data + t->start + (s - begin), e - s);
    visit(t->right.get(), end, from, to, chunks, take);
}

// Walks the whole tree in text order and gives `take` each node with the position in the text at
// which its piece begins.
template <typename Take>
void visitPieces(const Node *t, qsizetype base, Take &take)
{
    if (!t)
        return;
    visitPieces(t->left.get(), base, take);
    const qsizetype begin = base + lengthOf(t->left);
    take(*t, begin);
    visitPieces(t->right.get(), begin + t->length, take);
}

// Room in a chunk for typed text; a longer insertion gets a chunk of just its own size.
constexpr qsizetype kChunkRoom = qsizetype(1) << 16;
// The size up to which find() doubles its window. A needle of more than 16384 characters starts
// with a larger one, four times its length.
constexpr qsizetype kFindWindow = qsizetype(1) << 16;

// Only a to z are folded, one character for one, so offsets in the folded text are those in the
// original. Other letters match only as they are.
void foldAscii(char16_t *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= u'a' && p[i] <= u'z')
            p[i] = char16_t(p[i] - 32);
}

// Holds the root and its own list of the chunks, which keeps both alive: later edits, or a new
// content that clears the table's list, do not change what it reads.
class PieceSnapshot : public TextSnapshot
{
public:
    PieceSnapshot(NodePtr root, const Chunks &chunks) : m_root(std::move(root)), m_chunks(chunks.begin(), chunks.end())
    {
    }
    qsizetype length() const override { return lengthOf(m_root); }
    // pieceLength must be at least 1, since the last character of each stretch is looked at. It is
    // a limit but for a rejoined pair, which is handed on as two characters even when the limit is
    // 1.
    void forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength) const override
    {
        // A pair's high half held back when a piece ends with it, so that
        // no piece handed on ends inside a pair.
        QString carry;
        auto handOn = [&](const char16_t *p, qsizetype n) {
            while (n > 0) {
                qsizetype count = std::min(n, pieceLength);
                const bool splitsPair = QChar::isHighSurrogate(p[count - 1]);
                // With pieceLength 4 and a text of "abc", a pair and "d", the first stretch ends
                // in the high half: "abc" is handed on and the half held back, then the pair goes
                // out by itself, then "d".
                if (!carry.isEmpty()) { // with its low half, if that is what follows
                    if (QChar::isLowSurrogate(p[0])) {
                        carry.append(QChar(p[0]));
                        ++p;
                        --n;
                    }
                    take(carry);
                    carry.clear();
                    // Taking the low half may have used up the last character, so `n` has to be
                    // tested again before more is read.
                    continue;
                }
                if (splitsPair) {
                    if (count > 1)
                        take(QStringView(p, count - 1));
                    carry = QString(QChar(p[count - 1]));
                } else {
                    take(QStringView(p, count));
                }
                p += count;
                n -= count;
            }
        };
        // `carry` lives on between the calls for single tree pieces, so a pair whose halves lie in
        // different pieces is joined too.
        visit(m_root.get(), 0, 0, length(), m_chunks, handOn);
        // An unpaired high half at the very end of the text is still handed on, so that no
        // character is lost.
        if (!carry.isEmpty())
            take(carry);
    }

private:
    NodePtr m_root;
    Chunks m_chunks;
};

} // namespace
} // namespace pieces

using namespace pieces;

// One undo step: the trees before and after it, and the change between
// them as the text before it and after it share a start and an end.
struct PieceTable::Step
{
    NodePtr before;
    NodePtr after;
    qsizetype lengthBefore;
    qsizetype same;    // characters at the start that the step left alone
    qsizetype sameEnd; // and at the end
    // Typing that may still join it: where it goes on, and how.
    enum class Kind { Other, Insert, Remove } kind = Kind::Other;
    qsizetype at = 0;

    qsizetype from() const { return same; }
    qsizetype removed() const { return lengthBefore - same - sameEnd; }
    qsizetype added() const { return lengthOf(after) - same - sameEnd; }
    // Widens the step by one more edit, given as positions in the text just before that edit. The
    // tail is counted from the end, so earlier insertions do not shift it. Starting from 10
    // characters, replacing 1 at position 6 by 2 leaves same 6 and sameEnd 3; then an edit of 1 at
    // position 2 of the 11 leaves 2 and 3.
    void take(qsizetype from, qsizetype removed, qsizetype lengthNow)
    {
        same = std::min(same, from);
        sameEnd = std::min(sameEnd, lengthNow - from - removed);
    }
};

struct PieceTable::Group
{
    Step step;
};

PieceTable::PieceTable(QObject *parent) : TextBuffer(parent)
{
    m_savedKnown = true; // an empty text is the one on disk until told otherwise
}

PieceTable::~PieceTable() = default;

qsizetype PieceTable::length() const
{
    return lengthOf(m_root);
}

// Positions out of range are clamped, and an end before the start gives an empty string.
QString PieceTable::text(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, length());
    to = std::clamp<qsizetype>(to, from, length());
    QString out;
    out.reserve(to - from);
    auto take = [&out](const char16_t *p, qsizetype n) { out.append(QStringView(p, n)); };
    visit(m_root.get(), 0, from, to, m_chunks, take);
    return out;
}

qsizetype PieceTable::pieceEnd(qsizetype from, qsizetype length) const
{
    const qsizetype total = this->length();
    const qsizetype end = std::min(total, from + std::max<qsizetype>(length, 1));
    // With a pair at 4 and 5, pieceEnd(0, 5) gives 4, leaving the pair to the next piece.
    // pieceEnd(4, 1) gives 6, as stopping at 4 would make no progress.
    if (end >= total || !text(end - 1, end).at(0).isHighSurrogate())
        return end;
    return end - 1 > from ? end - 1 : end + 1;
}

qsizetype PieceTable::lineCount() const
{
    // An empty text has one line, and a final break is followed by an empty last line.
    return breaksOf(m_root) + 1;
}

qsizetype PieceTable::lineStart(qsizetype line) const
{
    // Lines count from 0. One below the range gives the start of the text, one beyond it the end.
    if (line <= 0)
        return 0;
    if (line > breaksOf(m_root))
        return length();
    qsizetype n = line; // the n-th break ends the line before
    qsizetype base = 0;
    const Node *t = m_root.get();
    // `base` is the count of characters before the subtree `t`, and `n` the break sought within
    // it, from 1. As n stays at least 1, a missing left child with its 0 breaks is never entered.
    while (t) {
        if (n <= breaksOf(t->left)) {
            t = t->left.get();
            continue;
        }
        n -= breaksOf(t->left);
        base += lengthOf(t->left);
        if (n <= t->breaks)
            return base + (m_chunks[t->chunk]->breakAfter(t->start, n - 1) - t->start) + 1;
        n -= t->breaks;
        base += t->length;
        t = t->right.get();
    }
    return length();
}

// Counts the breaks in [0, position). A break at `position` itself does not count, so a '\n'
// belongs to the line it ends.
qsizetype PieceTable::breaksBefore(qsizetype position) const
{
    qsizetype breaks = 0;
    const Node *t = m_root.get();
    while (t && position > 0) {
        const qsizetype left = lengthOf(t->left);
        if (position <= left) {
            t = t->left.get();
            continue;
        }
        breaks += breaksOf(t->left);
        position -= left;
        if (position <= t->length)
            return breaks + m_chunks[t->chunk]->breaksIn(t->start, t->start + position);
        breaks += t->breaks;
        position -= t->length;
        t = t->right.get();
    }
    return breaks;
}

// Line and column count from 0, the column in UTF-16 units, and either pointer may be null.
void PieceTable::lineColumn(qsizetype position, qsizetype *line, qsizetype *column) const
{
    position = std::clamp<qsizetype>(position, 0, length());
    const qsizetype l = breaksBefore(position);
    if (line)
        *line = l;
    if (column)
        *column = position - lineStart(l);
}

NodePtr PieceTable::pieceFor(QStringView text)
{
    const qsizetype n = text.size();
    // If the text does not fit into the last chunk, a new one is begun and the room left in the
    // old one stays unused; a piece cannot span two chunks.
    if (m_chunks.empty() || m_chunks.back()->capacity - m_chunks.back()->used < n) {
        auto chunk = std::make_shared<Chunk>();
        chunk->capacity = std::max(n, kChunkRoom);
        chunk->storage = QString(chunk->capacity, Qt::Uninitialized);
        chunk->data = reinterpret_cast<char16_t *>(chunk->storage.data());
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = *m_chunks.back();
    const qsizetype start = chunk.used;
    // Writes only behind `used`, where no piece points yet, so older trees and snapshots keep
    // reading the same characters.
    std::copy(text.utf16(), text.utf16() + n, chunk.data + start);
    chunk.used += n;
    noteBreaks(chunk, start, chunk.used);
    return leaf({quint32(m_chunks.size() - 1), start, n, qsizetype(chunk.breaks.size()) - chunk.breaksIn(0, start)});
}

bool PieceTable::mergesWithLast(qsizetype from, qsizetype to, QStringView text) const
{
    // Only a typing step that led to the present tree can be extended, and not inside a
    // transaction, which collects its edits in a step of its own.
    if (!m_typing || m_transactionDepth || m_undo.empty() || m_undo.back().after != m_root)
        return false;
    const Step &last = m_undo.back();
    if (text.contains(u'\n'))
        return false;
    if (from == to && !text.isEmpty())
        return last.kind == Step::Kind::Insert && from == last.at;
    // After a removal that left `at` 5, Backspace removes [4, 5) and matches by its end, while
    // Delete removes [5, 6) and matches by its start. Equal break counts mean that no line break
    // is removed.
    if (text.isEmpty() && to > from && breaksBefore(to) == breaksBefore(from))
        return last.kind == Step::Kind::Remove && (to == last.at || from == last.at);
    return false;
}

void PieceTable::replace(qsizetype from, qsizetype to, QStringView text)
{
    from = std::clamp<qsizetype>(from, 0, length());
    to = std::clamp<qsizetype>(to, from, length());
    if (from == to && text.isEmpty())
        return;
    // The states are read before anything changes, so that tellAvailability() can signal only
    // those that differ afterwards.
    const bool undoBefore = isUndoAvailable(), redoBefore = isRedoAvailable(), savedBefore = isSaved();
    // Has to be asked before m_root changes, since it compares with that root and counts breaks in
    // the old text.
    const bool merging = mergesWithLast(from, to, text);
    const qsizetype lengthBefore = length();

    // For replace(2, 5, ...) on 10 characters, `head` gets 2, `gone` 3 and `tail` 5.
    auto [head, rest] = split(m_root, from, m_chunks);
    auto [gone, tail] = split(rest, to - from, m_chunks);
    Q_UNUSED(gone);
    if (!text.isEmpty()) {
        const Node *last = lastNode(head);
        const Chunk *current = m_chunks.empty() ? nullptr : m_chunks.back().get();
        // Typing on at the end of the last written piece lengthens that piece instead of adding
        // one for each character. After an undo, `used` may lie beyond the piece, since undone
        // characters stay in the chunk for redo; then a new piece is made.
        const bool appendsToLast = last && current && last->chunk == m_chunks.size() - 1 &&
                                   last->start + last->length == current->used &&
                                   current->capacity - current->used >= text.size();
        if (appendsToLast) {
            // Called to write the characters and count their breaks; the leaf it returns does not
            // go into the tree. The room was checked above, so it does not switch to another
            // chunk.
            const NodePtr added = pieceFor(text);
            head = extendLast(head, added->length, added->breaks);
        } else {
            head = merge(head, pieceFor(text));
        }
    }
    const NodePtr before = m_root;
    m_root = merge(head, tail);

    if (m_transactionDepth) {
        m_group->step.take(from, to - from, lengthBefore);
    } else if (merging) {
        Step &last = m_undo.back();
        // The step keeps its first `before`, so one undo takes back the whole run of typing. Redo
        // is already empty: m_typing is set true only along with clearing it, and takeStep()
        // resets it.
        last.take(from, to - from, lengthBefore);
        last.after = m_root;
        last.at = text.isEmpty() ? from : from + text.size();
    } else {
        Step step{before, m_root, lengthBefore, from, lengthBefore - to};
        const bool typed = !text.contains(u'\n') && (from == to || text.isEmpty());
        if (typed) {
            step.kind = text.isEmpty() ? Step::Kind::Remove : Step::Kind::Insert;
            step.at = text.isEmpty() ? from : from + text.size();
        }
        m_undo.push_back(std::move(step));
        m_redo.clear();
        m_typing = typed;
    }
    tellChange(from, to - from, text.size());
    tellAvailability(undoBefore, redoBefore, savedBefore);
}

void PieceTable::setText(const QString &text)
{
    std::vector<TextContent> parts;
    parts.push_back(TextContent::of(text));
    setContent(std::move(parts));
}

void PieceTable::setContent(std::vector<TextContent> parts, bool asUndoStep)
{
    const bool undoBefore = isUndoAvailable(), redoBefore = isRedoAvailable(), savedBefore = isSaved();
    const qsizetype lengthBefore = length();
    const NodePtr before = m_root;
    // Nodes refer to chunks by index, so the old chunks go together with every kept root that uses
    // them. An open transaction is dropped too, and its endTransaction() then finds depth 0 and
    // does nothing. The new text does not count as saved until markSaved().
    if (!asUndoStep) {
        m_chunks.clear();
        m_undo.clear();
        m_redo.clear();
        m_group.reset();
        m_transactionDepth = 0;
        m_savedKnown = false;
        m_savedRoot.reset();
    }
    m_typing = false;
    m_keepBreaks = true;
    NodePtr root;
    for (TextContent &part : parts) {
        // Empty parts make no piece; if all are empty, the root stays null, which is the empty
        // text.
        if (!part.chunk || part.chunk->used == 0)
            continue;
        // The constness can be cast away because such a chunk is full and nothing is ever appended
        // to it.
        m_chunks.push_back(std::const_pointer_cast<Chunk>(std::move(part.chunk)));
        const Chunk &chunk = *m_chunks.back();
        root = merge(root, leaf({quint32(m_chunks.size() - 1), 0, chunk.used, qsizetype(chunk.breaks.size())}));
    }
    m_root = root;
    if (asUndoStep && m_transactionDepth) {
        // The whole old text counts as changed: both unchanged ends of the transaction's step
        // become 0.
        m_group->step.take(0, lengthBefore, lengthBefore);
    } else if (asUndoStep && before != m_root) {
        // New content always gets new nodes, so the roots are equal only if both texts are empty.
        // Putting in the same text again is still a step.
        m_undo.push_back(Step{before, m_root, lengthBefore, 0, 0});
        m_redo.clear();
    }
    tellChange(0, lengthBefore, length());
    tellAvailability(undoBefore, redoBefore, savedBefore);
}

void PieceTable::beginTransaction()
{
    if (m_transactionDepth++ == 0) {
        m_group = std::make_unique<Group>();
        // Both unchanged ends start as the whole length, meaning nothing touched yet, and each
        // edit lowers them through take().
        m_group->step = Step{m_root, m_root, length(), length(), length()};
    }
}

void PieceTable::endTransaction()
{
    // Only the end of the outermost transaction records a step; a call without a matching begin is
    // ignored.
    if (m_transactionDepth == 0 || --m_transactionDepth > 0)
        return;
    const bool undoBefore = isUndoAvailable(), redoBefore = isRedoAvailable(), savedBefore = isSaved();
    Step step = std::move(m_group->step);
    m_group.reset();
    m_typing = false;
    // Without a change no step is recorded, and what could be redone stays available.
    if (step.before == m_root)
        return;
    step.after = m_root;
    m_undo.push_back(std::move(step));
    m_redo.clear();
    tellAvailability(undoBefore, redoBefore, savedBefore);
}

void PieceTable::breakUndoGroup()
{
    m_typing = false;
}

void PieceTable::undo()
{
    takeStep(m_undo, m_redo, false);
}

void PieceTable::redo()
{
    takeStep(m_redo, m_undo, true);
}

// The last step of `from` undone (or, `forward`, done again) and kept in `to`.
void PieceTable::takeStep(std::vector<Step> &from, std::vector<Step> &to, bool forward)
{
    // Nothing is undone or redone inside a transaction, whose step still has to start from the
    // root it noted.
    if (from.empty() || m_transactionDepth)
        return;
    const bool undoBefore = isUndoAvailable(), redoBefore = isRedoAvailable(), savedBefore = isSaved();
    Step step = std::move(from.back());
    from.pop_back();
    m_typing = false;
    m_root = forward ? step.after : step.before;
    // Read before the step is moved into the other list: added() needs its `after` tree, which is
    // gone from it then.
    const qsizetype at = step.from(), removed = step.removed(), added = step.added();
    to.push_back(std::move(step));
    // Undo tells the change the other way round: a step that put 1 character in place of 3 at
    // position 2 is told as 1 removed and 3 added there.
    if (forward)
        tellChange(at, removed, added);
    else
        tellChange(at, added, removed);
    tellAvailability(undoBefore, redoBefore, savedBefore);
}

bool PieceTable::isUndoAvailable() const
{
    return !m_undo.empty();
}

bool PieceTable::isRedoAvailable() const
{
    return !m_redo.empty();
}

// The step turns `from` into `to`, changing characters [same, length -
// sameEnd) of `from`: whether that is the change [at, at + removed) -> text
// (which may be told wider than the step's).
static bool stepGives(const NodePtr &from, const NodePtr &to, qsizetype same, qsizetype sameEnd, qsizetype at,
                      qsizetype removed, QStringView text, const std::vector<std::shared_ptr<Chunk>> &chunks)
{
    const qsizetype lengthFrom = lengthOf(from);
    // The told range must enclose the step's. On 10 characters a step with same 4 and sameEnd 5
    // changes [4, 5), so a change told as [3, 6) fits. Outside the step's range both trees agree,
    // so only the characters put into the told range need comparing.
    if (lengthOf(to) != lengthFrom - removed + text.size() || same < at || lengthFrom - sameEnd > at + removed)
        return false;
    qsizetype offset = 0;
    bool equal = true;
    auto compare = [&](const char16_t *p, qsizetype n) {
        equal = equal && QStringView(p, n) == text.sliced(offset, n);
        offset += n;
    };
    visit(to.get(), 0, at, at + text.size(), chunks, compare);
    return equal;
}

bool PieceTable::undoGives(qsizetype from, qsizetype to, QStringView text) const
{
    if (m_undo.empty() || m_transactionDepth)
        return false;
    const Step &step = m_undo.back();
    // undo() runs the step backwards, so the trees are passed in reverse; the unchanged ends are
    // the same length in both.
    return step.after == m_root && stepGives(step.after, step.before, step.same, step.sameEnd, from, to - from, text, m_chunks);
}

bool PieceTable::redoGives(qsizetype from, qsizetype to, QStringView text) const
{
    if (m_redo.empty() || m_transactionDepth)
        return false;
    const Step &step = m_redo.back();
    return step.before == m_root && stepGives(step.before, step.after, step.same, step.sameEnd, from, to - from, text, m_chunks);
}

void PieceTable::markSaved()
{
    const bool savedBefore = isSaved();
    m_savedKnown = true;
    m_savedRoot = m_root;
    m_typing = false; // typing on is a step of its own, so undo comes back here
    if (!savedBefore)
        emit savedChanged(true);
}

bool PieceTable::isSaved() const
{
    // The flag is needed beside the root because a null root is also a valid saved state, the
    // empty text. Roots are compared, not characters: undo back to the saved tree is saved again,
    // typing the same text anew is not.
    return m_savedKnown && m_root == m_savedRoot;
}

void PieceTable::tellChange(qsizetype from, qsizetype removed, qsizetype added)
{
    emit changed(from, removed, added);
}

void PieceTable::tellAvailability(bool undoBefore, bool redoBefore, bool savedBefore)
{
    if (undoBefore != isUndoAvailable())
        emit undoAvailable(isUndoAvailable());
    if (redoBefore != isRedoAvailable())
        emit redoAvailable(isRedoAvailable());
    if (savedBefore != isSaved())
        emit savedChanged(isSaved());
}

namespace {

// A match must not take half of a surrogate pair: a needle that begins or
// ends with an unpaired surrogate (a byte escape, say) does not match inside
// a character beyond U+FFFF. `w` holds the character before `at` and the one
// after the match where the text has them.
bool splitsPair(QStringView w, qsizetype at, qsizetype length)
{
    auto cutBefore = [w](qsizetype i) { return i > 0 && i < w.size() && w[i].isLowSurrogate() && w[i - 1].isHighSurrogate(); };
    return cutBefore(at) || cutBefore(at + length);
}

} // namespace

qsizetype PieceTable::find(QStringView needle, qsizetype from, bool matchCase, bool backward) const
{
    const qsizetype n = needle.size();
    const qsizetype total = length();
    if (n == 0 || n > total)
        return -1;
    // Declared out here because `needle` becomes a view of it and is used until the function
    // returns.
    QString folded;
    if (!matchCase) {
        folded = needle.toString();
        foldAscii(reinterpret_cast<char16_t *>(folded.data()), n);
        needle = folded;
    }
    // The text where matches that begin in [s, e) may lie, with a character
    // on either side; its start in *base.
    auto window = [&](qsizetype s, qsizetype e, qsizetype *base) {
        *base = std::max<qsizetype>(0, s - 1);
        // A match that begins at e - 1 ends before e - 1 + n, so reading up to e + n takes in one
        // character more, for splitsPair() to look at.
        QString w = text(*base, std::min(total, e + n));
        if (!matchCase)
            foldAscii(reinterpret_cast<char16_t *>(w.data()), w.size());
        return w;
    };
    // Windows grow from a few needles long, so that a match nearby is found
    // without reading far beyond it.
    qsizetype size = std::max<qsizetype>(4 * n, 1024);
    auto grow = [&size] { size = std::min(2 * size, kFindWindow); };
    if (!backward) {
        for (qsizetype s = std::max<qsizetype>(from, 0); s + n <= total; s += size, grow()) {
            qsizetype base;
            const QString w = window(s, s + size, &base);
            // A match that begins at s + size also fits into `w`, but without the character after
            // it; it is left to the next window. With s 0 and size 1024 the last start is 1023,
            // and the next window begins at 1024.
            const qsizetype last = s + size - 1 - base; // the last start that is this window's
            for (qsizetype at = w.indexOf(needle, s - base); at >= 0 && at <= last; at = w.indexOf(needle, at + 1))
                if (!splitsPair(w, at, n))
                    return base + at;
        }
        return -1;
    }
    // Matches that begin before `before`, the last window first.
    for (qsizetype before = std::min(from, total - n + 1); before > 0; grow()) {
        // `before` is an exclusive limit for where a match begins, at most total - n + 1. The
        // windows adjoin, and each reads far enough past its end to hold a match that runs over
        // it.
        const qsizetype s = std::max<qsizetype>(0, before - size);
        qsizetype base;
        const QString w = window(s, before, &base);
        // A start below s - base belongs to the window before. The test for at > 0 matters because
        // lastIndexOf() takes a start of -1 as the last character and would search from the end
        // again.
        for (qsizetype at = QStringView(w).lastIndexOf(needle, before - 1 - base); at >= s - base;
             at = at > 0 ? QStringView(w).lastIndexOf(needle, at - 1) : -1)
            if (!splitsPair(w, at, n))
                return base + at;
        before = s;
    }
    return -1;
}

std::shared_ptr<const TextSnapshot> PieceTable::snapshot() const
{
    // Copies the list of chunk pointers but none of the characters.
    return std::make_shared<PieceSnapshot>(m_root, m_chunks);
}

std::vector<KeptBreak> PieceTable::keptBreaks(files::LineBreak usual) const
{
    std::vector<KeptBreak> kept;
    if (!m_keepBreaks)
        return kept;
    auto take = [&](const Node &piece, qsizetype begin) {
        const Chunk &chunk = *m_chunks[piece.chunk];
        // Breaks in typed text have no kind recorded and are not reported.
        if (chunk.kinds.isEmpty() || piece.breaks == 0)
            return;
        const auto first = std::lower_bound(chunk.breaks.begin(), chunk.breaks.end(), piece.start);
        // A break at chunk offset 107 in a piece that starts at offset 100 and at position 40 of
        // the text is reported at 47. Its index among the chunk's breaks finds its kind.
        for (auto at = first; at != first + piece.breaks; ++at) {
            const auto kind = files::LineBreak(chunk.kinds.at(qsizetype(at - chunk.breaks.begin())));
            if (kind != usual)
                kept.push_back({begin + *at - piece.start, kind});
        }
    };
    visitPieces(m_root.get(), 0, take);
    return kept;
}

void PieceTable::forgetKeptBreaks()
{
    // Lasts until the next setContent(), which turns keeping on again; undo does not bring it
    // back.
    m_keepBreaks = false;
}
