#pragma once
// The real keldora.exe from a test binary of this folder: where the Windows build put it,
// and its windows once it runs.
#include <windows.h>

#include <string>

inline std::string ProgramPath() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string dir(self);
  dir.resize(dir.find_last_of('\\'));
  // build/windows/tests/wine/main_window -> build/windows/program
  return dir + "\\..\\..\\..\\program\\keldora.exe";
}

// A visible top-level window of the process with this class, or null.
inline HWND VisibleWindowOf(DWORD pid, const char* className) {
  struct Search {
    DWORD pid;
    const char* className;
    HWND found;
  } search{pid, className, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        char cls[64] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (owner != s->pid || std::string(cls) != s->className || !IsWindowVisible(hwnd)) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits up to ten seconds for such a window to be shown (or, with `shown` false, to be gone).
inline bool WaitForWindowOf(DWORD pid, const char* className, bool shown = true) {
  for (int i = 0; i < 200; ++i) {
    if ((VisibleWindowOf(pid, className) != nullptr) == shown) return true;
    Sleep(50);
  }
  return false;
}
