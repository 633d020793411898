// Per-tab zoom, the one font face of all tabs, and word wrap.
#include "view/zoom.h"

#include "tabs/editortab.h"

#include <QWheelEvent>

namespace view {

QFont editorFont(const QString &face, int pointSize)
{
    QFont font(face);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    return font;
}

int wheelZoomStep(const QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return 0;
    const QPoint delta = event->angleDelta();
    // The vertical turn wins and only its sign counts: (0, 120) and (0, 360) both give 1, while
    // (-120, 0) falls back to the horizontal and gives -1.
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    return d > 0 ? 1 : -1;
}

void applyFont(const QList<TEditorTab *> &tabs, const QString &face)
{
    // The size is read from each tab, so tabs at 11 and 14 points stay different.
    for (TEditorTab *tab : tabs)
        tab->setEditorFont(editorFont(face, tab->fontSize()));
}

void applyWordWrap(const QList<TEditorTab *> &tabs, bool wrap)
{
    for (TEditorTab *tab : tabs)
        tab->setWordWrap(wrap);
}

} // namespace view
