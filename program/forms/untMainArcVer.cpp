// The versions of the two archiver libraries.
#include "forms/untMain.h"

void TfrmMain::mnuUnLha32VerClick(ui::TObject*) {}

void TfrmMain::mnuUnZip32VerClick(ui::TObject*) {}
