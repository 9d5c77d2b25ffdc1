// The exports of UnLha32.dll: thin shells over the command layer, each behind the guard.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "archivers/core/command_line.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "archivers/unlha32/runner.h"
#include "archivers/unlha32/sfx_resource.h"
#include "archivers/unlha32/unlha32_api.h"
#include "archivers/winui/export_guard.h"
#include "archivers/winui/window_callbacks.h"
#include "archivers/winui/windows_file_system.h"
#include "base/text_codec.h"

namespace {

std::atomic<bool> gBusy{false};
HMODULE gModule = nullptr;

std::vector<std::uint8_t> sfxStub() {
  HRSRC r = FindResourceW(gModule, MAKEINTRESOURCEW(KELDORA_SFX_STUB), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!r) return {};
  HGLOBAL g = LoadResource(gModule, r);
  DWORD size = SizeofResource(gModule, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p || size == 0) return {};
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::vector<std::uint8_t>(b, b + size);
}

std::string absolutePath(const std::string& utf8) {
  std::wstring w = winui::widePath(utf8);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return utf8;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return winui::utf8FromWide(full);
}

std::optional<std::string> utf8Path(LPCSTR cp932) {
  if (!cp932) return std::nullopt;
  return base::cp932ToUtf8(cp932);
}

// Listing handles: the members read once at open, and where FindNext goes on.
struct Listing {
  std::vector<lzh::Member> members;
  std::vector<std::string> patterns;
  std::size_t next = 0;
};
std::mutex gListingsLock;
std::set<Listing*> gListings;

Listing* listingFrom(HARC h) {
  std::lock_guard<std::mutex> lock(gListingsLock);
  auto* l = reinterpret_cast<Listing*>(h);
  return gListings.count(l) ? l : nullptr;
}

UINT osType(std::uint8_t id) {
  switch (id) {
    case 'M': return 0;
    case 'U': return 2;
    case 'm': return 4;
    case '2': return 5;
    case 'H': return 14;
    case 'C': return 15;
    case 'F': return 16;
    case 'W': return 18;
    case 'w': return 19;
    default: return 10;
  }
}

void fill(const lzh::MemberHeader& h, INDIVIDUALINFO* info) {
  std::memset(info, 0, sizeof *info);
  info->dwOriginalSize = static_cast<DWORD>(h.originalSize);
  info->dwCompressedSize = static_cast<DWORD>(h.packedSize);
  info->dwCRC = h.crc16;
  info->uOSType = osType(h.osId);
  info->wRatio = h.originalSize
                     ? static_cast<WORD>(std::min<std::uint64_t>(
                           1000, (h.packedSize * 1000 + h.originalSize / 2) / h.originalSize))
                     : 0;
  std::uint64_t ft = h.lastWriteTime();
  std::uint32_t dos = ft ? lzh::localDosTimeFromFileTime(ft) : h.dosTime;
  info->wDate = static_cast<WORD>(dos >> 16);
  info->wTime = static_cast<WORD>(dos);
  std::string name = h.name;
  if (h.isDirectory()) name += '\\';
  if (name.size() > static_cast<std::size_t>(kUnlhaNameMax)) name.resize(kUnlhaNameMax);
  std::memcpy(info->szFileName, name.data(), name.size());
  std::uint32_t a = h.attributes | (h.isDirectory() ? 0x10u : 0u);
  const char letters[] = "rhs-ad";
  for (int i = 0, j = 0; i < 6; ++i) {
    if (i == 3) continue;  // the volume-label bit has no letter
    info->szAttribute[j++] = (a & (1u << i)) ? letters[i] : '-';
  }
  std::memcpy(info->szMode, h.methodId, 5);
}

int findFrom(Listing* l, INDIVIDUALINFO* info) {
  while (l->next < l->members.size()) {
    const lzh::Member& m = l->members[l->next++];
    if (unlha::memberSelected(l->patterns, m.header.name)) {
      if (info) fill(m.header, info);
      return 0;
    }
  }
  return -1;
}

}  // namespace

