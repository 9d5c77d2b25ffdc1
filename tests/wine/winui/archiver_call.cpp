// archiver-call.exe LIBRARY RESULT_FILE "COMMAND": calls the command export of the real
// library (LIBRARY: UnLha32 or UnZip32) with COMMAND (converted to code page 932, window
// handle 0, a 65534-byte buffer, as the program calls it) and writes the result code on the
// first line of RESULT_FILE, then the output buffer. For the native end-to-end tests, which
// check the results with the other archivers, and for the benchmarks.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "archivers/winui/dialog_template.h"

int wmain(int argc, wchar_t** argv) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  struct Library {
    const wchar_t* name;
    const char* path;
    const char* entry;
  } const libraries[] = {{L"UnLha32", KELDORA_UNLHA32_DLL, "Unlha"}, {L"UnZip32", KELDORA_UNZIP32_DLL, "UnZip"}};
  const Library* library = nullptr;
  for (const Library& l : libraries) {
    if (argc == 4 && _wcsicmp(argv[1], l.name) == 0) library = &l;
  }
  if (!library) {
    std::fprintf(stderr, "usage: archiver-call UnLha32|UnZip32 RESULT_FILE COMMAND\n");
    return 2;
  }
  std::string dll = std::string("Z:") + library->path;
  for (char& c : dll) c = c == '/' ? '\\' : c;
  HMODULE m = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return 3;
  using CommandFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto command = reinterpret_cast<CommandFn>(reinterpret_cast<void*>(GetProcAddress(m, library->entry)));
  if (!command) return 4;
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
