#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class Document;
class TPageControl;

// The documents in the order of their tabs. It follows the tab widget: a
// page put in, taken out or dragged to another place there is told here as
// a document added, removed or moved. The tab pages own their documents.
class DocumentList : public QObject
{
    Q_OBJECT
public:
    explicit DocumentList(TPageControl *pages);

    QList<Document *> documents() const;

signals:
    void added(Document *document, int index);
    void removed(Document *document);
    void moved(int from, int to);

private:
    void follow();
    TPageControl *m_pages;
    QList<QPointer<Document>> m_documents;
};
