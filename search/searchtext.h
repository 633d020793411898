#pragma once
#include <QMetaObject>
#include <QString>
#include <QTimer>

class TEditorTab;
class TextBuffer;

namespace search {

// The text a search runs over: the tab's text with one '\n' per line break,
// ASCII-folded unless the search matches case. Copying it out of the edit
// costs more than the search itself, so the copy is kept and mended from the
// text's change notifications: a search after an edit copies only the
// part of the text that changed since the last search. When a search is
// likely (see prepare), the copy is taken ahead, a piece at a time while the
// events run, so that the first search does not wait for it.
class SearchText
{
public:
    // `stepLength`: about how many characters one piece of a prepared copy
    // holds.
    explicit SearchText(qsizetype stepLength = kStepLength);
    SearchText(const SearchText &) = delete;
    SearchText &operator=(const SearchText &) = delete;
    ~SearchText();

    const QString &of(const TEditorTab *tab, bool matchCase);
    // Starts taking the copy of the tab's text in pieces, unless it is held
    // or being taken already; the copy of another tab is dropped. A tab
    // still being filled is left alone.
    void prepare(const TEditorTab *tab, bool matchCase);
    void forget(const TEditorTab *tab);

    static constexpr qsizetype kStepLength = qsizetype(1) << 17;

private:
    void track(const TEditorTab *tab, bool matchCase);
    bool tracks(const TEditorTab *tab, bool matchCase) const;
    // Copies on from m_copied: one piece, or (`all`) the rest.
    void copyOn(bool all);
    void noteChange(qsizetype from, qsizetype removed, qsizetype added);
    void mend();
    void drop();

    quint64 m_serial = 0;
    bool m_matchCase = false;
    QString m_text;
    const TextBuffer *m_buffer = nullptr;
    QMetaObject::Connection m_changes;
    qsizetype m_stepLength;
    QTimer m_steps;
    // Until the copy is whole, it holds the text's first m_copied characters.
    bool m_whole = false;
    qsizetype m_copied = 0;
    // Once whole: since the copy was last current, the text's first m_same
    // and last m_sameEnd characters hold what they held then; m_length is
    // the text's length now.
    qsizetype m_same = 0;
    qsizetype m_sameEnd = 0;
    qsizetype m_length = 0;
};

} // namespace search
