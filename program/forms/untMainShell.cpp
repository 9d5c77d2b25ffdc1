// Registration with the shell: shortcuts and the archive file types.
#include "forms/untMain.h"

void TfrmMain::mnuLinkDeskTopClick(ui::TObject*) {}

void TfrmMain::mnuLinkSendToClick(ui::TObject*) {}

void TfrmMain::mnuLinkStartMenuClick(ui::TObject*) {}

void TfrmMain::mnuSetKanrenClick(ui::TObject*) {}
