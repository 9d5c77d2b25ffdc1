// archiver-call.exe LIBRARY RESULT_FILE "COMMAND" [PAUSE_AFTER EVENT_NAME]: calls the command
// export of the real library (LIBRARY: UnLha32 or UnZip32) with COMMAND (converted to code
// page 932, window handle 0, a 65534-byte buffer, as the program calls it) and writes the
// result code on the first line of RESULT_FILE, then the output buffer. For the native
// end-to-end tests, which check the results with the other archivers, for the benchmarks,
// and as a writer in a process of its own: with PAUSE_AFTER, once the library has written
// that many bytes to its files it sets the event EVENT_NAME.paused and waits for
// EVENT_NAME.resume before it writes on (a writer held in the middle of its work).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "archivers/winui/dialog_template.h"
#include "tests/wine/import_redirect.h"

namespace {

using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn realWriteFile = nullptr;
std::atomic<unsigned long long> written{0};
unsigned long long pauseAfter = 0;
std::atomic<bool> paused{false};
HANDLE pausedEvent = nullptr, resumeEvent = nullptr;

BOOL WINAPI watchedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
  if (written.fetch_add(size) + size >= pauseAfter && !paused.exchange(true)) {
    SetEvent(pausedEvent);
    WaitForSingleObject(resumeEvent, INFINITE);
  }
  return realWriteFile(file, data, size, done, overlapped);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  struct Library {
    const wchar_t* name;
    const char* path;
    const char* entry;
  } const libraries[] = {{L"UnLha32", KELDORA_UNLHA32_DLL, "Unlha"}, {L"UnZip32", KELDORA_UNZIP32_DLL, "UnZip"}};
  const Library* library = nullptr;
  for (const Library& l : libraries) {
    if ((argc == 4 || argc == 6) && _wcsicmp(argv[1], l.name) == 0) library = &l;
  }
  if (!library) {
    std::fprintf(stderr, "usage: archiver-call UnLha32|UnZip32 RESULT_FILE COMMAND [PAUSE_AFTER EVENT_NAME]\n");
    return 2;
  }
  std::string dll = std::string("Z:") + library->path;
  for (char& c : dll) c = c == '/' ? '\\' : c;
  HMODULE m = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return 3;
  using CommandFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto command = reinterpret_cast<CommandFn>(reinterpret_cast<void*>(GetProcAddress(m, library->entry)));
  if (!command) return 4;
  if (argc == 6) {
    pauseAfter = std::wcstoull(argv[4], nullptr, 10);
    std::wstring name = argv[5];
    pausedEvent = CreateEventW(nullptr, TRUE, FALSE, (name + L".paused").c_str());
    resumeEvent = CreateEventW(nullptr, TRUE, FALSE, (name + L".resume").c_str());
    void* original = nullptr;
    if (!imports::redirectImport(m, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(&watchedWriteFile), &original))
      return 6;
    realWriteFile = reinterpret_cast<WriteFileFn>(original);
  }
  std::string line = winui::cp932FromWide(argv[3]);
  std::string buffer(65536, '\0');
  int rc = command(nullptr, line.c_str(), buffer.data(), 65534);
  FreeLibrary(m);
  FILE* f = _wfopen(argv[2], L"wb");
  if (!f) return 5;
  std::fprintf(f, "%d\n%s", rc, buffer.c_str());
  std::fclose(f);
  return 0;
}
