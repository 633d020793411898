#include "search/editsearch.h"

#include "platform/asciicase.h"
#include "search/textsearch.h"
#include "tabs/editortab.h"

namespace search {

namespace {

QString searchedNeedle(const Query &query)
{
    return query.matchCase ? query.find : platform::foldAscii(query.find);
}

} // namespace

bool findNext(TEditorTab *tab, const Query &query, Direction direction, const SearchedText &searched)
{
    if (query.find.isEmpty())
        return false;
    const bool forward = direction == Direction::Forward;
    const TEditorTab::Selection current = tab->selection();
    const int found = findPrepared(searched(tab, query.matchCase), searchedNeedle(query),
                                   int(forward ? current.end : current.start), forward);
    if (found <= 0)
        return false;
    tab->select(found - 1, found - 1 + query.find.size());
    return true;
}

bool replace(TEditorTab *tab, const Query &query, const SearchedText &searched)
{
    const TEditorTab::Selection current = tab->selection();
    if (!query.find.isEmpty() && current.end - current.start == query.find.size()
        && occursAt(searched(tab, query.matchCase), searchedNeedle(query), current.start))
        tab->replaceSelection(query.replacement);
    return findNext(tab, query, Direction::Forward, searched);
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
