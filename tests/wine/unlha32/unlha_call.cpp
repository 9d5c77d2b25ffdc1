// unlha-call.exe RESULT_FILE "COMMAND": calls Unlha of the real UnLha32.dll with COMMAND
// (converted to code page 932, window handle 0, a 65534-byte buffer, as the program calls it)
// and writes the result code on the first line of RESULT_FILE, then the output buffer.
// For the native end-to-end tests, which check the results with the other LZH tools.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archivers/winui/dialog_template.h"

int wmain(int argc, wchar_t** argv) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  if (argc != 3) {
    std::fprintf(stderr, "usage: unlha-call RESULT_FILE COMMAND\n");
    return 2;
  }
  std::string dll = std::string("Z:") + KELDORA_UNLHA32_DLL;
  for (char& c : dll) c = c == '/' ? '\\' : c;
  HMODULE m = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return 3;
  using UnlhaFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto unlha = reinterpret_cast<UnlhaFn>(reinterpret_cast<void*>(GetProcAddress(m, "Unlha")));
  if (!unlha) return 4;
  std::string command = winui::cp932FromWide(argv[2]);
  std::string buffer(65536, '\0');
  int rc = unlha(nullptr, command.c_str(), buffer.data(), 65534);
  FreeLibrary(m);
  FILE* f = _wfopen(argv[1], L"wb");
  if (!f) return 5;
  std::fprintf(f, "%d\n%s", rc, buffer.c_str());
  std::fclose(f);
  return 0;
}