extern "C" {

int WINAPI Unlha(HWND window, LPCSTR commandLine, LPSTR output, DWORD size) {
  return winui::guardedExport(gBusy, [&]() -> int {
    auto fs = winui::makeWindowsFileSystem();
    std::string line = commandLine ? commandLine : "";
    unlha::ParseResult parsed = unlha::parseCommand(line, fs.get());
    if (!parsed.ok) {
      winui::copyToOutputBuffer(parsed.error + "\r\n", output, size);
      return archivers::kErrorCommandName;
    }
    const unlha::Switches& sw = parsed.command.switches;
    winui::WindowOptions options;
    options.owner = window;
    options.archive = parsed.command.archive;
    options.showProgress = !sw.noProgress;
    options.askQuestions = !sw.noQuestions;
    // Without questions an existing file is kept: nothing the user had is lost.
    options.silentOverwrite = archivers::OverwriteAnswer::no;
    winui::WindowCallbacks callbacks(options);
    unlha::Environment env{*fs, callbacks, sfxStub, absolutePath};
    std::int32_t rc = unlha::runCommand(parsed.command, env);
    winui::copyToOutputBuffer(callbacks.logText(), output, size);
    return rc;
  });
}

WORD WINAPI UnlhaGetVersion(void) { return kUnlhaVersion; }

BOOL WINAPI UnlhaGetRunning(void) { return gBusy.load() ? TRUE : FALSE; }

BOOL WINAPI UnlhaCheckArchive(LPCSTR archive, int mode) {
  int rc = winui::guardedExport(gBusy, [&]() -> int {
    auto path = utf8Path(archive);
    if (!path) return archivers::kErrorInvalidPath;
    auto fs = winui::makeWindowsFileSystem();
    std::vector<lzh::Member> members;
    std::int32_t r = lzh::listArchive(*fs, *path, members);
    if (r != archivers::kOk || (mode & 0x03) != CHECKARCHIVE_FULLCRC) return r;  // higher bits are options
    lzh::ExtractOptions opt;
    opt.testOnly = true;
    archivers::OperationCallbacks quiet;
    return lzh::extractArchive(*fs, *path, opt, quiet);
  });
  return rc == archivers::kOk ? TRUE : FALSE;
}

int WINAPI UnlhaGetFileCount(LPCSTR archive) {
  int count = -1;
  int rc = winui::guardedExport(gBusy, [&]() -> int {
    auto path = utf8Path(archive);
    if (!path) return archivers::kErrorInvalidPath;
    auto fs = winui::makeWindowsFileSystem();
    std::vector<lzh::Member> members;
    std::int32_t r = lzh::listArchive(*fs, *path, members);
    if (r == archivers::kOk) count = static_cast<int>(members.size());
    return r;
  });
  return rc == archivers::kOk ? count : -1;
}

BOOL WINAPI UnlhaQueryFunctionList(int function) {
  switch (function) {
    case ISARC:
    case ISARC_GET_VERSION:
    case ISARC_GET_RUNNING:
    case ISARC_CHECK_ARCHIVE:
    case ISARC_GET_FILE_COUNT:
    case ISARC_QUERY_FUNCTION_LIST:
    case ISARC_OPEN_ARCHIVE:
    case ISARC_CLOSE_ARCHIVE:
    case ISARC_FIND_FIRST:
    case ISARC_FIND_NEXT:
      return TRUE;
  }
  return FALSE;
}

HARC WINAPI UnlhaOpenArchive(HWND, LPCSTR archive, DWORD) {
  Listing* result = nullptr;
  winui::guardedExport(gBusy, [&]() -> int {
    auto path = utf8Path(archive);
    if (!path) return archivers::kErrorInvalidPath;
    auto fs = winui::makeWindowsFileSystem();
    auto l = std::make_unique<Listing>();
    std::int32_t r = lzh::listArchive(*fs, *path, l->members);
    if (r != archivers::kOk) return r;
    std::lock_guard<std::mutex> lock(gListingsLock);
    gListings.insert(l.get());
    result = l.release();
    return 0;
  });
  return reinterpret_cast<HARC>(result);
}

int WINAPI UnlhaCloseArchive(HARC archive) {
  return winui::guardedExport(gBusy, [&]() -> int {
    std::lock_guard<std::mutex> lock(gListingsLock);
    auto* l = reinterpret_cast<Listing*>(archive);
    if (!gListings.erase(l)) return archivers::kErrorHarcIsNotOpened;
    delete l;
    return 0;
  });
}

int WINAPI UnlhaFindFirst(HARC archive, LPCSTR wildcards, INDIVIDUALINFO* info) {
  return winui::guardedExport(gBusy, [&]() -> int {
    Listing* l = listingFrom(archive);
    if (!l) return archivers::kErrorHarcIsNotOpened;
    l->patterns = wildcards ? archivers::splitCommandLine(wildcards) : std::vector<std::string>();
    l->next = 0;
    return findFrom(l, info);
  });
}

int WINAPI UnlhaFindNext(HARC archive, INDIVIDUALINFO* info) {
  return winui::guardedExport(gBusy, [&]() -> int {
    Listing* l = listingFrom(archive);
    if (!l) return archivers::kErrorHarcIsNotOpened;
    return findFrom(l, info);
  });
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"
