#pragma once
#include <QMetaObject>
#include <QString>

class TEditorTab;
class QTextDocument;

namespace search {

// The text a search runs over: the tab's text with one '\n' per line break,
// ASCII-folded unless the search matches case. Copying it out of the edit
// costs more than the search itself, so the copy is kept and mended from the
// document's change notifications: a search after an edit copies only the
// part of the text that changed since the last search.
class SearchText
{
public:
    SearchText() = default;
    SearchText(const SearchText &) = delete;
    SearchText &operator=(const SearchText &) = delete;
    ~SearchText();

    const QString &of(const TEditorTab *tab, bool matchCase);
    void forget(const TEditorTab *tab);

private:
    void track(const TEditorTab *tab, bool matchCase);
    void noteChange(int pos, int removed);
    void mend();
    void drop();

    quint64 m_serial = 0;
    bool m_matchCase = false;
    QString m_text;
    const QTextDocument *m_document = nullptr;
    QMetaObject::Connection m_changes;
    // Since the copy was last current, the document's first m_same and last
    // m_sameEnd positions hold what they held then; m_length is the
    // document's length now. All three count document positions, which
    // include the display breaks the copy leaves out.
    qsizetype m_same = 0;
    qsizetype m_sameEnd = 0;
    qsizetype m_length = 0;
};

} // namespace search
