// The Format menu: the encoding and the line break of the current tab.
#include "app/frmmain.h"

#include "tabs/piecetable.h"

void TfrmMain::mnuEncodingClick(int tag)
{
    TEditorTab *tab = CurrentTab();
    if (!tab)
        return;
    // The form is changed as a copy and handed back whole, so the tab learns of the change only
    // through setForm.
    files::FileForm form = tab->form();
    form.setEncoding(files::encodingForTag(tag));
    tab->setForm(form);
}

void TfrmMain::UpdateEncodingMenuChecks()
{
    TEditorTab *tab = CurrentTab();
    // BuildRuntimeMenus sets the five items together, so testing the first one tells whether the
    // menu has been built.
    if (!tab || !FMnuEncUtf8)
        return;
    // The position in this array is cast to files::Encoding below, so the order must follow that
    // enum.
    QAction *items[files::kEncodingCount] = {FMnuEncUtf8, FMnuEncUtf8Bom, FMnuEncAnsi, FMnuEncUtf16LE, FMnuEncUtf16BE};
    for (int tag = 0; tag < files::kEncodingCount; ++tag)
        items[tag]->setChecked(tab->form().isEncoding(files::Encoding(tag)));
}

void TfrmMain::mnuLineBreakClick(int tag)
{
    TEditorTab *tab = CurrentTab();
    if (!tab)
        return;
    files::FileForm form = tab->form();
    form.lineBreak = files::lineBreakForTag(tag);
    // Choosing one kind of break ends the mixed state, even when the chosen kind is the one
    // already set.
    form.mixedBreaks = false;
    tab->doc()->buffer()->forgetKeptBreaks(); // every break is written as the chosen one
    tab->setForm(form);
}

void TfrmMain::UpdateLineBreakMenuChecks()
{
    TEditorTab *tab = CurrentTab();
    if (!tab || !FMnuBreakCrLf)
        return;
    // As with the encodings, the order must follow files::LineBreak.
    QAction *items[files::kLineBreakCount] = {FMnuBreakCrLf, FMnuBreakLf, FMnuBreakCr};
    for (int tag = 0; tag < files::kLineBreakCount; ++tag)
        items[tag]->setChecked(tab->form().lineBreak == files::LineBreak(tag));
}
