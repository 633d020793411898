// View, Format > Font and Word Wrap, File > Print and Help > About: the
// window's commands over view/.
#include "app/frmmain.h"

#include <QPointer>

#include "view/about.h"
#include "view/printing.h"
#include "view/zoom.h"
#include "view/zoomrule.h"

#include <QFontInfo>
#include <QPrinter>
#include <QWheelEvent>

QFont TfrmMain::EditorFont(int pointSize) const
{
    return view::editorFont(FGlobalFontName, pointSize);
}

void TfrmMain::SetTabZoom(TEditorTab *Tab, int ASize)
{
    if (Tab)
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
    const int step = view::wheelZoomStep(event);
    if (step == 0)
        return false;
    SetTabZoom(Tab, Tab->fontSize() + step);
    event->accept();
    return true;
}

void TfrmMain::ApplyGlobalFont(const QString &AFontName)
{
    FGlobalFontName = AFontName;
    view::applyFont(EditorTabs(), FGlobalFontName);
}

void TfrmMain::mnuFontClick()
{
    TEditorTab *tab = CurrentTab();
    QFont font = EditorFont(tab ? tab->fontSize() : view::kDefaultZoom);
    // The dialog offers the face the tabs show, which for a face that is not
    // installed is its fallback; confirming that keeps the chosen name.
    const QString shown = QFontInfo(font).family();
    font.setFamily(shown);
    const int offeredSize = font.pointSize();
    const QPointer<TEditorTab> current = tab;
    if (!prompts()->chooseFont(this, &font))
        return;
    if (font.family() != shown)
        ApplyGlobalFont(font.family());
    // The size is the current tab's zoom, offered as such: a size chosen
    // there zooms that tab.
    if (current && font.pointSize() > 0 && font.pointSize() != offeredSize)
        SetTabZoom(current, font.pointSize());
}

void TfrmMain::ApplyWordWrap()
{
    view::applyWordWrap(EditorTabs(), mnuWordWrap->isChecked());
}

void TfrmMain::mnuWordWrapClick()
{
    mnuWordWrap->setChecked(!mnuWordWrap->isChecked());
    ApplyWordWrap();
}

void TfrmMain::mnuPrintClick()
{
    TEditorTab *tab = CurrentTab();
    if (!tab || tab->isLoading()) // only part of its text is in yet
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!prompts()->confirmPrint(this, &printer))
        return;
    QString error;
    if (!PrintTabContent(tab, &printer, &error))
        prompts()->error(this, QStringLiteral("Print Error"), QStringLiteral("Could not print: ") + error);
}

bool TfrmMain::PrintTabContent(TEditorTab *Tab, QPrinter *printer, QString *error)
{
    return view::printTab(Tab, printer, error);
}

void TfrmMain::mnuAboutClick()
{
    view::showAbout(this, windowIcon());
}
