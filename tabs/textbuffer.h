#pragma once
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// An immutable view of a text as it was at one moment: safe to read on any
// thread while the text goes on changing.
class TextSnapshot
{
public:
    virtual ~TextSnapshot() = default;
    virtual qsizetype length() const = 0;
    // Hands the text to `take` in pieces of about `pieceLength` characters,
    // none ending between the halves of a surrogate pair.
    virtual void forEachPiece(const std::function<void(QStringView)> &take,
                              qsizetype pieceLength = qsizetype(1) << 16) const = 0;
};

// The text of one document in the file's terms: lines joined by '\n' (a
// file's LF, CR LF or CR is one character), each position an offset in that
// text, 64 bits wide. How the text is held stays behind this interface.
class TextBuffer : public QObject
{
    Q_OBJECT
public:
    explicit TextBuffer(QObject *parent = nullptr) : QObject(parent) {}
    ~TextBuffer() override = default;

    virtual qsizetype length() const = 0;
    bool isEmpty() const { return length() == 0; }
    // Characters [from, to) of the text.
    virtual QString text(qsizetype from, qsizetype to) const = 0;
    QString text() const { return text(0, length()); }
    // Where a piece that starts at `from` and holds about `length` characters
    // should end: never between the halves of a surrogate pair; the end of
    // the text at the latest.
    virtual qsizetype pieceEnd(qsizetype from, qsizetype length) const = 0;
    // Hands the text to `take` in pieces that end where pieceEnd says, so
    // that no copy of the whole text is made.
    void forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength = kPieceLength) const;
    static constexpr qsizetype kPieceLength = qsizetype(1) << 16;

    // Lines count from 0; a text ending in a line break has an empty last
    // line, and an empty text has one line.
    virtual qsizetype lineCount() const = 0;
    virtual qsizetype lineStart(qsizetype line) const = 0;
    // Where the line ends, before its line break.
    qsizetype lineEnd(qsizetype line) const;
    // The line and column (both from 0) of a position.
    virtual void lineColumn(qsizetype position, qsizetype *line, qsizetype *column) const = 0;

    // Puts `text` in place of characters [from, to). One undo step, unless a
    // transaction is open; typing merges into one step (an insert right
    // behind the last one, a removal right before or at the last one, no
    // line break in either), until breakUndoGroup().
    virtual void replace(qsizetype from, qsizetype to, QStringView text) = 0;
    void insert(qsizetype at, QStringView text) { replace(at, at, text); }
    void remove(qsizetype from, qsizetype to) { replace(from, to, QStringView()); }
    // Replaces the whole text without an undo step; the history is cleared.
    virtual void setText(const QString &text) = 0;
    // Replaces the whole text as one undo step.
    void replaceText(const QString &text) { replace(0, length(), text); }
    // Edits between begin and end (nested: the outermost pair counts) are
    // one undo step.
    virtual void beginTransaction() = 0;
    virtual void endTransaction() = 0;
    // The next edit starts an undo step of its own (the caret jumped).
    virtual void breakUndoGroup() = 0;

    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool isUndoAvailable() const = 0;
    virtual bool isRedoAvailable() const = 0;
    // Whether undo (redo) would put `text` in place of characters
    // [from, to) and change nothing else; false where the engine cannot tell.
    virtual bool undoGives(qsizetype from, qsizetype to, QStringView text) const;
    virtual bool redoGives(qsizetype from, qsizetype to, QStringView text) const;

    // The text as it is now is the one on disk; undo or redo back to it
    // makes isSaved() true again.
    virtual void markSaved() = 0;
    virtual bool isSaved() const = 0;

    // The first occurrence of `needle` at `from` or after (backward: the last
    // one that begins before `from`), or -1. Without `matchCase`, ASCII
    // letters match either case. Occurrences may overlap; none wraps round.
    virtual qsizetype find(QStringView needle, qsizetype from, bool matchCase, bool backward) const = 0;

    virtual std::shared_ptr<const TextSnapshot> snapshot() const = 0;

signals:
    // The text changed: from `from`, `removed` characters went and `added`
    // came in their place. Emitted for every change, undo and redo included.
    void changed(qsizetype from, qsizetype removed, qsizetype added);
    void undoAvailable(bool available);
    void redoAvailable(bool available);
    void savedChanged(bool saved);
};

// A position in a buffer's text that moves with its edits: text put in
// before it moves it on, text taken away around it brings it to where the
// removal was. Text put in right at it goes before it, unless it sticks to
// what lies before it.
class TextAnchor
{
public:
    enum class Stick { After, Before };
    TextAnchor(const TextBuffer *buffer, qsizetype position, Stick stick = Stick::After);
    ~TextAnchor();
    TextAnchor(const TextAnchor &) = delete;
    TextAnchor &operator=(const TextAnchor &) = delete;
    qsizetype position() const { return m_position; }
    void setPosition(qsizetype position) { m_position = position; }

private:
    QMetaObject::Connection m_connection;
    qsizetype m_position;
    Stick m_stick;
};
