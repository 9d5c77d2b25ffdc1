// The real keldora.exe as a process: started, its window found, closed like a user would,
// and the registry read afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ProgramPath() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string dir(self);
  dir.resize(dir.find_last_of('\\'));
  // build/windows/tests/wine/main_window -> build/windows/program
  return dir + "\\..\\..\\..\\program\\keldora.exe";
}

struct Found {
  DWORD pid;
  HWND hwnd;
};

BOOL CALLBACK FindMain(HWND hwnd, LPARAM data) {
  auto* f = reinterpret_cast<Found*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (pid == f->pid && std::string(cls) == "TfrmMain" && IsWindowVisible(hwnd)) {
    f->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

class Program {
 public:
  explicit Program(const std::string& arguments) {
    std::string command = "\"" + ProgramPath() + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool Started() const { return started_ != FALSE; }
  HWND WaitForMainWindow() {
    for (int i = 0; i < 200; ++i) {
      Found f{pi_.dwProcessId, nullptr};
      EnumWindows(FindMain, reinterpret_cast<LPARAM>(&f));
      if (f.hwnd) return f.hwnd;
      Sleep(50);
    }
    return nullptr;
  }
  // Exit code once it ended, or -1 after the wait.
  long WaitForExit(DWORD ms = 10000) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION pi_{};
  BOOL started_ = FALSE;
};

std::string Stored(const char* name, DWORD* type = nullptr) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  char data[512] = {};
  DWORD size = sizeof data - 1, t = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (type) *type = t;
  return rc == ERROR_SUCCESS ? std::string(data) : "(missing)";
}

std::vector<std::string> ListOf(HWND mainWindow) {
  std::vector<std::string> out;
  HWND list = FindWindowExA(mainWindow, nullptr, "LISTBOX", nullptr);
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // Across processes the text comes over as UTF-16; the program's own is code page 932.
    wchar_t wide[1024] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    char text[2048] = {};
    WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    out.push_back(text);
  }
  return out;
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora"); }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora"); }
};

TEST_F(ProgramTest, ClosingTheProgramStoresAllTwelveSettings) {
  Program program("");
  ASSERT_TRUE(program.Started()) << ProgramPath();
  HWND window = program.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  char caption[128] = {};
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Brennix File Packer");
  // The application window owns the main window.
  HWND owner = GetWindow(window, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  GetWindowTextA(owner, caption, sizeof caption);
  EXPECT_STREQ(caption, "Brennix File Packer");
  SetWindowPos(window, nullptr, 120, 130, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0);
  const char* names[] = {"FormTop", "FormLeft", "FormWidth",  "FormHeight",  "InitDir", "SFX",
                         "LZH",     "FirstOpen", "PackToExit", "OpenDir", "PackOpenDir", "CompWin"};
  const char* values[] = {"130", "120", "420", "330", "C:\\", "1", "0", "0", "0", "0", "0", "0"};
  for (int i = 0; i < 12; ++i) {
    DWORD type = 0;
    EXPECT_EQ(Stored(names[i], &type), values[i]) << names[i];
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << names[i];
  }
}

TEST_F(ProgramTest, QuotedArgumentsAreListedWhole) {
  Program program("\"C:\\my files\\a b.txt\" C:\\plain.txt \"D:\\表\\c\"");
  HWND window = program.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ListOf(window), (std::vector<std::string>{"C:\\my files\\a b.txt", "C:\\plain.txt", "D:\\表\\c"}));
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
