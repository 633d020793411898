#include "search/searchtext.h"

#include "search/textsearch.h"
#include "tabs/editortab.h"

namespace search {

const QString &SearchText::of(const TEditorTab *tab, bool matchCase)
{
    if (m_serial != tab->Serial || m_revision != tab->Revision || m_matchCase != matchCase) {
        m_text = memoText(tab->Memo);
        if (!matchCase)
            foldAsciiInPlace(m_text);
        m_serial = tab->Serial;
        m_revision = tab->Revision;
        m_matchCase = matchCase;
    }
    return m_text;
}

void SearchText::forget(const TEditorTab *tab)
{
    if (tab->Serial == m_serial) {
        m_serial = 0;
        m_text = QString();
    }
}

} // namespace search
