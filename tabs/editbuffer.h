#pragma once
#include "tabs/textbuffer.h"

#include <memory>

class TMemo;

// The text of an edit's document (tabs/editengine.h) as a TextBuffer. Its
// undo history is the document's, so that the edit's own commands and the
// buffer's edits make one history; whether the text is the saved one is the
// document's modified flag.
class EditBuffer : public TextBuffer
{
    Q_OBJECT
public:
    // The text of `edit`, which must outlive the buffer.
    explicit EditBuffer(TMemo *edit, QObject *parent = nullptr);
    // The text of an edit of its own, which no one sees.
    explicit EditBuffer(QObject *parent = nullptr);
    ~EditBuffer() override;

    TMemo *edit() const { return m_edit; }

    using TextBuffer::text;
    qsizetype length() const override;
    QString text(qsizetype from, qsizetype to) const override;
    qsizetype pieceEnd(qsizetype from, qsizetype length) const override;
    qsizetype lineCount() const override;
    qsizetype lineStart(qsizetype line) const override;
    void lineColumn(qsizetype position, qsizetype *line, qsizetype *column) const override;
    void replace(qsizetype from, qsizetype to, QStringView text) override;
    void setText(const QString &text) override;
    void beginTransaction() override;
    void endTransaction() override;
    void breakUndoGroup() override;
    void undo() override;
    void redo() override;
    bool isUndoAvailable() const override;
    bool isRedoAvailable() const override;
    void markSaved() override;
    bool isSaved() const override;
    // The text is no longer the one on disk, whatever undo does.
    void markUnsaved();
    qsizetype find(QStringView needle, qsizetype from, bool matchCase, bool backward) const override;
    std::shared_ptr<const TextSnapshot> snapshot() const override;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    qsizetype documentPosition(qsizetype textPosition) const;
    void connectDocument();
    void noteChange(int position, int removed, int added);
    void noteHistory();

    std::unique_ptr<TMemo> m_ownEdit;
    TMemo *m_edit;
    // The text's length when last told, for those listening to changed().
    qsizetype m_length = 0;
    // What the last edit made here was, while the next one may join its
    // undo step: typing that went in up to m_typedTo, or a deletion at m_typedTo.
    enum class Typing { None, Insert, Remove };
    Typing m_typing = Typing::None;
    qsizetype m_typedTo = 0;
    bool m_editing = false;
    int m_transactions = 0;
    bool m_transactionEdited = false;
    // As last told.
    bool m_undoAvailable = false;
    bool m_redoAvailable = false;
    bool m_saved = true;
    bool m_quiet = false;
};

// A buffer on an edit of its own, for those that need a TextBuffer with no
// window (the tests of the interface).
std::unique_ptr<TextBuffer> makeEditBuffer();
