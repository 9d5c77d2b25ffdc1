// The real keldora.exe registers itself through its Tools menu; the shell then starts it
// through what was registered: the open command of an archive, the Send To shortcut.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/archiver/win_probe.h"
#include "tests/wine/main_window/program_process.h"
#include "tests/wine/shell/shell_support.h"

namespace {

using namespace shelltest;

// The visible (or any) top-level window of the class, of the process or (0) of any process.
HWND WaitForWindow(DWORD pid, const char* cls, bool visible = true) {
  struct Search {
    DWORD pid;
    const char* cls;
    bool visible;
    HWND found;
  };
  DWORD start = GetTickCount();
  do {
    Search s{pid, cls, visible, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if ((s->pid && owner != s->pid) || (s->visible && !IsWindowVisible(w)) || probe::className(w) != s->cls)
            return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(50);
  } while (GetTickCount() - start < 20000);
  return nullptr;
}

DWORD ProcessOf(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid;
}

std::vector<std::string> ListOf(HWND mainWindow) {
  std::vector<std::string> out;
  HWND list = FindWindowExA(mainWindow, nullptr, "LISTBOX", nullptr);
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t wide[1024] = {};  // across processes the text comes over as UTF-16
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    char text[2048] = {};
    WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    out.push_back(text);
  }
  return out;
}

// Waits until the list holds `count` entries; then gives them.
std::vector<std::string> WaitForList(HWND mainWindow, size_t count) {
  for (int i = 0; i < 400 && ListOf(mainWindow).size() < count; ++i) Sleep(50);
  return ListOf(mainWindow);
}

// The program as a process of its own; killed at the end if it still runs.
class Process {
 public:
  explicit Process(HANDLE handle) : handle_(handle) {}
  explicit Process(const std::string& program) {
    std::string command = "\"" + program + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      handle_ = pi.hProcess;
    }
  }
  ~Process() {
    if (!handle_) return;
    if (WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) TerminateProcess(handle_, 99);
    WaitForSingleObject(handle_, 5000);
    CloseHandle(handle_);
  }
  DWORD Id() const { return handle_ ? GetProcessId(handle_) : 0; }
  long WaitForExit() {
    if (WaitForSingleObject(handle_, 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return static_cast<long>(code);
  }

 private:
  HANDLE handle_ = nullptr;
};

// Opens the Tools menu from the keyboard and takes the item `fromBottom` places above its
// end (1: the last one).
void ChooseToolsItem(HWND mainWindow, int fromBottom) {
  PostMessageA(mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 't');
  ASSERT_NE(WaitForWindow(ProcessOf(mainWindow), "#32768"), nullptr) << "the menu did not open";
  for (int i = 0; i < fromBottom; ++i) PostMessageA(mainWindow, WM_KEYDOWN, VK_UP, 0);
  PostMessageA(mainWindow, WM_KEYDOWN, VK_RETURN, 0);
}
constexpr int kAssociate = 1, kLinkStartMenu = 2, kLinkSendTo = 3, kLinkDeskTop = 4;

probe::DialogSnapshot Answer(DWORD pid, const char* caption, int button) {
  HWND box = probe::waitForWindow(pid, caption, "#32770", 20000);
  if (!box) return {};
  Sleep(100);  // let it fill itself in
  probe::DialogSnapshot seen = probe::snapshot(box);
  probe::pressButton(box, button);
  return seen;
}

bool SettingsWereWritten() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool found = RegQueryValueExA(key, "FormTop", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

class ShellE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    PrivateShellFolders::Prepare();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
    // Not a first run: the help file is no part of these tests.
    HKEY settings;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings, nullptr);
    RegSetValueExA(settings, "FirstOpen", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    RegCloseKey(settings);
    RemoveAssociations();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
    RemoveAssociations();
    CoUninitialize();
  }
  HANDLE AssociateAndOpen(std::string& archive);

  probe::TempFolder temp{"kshe2e"};
};

// Associates the archive types through the Tools menu of a copy of the program in a folder
// with blanks (the registered command must still reach it), then opens an archive as a
// double click would; gives the process started for it.
HANDLE ShellE2eTest::AssociateAndOpen(std::string& archive) {
  std::string folder = temp / "Brennix Packer";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string program = folder + "\\keldora.exe";
  EXPECT_TRUE(CopyFileA(ProgramPath().c_str(), program.c_str(), FALSE));
  {
    Process registering(program);
    HWND window = WaitForWindow(registering.Id(), "TfrmMain");
    if (!window) return nullptr;
    ChooseToolsItem(window, kAssociate);
    probe::DialogSnapshot question = Answer(registering.Id(), "確認", IDYES);
    EXPECT_EQ(question.text, kQuestion);
    probe::DialogSnapshot done = Answer(registering.Id(), "情報", IDOK);
    EXPECT_EQ(done.text, kDone);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(registering.WaitForExit(), 0);
  }
  EXPECT_EQ(SixValues(), ExpectedSix(program));
  archive = temp / "an archive.lzh";
  Touch(archive);
  HANDLE handle = nullptr;
  EXPECT_TRUE(OpenThroughShell(archive, &handle));
  return handle;
}

TEST_F(ShellE2eTest, AnArchiveOpenedAfterTheAssociationStartsTheProgramThatListsItAndAsksWhereTo) {
  std::string archive;
  HANDLE handle = AssociateAndOpen(archive);
  ASSERT_NE(handle, nullptr);
  Process opened(handle);
  EXPECT_NE(WaitForWindow(opened.Id(), "TfrmExt"), nullptr);
  // The destination is asked for in the main window's first show, before the window is on
  // the screen; the archive is listed by then.
  HWND window = WaitForWindow(opened.Id(), "TfrmMain", false);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WaitForList(window, 1), std::vector<std::string>{archive});
}

