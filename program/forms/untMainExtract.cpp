// Extraction of an archive given on the command line or dropped on the window.
#include "forms/untMain.h"

void TfrmMain::ExtractLzh() {}

void TfrmMain::ExtractZip(const std::string&) {}
