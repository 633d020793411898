#pragma once
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

// The text of one document in the file's terms: lines joined by '\n', each
// position an offset in that text. How the text is held (a line far longer
// than a screen is held in pieces for the edit, see tabs/displaybreaks.h)
// stays behind this interface; nothing outside it reaches the text engine.
class TextBuffer : public QObject
{
    Q_OBJECT
public:
    ~TextBuffer() override;

    qsizetype length() const;
    bool isEmpty() const;
    QString text() const;
    // Characters [from, to) of the text.
    QString text(qsizetype from, qsizetype to) const;
    // Hands the text to `take` in pieces of about `pieceLength` characters,
    // each ending at the end of the text or where the engine can cut
    // cheaply, so that no copy of the whole text is made.
    void forEachPiece(const std::function<void(QStringView)> &take, qsizetype pieceLength = kPieceLength) const;
    // Where a piece that starts at `from` and holds about `length` characters
    // should end: a place that piece reading can continue from cheaply,
    // never inside a character; the end of the text at the latest.
    qsizetype pieceEnd(qsizetype from, qsizetype length) const;
    static constexpr qsizetype kPieceLength = qsizetype(1) << 16;

    // Lines count from 0; a text ending in a line break has an empty last line.
    int lineCount() const;
    qsizetype lineStart(int line) const;
    // The line and column (both from 0) of a position.
    void lineColumn(qsizetype position, int *line, int *column) const;

    // Replaces the whole text without an undo step, unmodified.
    void setText(const QString &text);
    // Replaces the whole text as one undo step.
    void replaceText(const QString &text);

    bool isUndoAvailable() const;
    bool isRedoAvailable() const;

    struct Private;

signals:
    // The text changed: from `from`, `removed` characters went and `added`
    // came in their place. Told only to those listening at the time.
    void changed(qsizetype from, qsizetype removed, qsizetype added);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class TEditorTab;
    explicit TextBuffer(std::unique_ptr<Private> engine, QObject *parent);
    void noteChange(int position, int removed, int added);

    std::unique_ptr<Private> d;
    // The text's length when last told, for those listening to changed().
    qsizetype m_length = 0;
};
