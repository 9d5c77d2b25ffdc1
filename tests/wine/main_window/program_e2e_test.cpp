// The real keldora.exe as a process: started, its window found, closed like a user would,
// and the registry read afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/main_window/program_process.h"

namespace {

// Runs the built program as a separate process, drives it through its windows, and then checks the
// program file itself. A process test constructs Program, waits for the main window, posts
// WM_CLOSE and waits for the exit. Stored reads back what a finished run left in the registry, and
// ListOf reads the list box of a running one. The fixture clears the shared registry key around
// each test, so tests using it must not run at the same time. The ProgramFile tests start no
// process: they parse the import table and read the resources from disk.
class Program {
 public:
  explicit Program(const std::string& arguments) {
    // With no application name given to CreateProcessA, the first token of the command line
    // selects the executable. The quotes keep a path with spaces in one token.
    std::string command = "\"" + ProgramPath() + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  ~Program() {
    if (!started_) return;
    // A zero wait only polls. A failed ASSERT leaves the test early with the program still open,
    // and this ends it so that it does not outlive the test.
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool Started() const { return started_ != FALSE; }
  HWND WaitForMainWindow() {
    return WaitForWindowOf(pi_.dwProcessId, "TfrmMain") ? VisibleWindowOf(pi_.dwProcessId, "TfrmMain") : nullptr;
  }
  // Exit code once it ended, or -1 after the wait.
  long WaitForExit(DWORD ms = 10000) {
    // A failed wait also gives -1, so a program that never started cannot pass for a clean exit
    // with 0.
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION pi_{};
  BOOL started_ = FALSE;
};

// Failures come back as readable markers, so a failed comparison shows whether the key or just the
// value was absent. Without the key, `type` is left untouched, so callers initialise it.
std::string Stored(const char* name, DWORD* type = nullptr) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  char data[512] = {};
  // Registry strings may be stored without a terminator. Holding back one byte of the zeroed
  // buffer keeps the text terminated; a value over 511 bytes reads as "(missing)".
  DWORD size = sizeof data - 1, t = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (type) *type = t;
  return rc == ERROR_SUCCESS ? std::string(data) : "(missing)";
}

std::vector<std::string> ListOf(HWND mainWindow) {
  std::vector<std::string> out;
  HWND list = FindWindowExA(mainWindow, nullptr, "LISTBOX", nullptr);
  // If no list box is found, the message to a null window returns 0 and the result is an empty
  // vector.
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // Across processes the text comes over as UTF-16; the program's own is code page 932.
    wchar_t wide[1024] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    // Code page 932 needs at most two bytes per UTF-16 unit, so 1023 units and the terminator take
    // at most 2047 bytes.
    char text[2048] = {};
    WideCharToMultiByte(932, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    out.push_back(text);
  }
  return out;
}

class ProgramTest : public testing::Test {
 protected:
  // Removes the current user's whole key, so the program starts without stored settings; whatever
  // was there before the run is lost.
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
  // Left, top, width and height all differ, so a swapped pair shows up: y = 130 must return as
  // FormTop and x = 120 as FormLeft.
  SetWindowPos(window, nullptr, 120, 130, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageA(window, WM_CLOSE, 0, 0);
  // The close was only posted, so the registry may be read only after the process has ended.
  EXPECT_EQ(program.WaitForExit(), 0);
  const char* names[] = {"FormTop", "FormLeft", "FormWidth",  "FormHeight",  "InitDir", "SFX",
                         "LZH",     "FirstOpen", "PackToExit", "OpenDir", "PackOpenDir", "CompWin"};
  // Paired with `names` by index. The first four come from the move above, the rest are what an
  // untouched first run stores. A new setting needs an entry in both arrays and a higher loop
  // bound.
  const char* values[] = {"130", "120", "420", "330", "C:\\", "1", "0", "0", "0", "0", "0", "0"};
  for (int i = 0; i < 12; ++i) {
    DWORD type = 0;
    EXPECT_EQ(Stored(names[i], &type), values[i]) << names[i];
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << names[i];
  }
}

TEST_F(ProgramTest, QuotedArgumentsAreListedWhole) {
  // The space inside quotes must not split an entry. In code page 932 the second byte of 表 is
  // 0x5C, the same as a backslash, which trips byte-wise path handling.
  Program program("\"C:\\my files\\a b.txt\" C:\\plain.txt \"D:\\表\\c\"");
  HWND window = program.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ListOf(window), (std::vector<std::string>{"C:\\my files\\a b.txt", "C:\\plain.txt", "D:\\表\\c"}));
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0);
}

// The DLL names in the import table of a PE file, upper-cased.
std::set<std::string> ImportedDlls(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A missing or unreadable file also ends here, as an empty set.
  if (file.size() < sizeof(IMAGE_DOS_HEADER)) return names;
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  // The 64-bit header layout is assumed; in a 32-bit image the data directories sit at another
  // offset.
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
  auto* sections = IMAGE_FIRST_SECTION(nt);
  // Turns a memory-relative address into a file offset. With a section at 0x3000 whose raw data
  // starts at 0x1200, address 0x3010 gives 0x1210.
  auto toOffset = [&](DWORD rva) -> std::size_t {
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto& sec = sections[i];
      if (rva >= sec.VirtualAddress && rva < sec.VirtualAddress + std::max(sec.Misc.VirtualSize, sec.SizeOfRawData))
        return rva - sec.VirtualAddress + sec.PointerToRawData;
    }
    return 0;
  };
  DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(file.data() + toOffset(importRva));
  // The table has no count; a zeroed descriptor ends it.
  for (; desc->Name; ++desc) {
    std::string name(file.data() + toOffset(desc->Name));
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    names.insert(name);
  }
  return names;
}

TEST(ProgramFile, ImportsOnlyLibrariesThatWindowsLoadsFromItsSystemFolder) {
  // comctl32 comes as the side-by-side version 6 that the manifest names.
  const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL",   "GDI32.DLL",   "ADVAPI32.DLL",
                                         "SHELL32.DLL",  "OLE32.DLL",    "OLEAUT32.DLL", "COMDLG32.DLL",
                                         "COMCTL32.DLL", "MSVCRT.DLL",   "SHLWAPI.DLL"};
  std::set<std::string> imported = ImportedDlls(ProgramPath());
  // With an empty set the loop below would pass without checking anything. Libraries loaded at run
  // time are not in this table and so are not covered.
  ASSERT_FALSE(imported.empty());
  for (const std::string& name : imported) EXPECT_TRUE(allowed.count(name)) << name;
}