TEST_F(ShellE2eTest, TheSendToShortcutStartsTheProgramWithTheFilesSent) {
  std::string program = ProgramPath();
  char full[MAX_PATH * 2] = {};
  GetFullPathNameA(program.c_str(), sizeof full, full, nullptr);
  std::string lnk = FolderPath(CSIDL_SENDTO) + "\\keldora.lnk";
  {
    Process registering(program);
    HWND window = WaitForWindow(registering.Id(), "TfrmMain");
    ASSERT_NE(window, nullptr);
    ChooseToolsItem(window, kLinkSendTo);
    for (int i = 0; i < 400 && !probe::fileExists(lnk); ++i) Sleep(50);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(registering.WaitForExit(), 0);  // no question, no message on the way
  }
  Link link = ReadLink(lnk);
  ASSERT_TRUE(link.loaded);
  EXPECT_EQ(link.path, full);

  std::vector<std::string> files = {temp / "first file.txt", temp / "second.txt"};
  for (const std::string& f : files) Touch(f);
  std::string arguments = "\"" + files[0] + "\" \"" + files[1] + "\"";
  HANDLE viaLink = nullptr;  // the shell starts the link's program and keeps its handle
  ASSERT_TRUE(OpenThroughShell(lnk, &viaLink, arguments));
  if (viaLink) CloseHandle(viaLink);
  HWND window = WaitForWindow(0, "TfrmMain");
  ASSERT_NE(window, nullptr);
  HANDLE handle = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ProcessOf(window));
  ASSERT_NE(handle, nullptr);
  Process started(handle);
  EXPECT_EQ(WaitForList(window, 2), files);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(started.WaitForExit(), 0);
}

TEST_F(ShellE2eTest, AShortcutThatCannotBeSavedLeavesTheProgramRunningToItsOrdinaryEnd) {
  std::string inTheWay = FolderPath(CSIDL_DESKTOPDIRECTORY) + "\\keldora.lnk";
  ASSERT_TRUE(CreateDirectoryA(inTheWay.c_str(), nullptr));
  Process program(ProgramPath());
  HWND window = WaitForWindow(program.Id(), "TfrmMain");
  ASSERT_NE(window, nullptr);
  ChooseToolsItem(window, kLinkDeskTop);
  probe::DialogSnapshot error = Answer(program.Id(), kTitle, IDOK);
  RemoveDirectoryA(inTheWay.c_str());
  EXPECT_EQ(error.text, "アクセスが拒否されました.");
  EXPECT_TRUE(error.hasIcon);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_TRUE(SettingsWereWritten());
}

}  // namespace
