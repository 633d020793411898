// The find commands of the menus and of the Find/Replace window.
#include "app/frmmain.h"

void TfrmMain::DoFindNext(bool Forward)
{
    FFind->findNext(Forward);
}

// FFind must exist by now: the window's constructor creates it before it builds the menu item that
// leads here.
void TfrmMain::mnuFindClick()
{
    FFind->show(false);
}

void TfrmMain::mnuFindNextClick()
{
    FFind->findAgain(true);
}

void TfrmMain::mnuFindPreviousClick()
{
    FFind->findAgain(false);
}

void TfrmMain::mnuReplaceClick()
{
    FFind->show(true);
}

void TfrmMain::EnsureFindForm()
{
    FFind->ensureDialog();
}

// The flag chooses the mode: mnuFindClick passes false and mnuReplaceClick true to the same
// show().
void TfrmMain::ShowFindReplace(bool AReplaceMode)
{
    FFind->show(AReplaceMode);
}

void TfrmMain::FindBtnClick()
{
    FFind->findNextPressed();
}

void TfrmMain::ReplaceBtnClick()
{
    FFind->replacePressed();
}

void TfrmMain::ReplaceAllBtnClick()
{
    FFind->replaceAllPressed();
}

void TfrmMain::CloseFindBtnClick()
{
    FFind->closePressed();
}
