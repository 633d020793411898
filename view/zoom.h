#pragma once
#include <QFont>
#include <QList>
#include <QString>

class QWheelEvent;
class TEditorTab;

namespace view {

// The font of the edits: `face`, or a monospace face when it is not
// installed (the name itself is kept as chosen).
QFont editorFont(const QString &face, int pointSize);
// Ctrl with the wheel zooms: +1 or -1, 0 for a wheel turned without Ctrl.
int wheelZoomStep(const QWheelEvent *event);
// Every edit shows `face` at its tab's own size.
void applyFont(const QList<TEditorTab *> &tabs, const QString &face);
void applyWordWrap(const QList<TEditorTab *> &tabs, bool wrap);

} // namespace view
