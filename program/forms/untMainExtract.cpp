// Extraction of an archive given on the command line or dropped on the window.
// UTF-8 source, compiled to code page 932.
#include <string>

#include "archiver/ExtractCommands.h"
#include "archiver/LibraryCall.h"
#include "archiver/LibraryMessages.h"
#include "archiver/PackCommands.h"
#include "forms/untExt.h"
#include "forms/untMain.h"
#include "support/FmxUtils.h"
#include "ui/application.h"

namespace {

const char kCancel[] = "Cancel";
const char kExtractedInto[] = " へ解凍しました";
const char kNotExtracted[] = "解凍処理が中止されたか、正常に終了できませんでした";

// What LZH and ZIP extraction do differently.
struct Kind {
  archiver::LibraryUse use;
  std::string (*command)(std::string_view archive, std::string_view destination);
  bool ownedByApplicationWindow;  // UnZip's own windows belong to the program's taskbar window
};

const Kind kLzh{archiver::kLzhCommand, archiver::extractLzhCommand, false};
const Kind kZip{archiver::kZipCommand, archiver::extractZipCommand, true};

void extract(TfrmMain& form, const Kind& kind, const std::string& archive) {
  if (!frmExt) return;
  frmExt->ShowModal();
  if (ExtractDest == kCancel) return;
  const std::string destination = ExtractDest;
  ExtractDest = archiver::quoted(destination);
  HWND window = kind.ownedByApplicationWindow && ui::Application ? ui::Application->Handle() : nullptr;
  archiver::Reached reached = archiver::RunCommands(kind.use, [&](const archiver::CommandCall& call) {
    // A failed or cancelled extraction is never reported as done.
    if (call(window, kind.command(archive, destination)) != 0) {
      archiver::ShowPlainMessage(kNotExtracted);
    } else if (OpenDir) {
      // Explorer by its full path: the archive may just have put an Explorer.exe here.
      form.ShellOpen(support::explorerPath(), ExtractDest, ExtractDest, SW_SHOW);
    } else {
      archiver::ShowPlainMessage(ExtractDest + kExtractedInto);
    }
  });
  if (reached == archiver::Reached::kNoLibrary) return;
  form.Close();
}

}  // namespace

void TfrmMain::ExtractLzh() { extract(*this, kLzh, ExtractArchive); }

void TfrmMain::ExtractZip(const std::string& archive) { extract(*this, kZip, archive); }
