// The program block: application object, title, the three forms in order, the loop.
#include <windows.h>

#include "forms/untExt.h"
#include "forms/untMain.h"
#include "forms/untVersion.h"
#include "ui/application.h"

namespace {

// Libraries are looked for beside the program and in the system folders, never in the
// current folder; bare names such as "UnLha32.dll" still find a library beside the program.
void restrictDllSearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  const DWORD kSearchDefaultDirs = 0x00001000;  // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
  if (!setDefault || !setDefault(kSearchDefaultDirs)) SetDllDirectoryA("");  // at least drop the current folder
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  restrictDllSearch();
  int exitCode = 0;
  {
    ui::TApplication application;
    application.Initialize();
    application.SetTitle("Brennix File Packer");
    application.CreateForm(frmMain);
    application.CreateForm(frmExt);
    application.CreateForm(frmVersion);
    application.Run();
    frmMain = nullptr;
    frmExt = nullptr;
    frmVersion = nullptr;
  }
  return exitCode;
}
