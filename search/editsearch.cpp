/*
 * Searches a tab's buffer and acts on the result through the tab. findNext() starts at the
 * selection and selects what it finds, so repeated calls step through the text; replace() builds
 * on that, changing the selected occurrence and then moving on. replaceAll() does not read the
 * selection and works from collected positions.
 */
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
        // Starting at the selection's end keeps the occurrence just found from being found again;
        // the second search, from 0, does the wrapping.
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

int replaceAll(TEditorTab *tab, const Query &query)
{
    if (query.find.isEmpty())
        return 0;
    const TextBuffer *text = tab->buffer();
    // Gathered before the first change, so all positions refer to the unchanged text. They never
    // overlap: "aa" in "aaaa" gives 0 and 2.
    QList<qsizetype> positions;
    for (qsizetype at = text->find(query.find, 0, query.matchCase, false); at >= 0;
         at = text->find(query.find, at + query.find.size(), query.matchCase, false))
        positions.append(at); // the search resumes behind each: a replacement is never searched
    if (!positions.isEmpty())
        tab->replaceEach(positions, query.find.size(), query.replacement);
    return int(positions.size());
}

} // namespace search
