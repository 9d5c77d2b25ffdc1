// The exports of UnZip32.dll: the shared classic exports over the ZIP command layer.
#include <windows.h>

#include "archivers/core/result_codes.h"
#include "archivers/unzip32/command.h"
#include "archivers/unzip32/listing.h"
#include "archivers/unzip32/runner.h"
#include "archivers/unzip32/unzip32.h"
#include "archivers/winui/classic_exports.h"
#include "archivers/winui/password_dialog.h"
#include "archivers/winui/window_callbacks.h"

namespace {

// The hooks winui::ClassicExports calls from inside its guard, so at most one of them runs at a
// time.
struct Zip {
  using Listing = unzip32::ArchiveListing;

  // `line` is still in code page 932; the runner converts the paths itself. A null command line
  // arrives here as "" and fails in the parser with "no archive named". The caller's buffer is
  // filled from `log` after this returns, for failures too.
  static std::int32_t run(HWND window, std::string_view line, archivers::FileSystem& fs, std::string& log) {
    std::string error;
    std::optional<unzip32::Command> command = unzip32::parseCommand(line, error);
    if (!command) {
      log = "bad command: " + error + "\r\n";
      return archivers::kErrorCommandName;
    }
    winui::WindowOptions options;
    options.owner = window;
    options.archive = command->archive;
    options.showProgress = !command->quiet;
    winui::WindowCallbacks windows(options);
    // `context` only refers to `windows` and `fs`, so both must outlive the runCommand() call.
    unzip32::RunContext context{fs, windows, [window](const std::string& name) { return winui::askPassword(window, name); }};
    return unzip32::runCommand(*command, context, log);
  }

  // Unlike the line given to run(), `path` is already UTF-8 here.
  static bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCrc) {
    return unzip32::checkArchive(fs, path, fullCrc);
  }
  static int fileCount(archivers::FileSystem& fs, const std::string& path) { return unzip32::fileCount(fs, path); }
};

using Exports = winui::ClassicExports<Zip>;

}  // namespace

KELDORA_CLASSIC_EXPORTS(UnZip, Exports)
