// Packing the list into an archive.
#include "forms/untMain.h"

void TfrmMain::CreateArchive() {}

void TfrmMain::MakeSelfExtracting() {}
