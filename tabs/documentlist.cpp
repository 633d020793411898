/*
 * Keeps a list of documents in step with the tab widget by comparing the two after a change there.
 * Departures are told first, then additions and moves from the front, so a listener applying each
 * signal in turn ends with the same order.
 */
#include "tabs/documentlist.h"

#include "tabs/document.h"
#include "tabs/editortab.h"
#include "tabs/pagecontrol.h"

#include <QTabBar>

DocumentList::DocumentList(TPageControl *pages) : QObject(pages), m_pages(pages)
{
    connect(pages, &TPageControl::pagesChanged, this, &DocumentList::follow);
    connect(pages->tabBar(), &QTabBar::tabMoved, this, &DocumentList::follow);
}

Document *DocumentList::create()
{
    return new Document(this);
}

QList<Document *> DocumentList::documents() const
{
    QList<Document *> list;
    for (const QPointer<Document> &document : m_documents)
        if (document)
            list.append(document);
    return list;
}

// The pages as they are now, told as the steps from the list as it was.
void DocumentList::follow()
{
    QList<Document *> now;
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto *tab = qobject_cast<TEditorTab *>(m_pages->widget(i))) {
            now.append(tab->doc());
            m_tabs.insert(tab->doc(), tab);
        }
    // Backwards, so taking one out leaves the indexes still to visit valid.
    for (qsizetype i = m_documents.size() - 1; i >= 0; --i)
        if (!m_documents[i] || !now.contains(m_documents[i].data())) {
            Document *gone = m_documents.takeAt(i);
            if (gone) {
                emit removed(gone);
                drop(gone);
            }
        }
    // Places before i already match. Dragging A to the end of A, B, C is told as two moves, 1 to 0
    // and 2 to 1, giving B, A, C and then B, C, A.
    for (int i = 0; i < now.size(); ++i) {
        const qsizetype at = m_documents.indexOf(now[i]);
        if (at == i)
            continue;
        if (at < 0) {
            m_documents.insert(i, now[i]);
            emit added(now[i], i);
        } else {
            m_documents.move(at, i);
            emit moved(int(at), i);
        }
    }
}

// The tab taken out is on its way (deleted later): its document stays until
// it is gone.
void DocumentList::drop(Document *document)
{
    // A tab already destroyed reads as null here, and the document then waits for no signal.
    const QPointer<TEditorTab> tab = m_tabs.take(document);
    if (tab)
        connect(tab, &QObject::destroyed, document, &QObject::deleteLater);
    else
        document->deleteLater();
}
