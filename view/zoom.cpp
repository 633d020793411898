// Per-tab zoom, the one font face of all tabs, and word wrap.
#include "app/frmmain.h"

#include "view/zoomrule.h"

#include <QFontInfo>
#include <QWheelEvent>

QFont TfrmMain::EditorFont(int pointSize) const
{
    // A face that is not installed falls back to a monospace one; the name
    // itself is kept as chosen.
    QFont font(FGlobalFontName);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    return font;
}

void TfrmMain::SetTabZoom(TEditorTab *Tab, int ASize)
{
    if (!Tab)
        return;
    Tab->setFontSize(view::clampZoom(ASize));
}

void TfrmMain::mnuZoomInClick()
{
    if (TEditorTab *tab = CurrentTab())
        SetTabZoom(tab, tab->fontSize() + 1);
}

void TfrmMain::mnuZoomOutClick()
{
    if (TEditorTab *tab = CurrentTab())
        SetTabZoom(tab, tab->fontSize() - 1);
}

void TfrmMain::mnuZoomResetClick()
{
    SetTabZoom(CurrentTab(), view::kDefaultZoom);
}

bool TfrmMain::MemoMouseWheel(TEditorTab *Tab, QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    const QPoint delta = event->angleDelta();
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    SetTabZoom(Tab, Tab->fontSize() + (d > 0 ? 1 : -1));
    event->accept();
    return true;
}

void TfrmMain::ApplyGlobalFont(const QString &AFontName)
{
    FGlobalFontName = AFontName;
    for (TEditorTab *tab : EditorTabs())
        tab->Memo->setFont(EditorFont(tab->fontSize()));
}

void TfrmMain::mnuFontClick()
{
    TEditorTab *tab = CurrentTab();
    QFont font = EditorFont(tab ? tab->fontSize() : view::kDefaultZoom);
    // The dialog offers the face the tabs show, which for a face that is not
    // installed is its fallback; confirming that keeps the chosen name.
    const QString shown = QFontInfo(font).family();
    font.setFamily(shown);
    if (prompts()->chooseFont(this, &font) && font.family() != shown)
        ApplyGlobalFont(font.family());
}

void TfrmMain::ApplyWordWrap()
{
    const bool wrap = mnuWordWrap->isChecked();
    for (TEditorTab *tab : EditorTabs()) {
        tab->Memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        tab->Memo->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        tab->Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void TfrmMain::mnuWordWrapClick()
{
    mnuWordWrap->setChecked(!mnuWordWrap->isChecked());
    ApplyWordWrap();
}
