#pragma once
#include <QString>

#include <memory>
#include <vector>

#include "files/fileform.h"
#include "tabs/textbuffer.h"

namespace pieces {

// A line break that was read as another break than the text's usual one:
// where it stands in the text that was read, and what it was.
struct KeptBreak
{
    qsizetype position;
    files::LineBreak lineBreak;
    friend bool operator==(const KeptBreak &, const KeptBreak &) = default;
};

// A text made ready to be held, on any thread: its characters and where its
// line breaks are, found once; with `kinds`, what each break was read as
// (a LineBreak a byte).
struct TextContent
{
    std::shared_ptr<const struct Chunk> chunk;
    static TextContent of(QString text, QByteArray kinds = {});
    // The characters, shared, not copied.
    QString text() const;
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

} // namespace pieces

// The text held as a piece table: the text it was given, never changed, and
// the text put in since, appended to chunks that never move; the pieces, in
// a balanced tree whose nodes sum characters and line breaks, say which
// parts of those make the text. An edit, a line lookup and a position's line
// are O(log n) whatever the history. The tree is never changed in place: an
// edit makes a new one that shares all but a path with the old, so undo
// steps and snapshots for other threads are roots kept.
class PieceTable : public TextBuffer
{
    Q_OBJECT
public:
    explicit PieceTable(QObject *parent = nullptr);
    ~PieceTable() override;

    qsizetype length() const override;
    QString text(qsizetype from, qsizetype to) const override;
    using TextBuffer::text;
    qsizetype pieceEnd(qsizetype from, qsizetype length) const override;

    qsizetype lineCount() const override;
    qsizetype lineStart(qsizetype line) const override;
    void lineColumn(qsizetype position, qsizetype *line, qsizetype *column) const override;

    void replace(qsizetype from, qsizetype to, QStringView text) override;
    void setText(const QString &text) override;
    // Takes a text made ready elsewhere, in parts, as setText does; or, as
    // one undo step, as replaceText does.
    void setContent(std::vector<pieces::TextContent> parts, bool asUndoStep = false);
    void beginTransaction() override;
    void endTransaction() override;
    void breakUndoGroup() override;

    void undo() override;
    void redo() override;
    bool isUndoAvailable() const override;
    bool isRedoAvailable() const override;
    bool undoGives(qsizetype from, qsizetype to, QStringView text) const override;
    bool redoGives(qsizetype from, qsizetype to, QStringView text) const override;

    void markSaved() override;
    bool isSaved() const override;

    qsizetype find(QStringView needle, qsizetype from, bool matchCase, bool backward) const override;
    std::shared_ptr<const TextSnapshot> snapshot() const override;

    // The line breaks of the text it was given that were read as another
    // break than `usual` and still stand, in order.
    std::vector<pieces::KeptBreak> keptBreaks(files::LineBreak usual) const;
    // From now on every line break is written alike.
    void forgetKeptBreaks();

private:
    struct Step;
    struct Group;
    void takeStep(std::vector<Step> &from, std::vector<Step> &to, bool forward);
    void tellChange(qsizetype from, qsizetype removed, qsizetype added);
    void tellAvailability(bool undoBefore, bool redoBefore, bool savedBefore);
    bool mergesWithLast(qsizetype from, qsizetype to, QStringView text) const;
    pieces::NodePtr pieceFor(QStringView text);
    qsizetype breaksBefore(qsizetype position) const;

    std::vector<std::shared_ptr<pieces::Chunk>> m_chunks;
    pieces::NodePtr m_root;
    pieces::NodePtr m_savedRoot;
    bool m_savedKnown = false;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    std::unique_ptr<Group> m_group;
    int m_transactionDepth = 0;
    // The last step may take more typing.
    bool m_typing = false;
    bool m_keepBreaks = true;
};
