// The exports of UnLha32.dll: the shared classic exports over the LZH command layer.
#include <windows.h>

#include "archivers/classic/output_buffer.h"
#include "archivers/core/result_codes.h"
#include "archivers/unlha32/command.h"
#include "archivers/unlha32/listing.h"
#include "archivers/unlha32/runner.h"
#include "archivers/unlha32/sfx_resource.h"
#include "archivers/unlha32/unlha32.h"
#include "archivers/winui/classic_exports.h"
#include "archivers/winui/window_callbacks.h"

namespace {

// The self-extracting stub from the resources of this DLL.
std::vector<std::uint8_t> sfxStub();

// The policy that winui::ClassicExports is instantiated with. It holds no state: its functions are
// static, so calls share nothing through it.
struct Lha {
  using Listing = unlha32::ArchiveListing;

  // Parses the line here instead of through runCommandLine, because the window options depend on
  // the switches. The log is filled on both ways out.
  static std::int32_t run(HWND window, std::string_view line, archivers::FileSystem& fs, std::string& log) {
    unlha32::ParseResult parsed = unlha32::parseCommand(line, &fs);
    if (!parsed.ok) {
      log = parsed.error + "\r\n";
      return archivers::kErrorCommandName;
    }
    const unlha32::Switches& sw = parsed.command.switches;
    winui::WindowOptions options;
    options.owner = window;
    // The code page 932 name for display, not the UTF-8 archivePath.
    options.archive = parsed.command.archive;
    options.showProgress = !sw.noProgress;
    options.askQuestions = !sw.noQuestions;
    // Without questions an existing file is kept: nothing the user had is lost.
    options.silentOverwrite = archivers::OverwriteAnswer::no;
    winui::WindowCallbacks windows(options);
    // Built on the window callbacks, so it must come after them: locals are destroyed in reverse
    // order.
    classic::OutputLog output(windows);
    unlha32::Environment env{fs, output, sfxStub};
    std::int32_t rc = unlha32::runCommand(parsed.command, env);
    log = output.text();
    return rc;
  }

  static bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCrc) {
    return unlha32::checkArchive(fs, path, fullCrc);
  }
  static int fileCount(archivers::FileSystem& fs, const std::string& path) { return unlha32::fileCount(fs, path); }
};

using Exports = winui::ClassicExports<Lha>;

// Copies the stub out of the module's memory. An empty vector stands for a resource that could not
// be found or loaded.
std::vector<std::uint8_t> sfxStub() {
  HMODULE module = Exports::module();
  // RT_RCDATA follows the UNICODE setting, so the number is wrapped in the W form that
  // FindResourceW takes.
  HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(KELDORA_SFX_STUB), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!r) return {};
  HGLOBAL g = LoadResource(module, r);
  DWORD size = SizeofResource(module, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p || size == 0) return {};
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::vector<std::uint8_t>(b, b + size);
}

}  // namespace

KELDORA_CLASSIC_EXPORTS(Unlha, Exports)