TEST(ProgramFile, CarriesItsManifestAndVersionInformation) {
  // Mapped as data, the file's resources can be read without running its code or loading its
  // imports.
  HMODULE exe = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HRSRC res = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(res, nullptr);
  // Resource data carries no terminator, so the length comes from SizeofResource. The copy stays
  // valid after FreeLibrary.
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(exe, res))), SizeofResource(exe, res));
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(FindResourceA(exe, "MAINICON", MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(exe);

  HMODULE version = LoadLibraryA("version.dll");
  ASSERT_NE(version, nullptr);
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  auto size = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeA")));
  auto info = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoA")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueA")));
  DWORD handle = 0;
  DWORD n = size(ProgramPath().c_str(), &handle);
  ASSERT_GT(n, 0u);
  // The queries below return pointers into this block, so it must stay alive and unresized until
  // the last check.
  std::vector<char> block(n);
  ASSERT_TRUE(info(ProgramPath().c_str(), 0, n, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(query(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00060000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00060000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  DWORD* translation = nullptr;
  ASSERT_TRUE(query(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  // Four bytes mean exactly one language and code page pair.
  ASSERT_EQ(len, 4u);
  // The language 0x0411 is the low word and code page 0x03A4 (932) the high one. The string paths
  // below put the language first, hence 041103A4.
  EXPECT_EQ(*translation, 0x03A40411u);
  char* text = nullptr;
  ASSERT_TRUE(query(block.data(), "\\StringFileInfo\\041103A4\\ProductVersion", reinterpret_cast<void**>(&text), &len));
  EXPECT_STREQ(text, "1.06");
  ASSERT_TRUE(query(block.data(), "\\StringFileInfo\\041103A4\\FileVersion", reinterpret_cast<void**>(&text), &len));
  EXPECT_STREQ(text, "1.0.6.0");
  // The about dialog's copyright line.
  ASSERT_TRUE(query(block.data(), "\\StringFileInfo\\041103A4\\LegalCopyright", reinterpret_cast<void**>(&text), &len));
  EXPECT_STREQ(text, "Copyright (C) 2026 Keldora Project");
  FreeLibrary(version);
}

}  // namespace
