#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class Document;
class TEditorTab;
class TPageControl;

// The documents: it makes and owns them, and lists them in the order of
// their tabs. The order follows the tab widget: a page put in, taken out or
// dragged to another place there is told here as a document added, removed
// or moved. A document whose tab was taken out is gone once that tab is.
class DocumentList : public QObject
{
    Q_OBJECT
public:
    explicit DocumentList(TPageControl *pages);

    // A new document, with no text until an edit shows it. It joins the list
    // when a tab that shows it is put in the tab widget.
    Document *create();
    QList<Document *> documents() const;

signals:
    void added(Document *document, int index);
    void removed(Document *document);
    void moved(int from, int to);

private:
    void follow();
    void drop(Document *document);
    TPageControl *m_pages;
    QList<QPointer<Document>> m_documents;
    QHash<const Document *, QPointer<TEditorTab>> m_tabs;
};
