// The versions of the two archiver libraries.
#include <windows.h>

#include <string>

#include "archiver/LibraryCall.h"
#include "archiver/LibraryMessages.h"
#include "base/number_text.h"
#include "forms/untMain.h"

namespace {

// The call counts the terminating NUL, so a result above 1 means at least one real character.
// Failure (0) or an empty separator (1) falls back to a point.
std::string decimalSeparator() {
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) > 1) return separator;
  return ".";
}

// The message is shown from inside the callback, so this function itself shows nothing when
// RunVersion does not call it.
void reportVersion(const archiver::LibraryUse& use, const char* prefix) {
  archiver::RunVersion(use, [&](WORD version) {
    archiver::ShowPlainMessage(prefix + base::formatHundredths(version, decimalSeparator()));
  });
}

}  // namespace

void TfrmMain::mnuUnLha32VerClick(ui::TObject*) { reportVersion(archiver::kLzhVersion, "UnLha32 Version : "); }

void TfrmMain::mnuUnZip32VerClick(ui::TObject*) { reportVersion(archiver::kZipVersion, "UnZip32 Version : "); }
