/*
 * Keeps one document's state and tells of its changes: a setter returns early on an equal value,
 * else stores before it emits, so a slot reads the new value and setting it again there ends at
 * once.
 */
#include "tabs/document.h"

#include "tabs/piecetable.h"
#include "tabs/tabviews.h"

// Starts at 1, so 0 is no document's serial.
static quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

Document::Document(QObject *parent) : QObject(parent), m_buffer(new PieceTable(this)), m_serial(nextSerial())
{
    // Connected first, so slots joined to the buffer later find the revision already raised.
    connect(m_buffer, &TextBuffer::changed, this, [this] { ++m_revision; });
}

void Document::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void Document::setFilePath(const QString &path, const QString &name)
{
    const QString shown = name.isEmpty() ? tabs::fileNamePart(path) : name;
    if (m_filePath == path && m_displayName == shown)
        return;
    m_filePath = path;
    m_displayName = shown;
    emit pathChanged();
}

void Document::setForm(const files::FileForm &form)
{
    if (m_form == form)
        return;
    m_form = form;
    emit formChanged();
}

void Document::setZoom(int size)
{
    if (m_zoom == size)
        return;
    m_zoom = size;
    emit zoomChanged(size);
}

void Document::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged(loading);
}
