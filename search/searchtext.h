#pragma once
#include <QString>

class TEditorTab;

namespace search {

// The text a search runs over: the tab's text with one '\n' per line break,
// ASCII-folded unless the search matches case. Copying it out of the edit
// costs more than the search itself, so the copy is kept while the tab's
// text stays as it was: pressing F3 again does not copy anything.
class SearchText
{
public:
    const QString &of(const TEditorTab *tab, bool matchCase);
    void forget(const TEditorTab *tab);

private:
    quint64 m_serial = 0;
    quint64 m_revision = 0;
    bool m_matchCase = false;
    QString m_text;
};

} // namespace search
