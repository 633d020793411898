#include "search/editsearch.h"

#include "search/textsearch.h"
#include "tabs/editortab.h"
#include "tabs/piecetable.h"

namespace search {

bool findNext(TEditorTab *tab, const Query &query, Direction direction)
{
    if (query.find.isEmpty())
        return false;
    const TextBuffer *text = tab->buffer();
    const TEditorTab::Selection current = tab->selection();
    qsizetype found;
    if (direction == Direction::Forward) {
        found = text->find(query.find, current.end, query.matchCase, false);
        if (found < 0)
            found = text->find(query.find, 0, query.matchCase, false);
    } else {
        found = text->find(query.find, current.start, query.matchCase, true);
        if (found < 0)
            found = text->find(query.find, text->length(), query.matchCase, true);
    }
    if (found < 0)
        return false;
    tab->select(found, found + query.find.size());
    return true;
}

bool replace(TEditorTab *tab, const Query &query)
{
    const TEditorTab::Selection current = tab->selection();
    if (!query.find.isEmpty() && current.end - current.start == query.find.size()
        && tab->buffer()->find(query.find, current.start, query.matchCase, false) == current.start)
        tab->replaceSelection(query.replacement);
    return findNext(tab, query, Direction::Forward);
}

int replaceAll(TEditorTab *tab, const Query &query, const PutText &put)
{
    const ReplaceResult result = replaceAllText(tab->buffer()->text(), query.find, query.replacement, query.matchCase);
    if (result.count == 0)
        return 0;
    put(tab, result.text);
    return result.count;
}

} // namespace search
