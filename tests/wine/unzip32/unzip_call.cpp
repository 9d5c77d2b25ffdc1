// unzip-call.exe RESULT_FILE "COMMAND": calls UnZip of the real UnZip32.dll with COMMAND
// (converted to code page 932, as the program passes it: a 65534-byte buffer) and writes the
// result code on the first line of RESULT_FILE, then the output buffer. For the native
// end-to-end tests, which compare the extracted trees with what the Debian peers extract.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archivers/winui/dialog_template.h"

int wmain(int argc, wchar_t** argv) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  if (argc != 3) {
    std::fprintf(stderr, "usage: unzip-call RESULT_FILE COMMAND\n");
    return 2;
  }
  std::string dll = std::string("Z:") + KELDORA_UNZIP32_DLL;
  for (char& c : dll) c = c == '/' ? '\\' : c;
  HMODULE m = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) return 3;
  using UnZipFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto unzip = reinterpret_cast<UnZipFn>(reinterpret_cast<void*>(GetProcAddress(m, "UnZip")));
  if (!unzip) return 4;
  std::string command = winui::cp932FromWide(argv[2]);
  std::string buffer(65536, '\0');
  int rc = unzip(nullptr, command.c_str(), buffer.data(), 65534);
  FreeLibrary(m);
  FILE* f = _wfopen(argv[1], L"wb");
  if (!f) return 5;
  std::fprintf(f, "%d\n%s", rc, buffer.c_str());
  std::fclose(f);
  return 0;
}
