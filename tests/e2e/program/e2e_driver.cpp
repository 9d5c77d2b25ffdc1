// Drives the real keldora.exe under Wine as a user would: starts it, drops files on its
// window, presses buttons, answers its dialogs. UTF-8 source, compiled to code page 932.
//
//   e2e_driver --report <file> --start <exe> [args...] -- <steps...>
// Steps, run in order:
//   --drop <path>...       drop these paths on the main window (one WM_DROPFILES); waits
//                          until they are listed or a destination dialog opens
//   --list                 report the number of list entries
//   --pack                 press the create button
//   --save <name>          answer the save dialog with this name
//   --cancel-save          cancel the save dialog
//   --answer               wait for a message box, report its text, press OK
//   --no-box <ms>          report "box" for a message box that appears within ms
//   --ext-open <name>      in the destination dialog, double-click the folder line <name>
//   --ext-ok               press the dialog's OK button
//   --ext-newdir <name>    press its new-folder button, type <name> into the prompt, OK
//   --close-other <text>   close the windows of other programs whose caption holds <text>
//   --close                close the main window and wait for the program to end
//   --wait-exit            wait for the program to end by itself
//   --viewer <caption>     wait for another program's window whose caption starts so
//                          (the help viewer), report it, which window is in front and
//                          which is higher, then close it
// Report lines: "viewer\t<caption>", "front\t<caption>", "top\t<caption>", "list\t<n>", "message\t<text>" (CR shown as \r), "exit\t<code>",
// "dialog\t<caption of the destination dialog>", "prompt\t<proposed folder name>",
// "error\t<what>". The driver exits 1 after the first error.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/archiver/win_probe.h"

namespace {

const char kTitle[] = "Brennix File Packer";
const char kPackCaption[] = "作成";
const char kSaveTitle[] = "Compress File";
constexpr int kWait = 30000;

FILE* gReport = nullptr;
PROCESS_INFORMATION gProgram{};

void report(const std::string& key, const std::string& value) {
  std::string shown;
  for (char c : value) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else shown += c;
  }
  std::fprintf(gReport, "%s\t%s\n", key.c_str(), shown.c_str());
  std::fflush(gReport);
}

[[noreturn]] void fail(const std::string& what) {
  report("error", what);
  if (gProgram.hProcess) TerminateProcess(gProgram.hProcess, 99);
  std::exit(1);
}

std::string quoteArgument(const std::string& a) { return "\"" + a + "\""; }

HWND mainWindow() {
  // The visible top-level window of the program that holds the file list.
  auto deadline = GetTickCount() + kWait;
  do {
    HWND w = probe::waitForWindow(gProgram.dwProcessId, kTitle, nullptr, 200);
    if (w) {
      for (HWND c : probe::children(w)) {
        std::string cls = probe::className(c);
        for (char& ch : cls) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        if (cls.find("listbox") != std::string::npos) return w;
      }
    }
  } while (GetTickCount() < deadline);
  fail("main window not found");
}

HWND childWith(HWND parent, const std::string& clsPart, const std::string& text) {
  for (HWND c : probe::children(parent)) {
    std::string cls = probe::className(c);
    for (char& ch : cls) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (cls.find(clsPart) == std::string::npos) continue;
    if (text.empty() || probe::windowText(c) == text) return c;
  }
  return nullptr;
}

int listCount(HWND main) {
  HWND list = childWith(main, "listbox", "");
  if (!list) fail("no list box");
  DWORD_PTR count = 0;
  SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  return static_cast<int>(count);
}

// The drop block is built in the program's own memory: a drop handle is only good in
// the process that reads it.
void dropFiles(HWND main, const std::vector<std::string>& paths) {
  std::vector<char> block(sizeof(DROPFILES));
  for (const std::string& p : paths) block.insert(block.end(), p.c_str(), p.c_str() + p.size() + 1);
  block.push_back('\0');
  auto* header = reinterpret_cast<DROPFILES*>(block.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = FALSE;
  void* remote = VirtualAllocEx(gProgram.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(gProgram.hProcess, remote, block.data(), block.size(), nullptr))
    fail("cannot write the drop block");
  int before = listCount(main);
  PostMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  for (int i = 0; i < kWait / 50; ++i) {
    if (listCount(main) >= before + static_cast<int>(paths.size())) return;
    // An archive is listed only after its extraction, which asks for a destination first.
    if (probe::waitForClass(gProgram.dwProcessId, "TfrmExt", 0)) return;
    Sleep(50);
  }
  fail("dropped files were not listed");
}

HWND waitForDialog(const char* caption) {
  HWND d = probe::waitForWindow(gProgram.dwProcessId, caption, "#32770", kWait);
  if (!d) fail(std::string("no dialog ") + caption);
  Sleep(200);
  return d;
}

void answerSave(const std::string& name) {
  HWND dialog = waitForDialog(kSaveTitle);
  // The file-name box: the combo of the Explorer-style dialog, else the plain edit.
  HWND box = GetDlgItem(dialog, 0x47C);
  if (!box) box = GetDlgItem(dialog, 0x480);
  if (!box) fail("save dialog without a name box");
  DWORD_PTR ignored;
  SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_ABORTIFHUNG, 5000, &ignored);
  probe::pressButton(dialog, IDOK);
  for (int i = 0; i < kWait / 50 && IsWindow(dialog); ++i) Sleep(50);
  if (IsWindow(dialog) && IsWindowVisible(dialog)) fail("save dialog stayed open");
}

HWND destinationDialog() {
  HWND dialog = probe::waitForClass(gProgram.dwProcessId, "TfrmExt", kWait);
  if (!dialog) fail("no destination dialog");
  report("dialog", probe::windowText(dialog));
  return dialog;
}

// Its buttons, top to bottom: OK, new folder, cancel.
HWND dialogButton(HWND dialog, size_t index) {
  std::vector<HWND> buttons = probe::childrenOfClass(dialog, "Button");
  if (buttons.size() != 3) fail("the destination dialog has no three buttons");
  return buttons[index];
}

void waitClosed(HWND dialog) {
  if (!probe::waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kWait))
    fail("the destination dialog stayed open");
}

// The visible top-level windows of other programs (not the driver, not keldora), highest
// first in the z-order.
std::vector<HWND> otherProgramsWindows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != GetCurrentProcessId() && pid != gProgram.dwProcessId && IsWindowVisible(w))
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND otherProgramsWindow(const std::string& prefix) {
  for (int i = 0; i < kWait / 100; ++i) {
    for (HWND w : otherProgramsWindows())
      if (probe::windowText(w).rfind(prefix, 0) == 0) return w;
    Sleep(100);
  }
  return nullptr;
}

// The window in front once the viewer has shown its topic (its text window has text);
// the viewer is closed afterwards.
void reportViewer(const std::string& prefix) {
  HWND viewer = otherProgramsWindow(prefix);
  if (!viewer) fail("no window " + prefix);
  for (int i = 0; i < kWait / 100; ++i) {
    HWND text = childWith(viewer, "richedit", "");
    if (text && !probe::windowText(text).empty()) break;
    Sleep(100);
  }
  report("viewer", probe::windowText(viewer));
  report("front", probe::windowText(GetForegroundWindow()));
  // The higher of the two: the main window when it stands somewhere above the viewer.
  HWND main = mainWindow(), above = viewer;
  while ((above = GetWindow(above, GW_HWNDPREV)) && above != main) {
  }
  report("top", probe::windowText(above == main ? main : viewer));
  PostMessageA(viewer, WM_CLOSE, 0, 0);
}

void waitExit() {
  if (WaitForSingleObject(gProgram.hProcess, kWait) != WAIT_OBJECT_0) fail("program did not end");
  DWORD code = 0;
  GetExitCodeProcess(gProgram.hProcess, &code);
  report("exit", std::to_string(code));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  if (args.size() < 4 || args[0] != "--report" || args[2] != "--start") return 2;
  gReport = std::fopen(args[1].c_str(), "wb");
  if (!gReport) return 2;
  std::string exe = args[3];
  std::string commandLine = quoteArgument(exe);
  for (i = 4; i < args.size() && args[i] != "--"; ++i) commandLine += " " + quoteArgument(args[i]);
  ++i;
  // The program starts in its own folder unless KELDORA_DRIVER_CWD names another.
  std::string folder = exe.substr(0, exe.find_last_of('\\'));
  char cwd[MAX_PATH * 2] = {};
  DWORD cwdLength = GetEnvironmentVariableA("KELDORA_DRIVER_CWD", cwd, sizeof(cwd));
  if (cwdLength > 0 && cwdLength < sizeof(cwd)) folder = cwd;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Wine under a heavy load now and then fails a process start with an internal error
  // (1359): that is the test bed, not the program, so it gets two more tries.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt) Sleep(500);
    started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                             &gProgram);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) fail("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
  WaitForInputIdle(gProgram.hProcess, kWait);
  HWND main = mainWindow();

  while (i < args.size()) {
    const std::string step = args[i++];
    if (step == "--drop") {
      std::vector<std::string> paths;
      while (i < args.size() && args[i].rfind("--", 0) != 0) paths.push_back(args[i++]);
      dropFiles(main, paths);
    } else if (step == "--list") {
      report("list", std::to_string(listCount(main)));
    } else if (step == "--pack") {
      HWND button = childWith(main, "button", kPackCaption);
      if (!button) fail("no create button");
      PostMessageA(button, BM_CLICK, 0, 0);
    } else if (step == "--save" && i < args.size()) {
      answerSave(args[i++]);
    } else if (step == "--cancel-save") {
      probe::pressButton(waitForDialog(kSaveTitle), IDCANCEL);
    } else if (step == "--answer") {
      HWND box = waitForDialog(kTitle);
      report("message", probe::snapshot(box).text);
      probe::pressButton(box, IDOK);
      for (int n = 0; n < 100 && IsWindow(box); ++n) Sleep(50);
    } else if (step == "--no-box" && i < args.size()) {
      int ms = std::atoi(args[i++].c_str());
      if (HWND box = probe::waitForWindow(gProgram.dwProcessId, kTitle, "#32770", ms)) {
        report("box", probe::snapshot(box).text);
        probe::pressButton(box, IDOK);
      }
    } else if (step == "--ext-open" && i < args.size()) {
      HWND dialog = destinationDialog();
      std::vector<HWND> lists = probe::childrenOfClass(dialog, "ListBox");
      const std::string name = args[i++];
      if (lists.empty()) fail("no folder list");
      std::vector<std::string> before = probe::listBoxTexts(lists[0]);
      if (!probe::doubleClickListItem(lists[0], name)) {
        std::string shown;
        for (const std::string& line : before) shown += " [" + line + "]";
        fail("no folder " + name + " in the list:" + shown);
      }
      // The folder opened is the one marked; its subfolders (if any) follow.
      auto marked = [&] {
        DWORD_PTR at = 0;
        SendMessageTimeoutA(lists[0], LB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &at);
        std::vector<std::string> now = probe::listBoxTexts(lists[0]);
        return at < now.size() && now[at] == name && (now != before || at + 1 == now.size());
      };
      if (!probe::waitUntil(marked, kWait)) fail("the list did not open " + name);
      Sleep(300);
    } else if (step == "--ext-ok") {
      HWND dialog = destinationDialog();
      probe::clickButton(dialogButton(dialog, 0));
      waitClosed(dialog);
    } else if (step == "--ext-newdir" && i < args.size()) {
      HWND dialog = destinationDialog();
      probe::clickButton(dialogButton(dialog, 1));
      probe::InputPrompt prompt = probe::answerInputPrompt(gProgram.dwProcessId, args[i++].c_str(), true, kWait);
      if (!prompt.found) fail("no new-folder prompt");
      report("prompt", prompt.proposal);
      waitClosed(dialog);
    } else if (step == "--close-other" && i < args.size()) {
      probe::closeOthersWindows(args[i++], gProgram.dwProcessId);
    } else if (step == "--close") {
      PostMessageA(main, WM_CLOSE, 0, 0);
      waitExit();
    } else if (step == "--viewer" && i < args.size()) {
      reportViewer(args[i++]);
    } else if (step == "--wait-exit") {
      waitExit();
    } else {
      fail("unknown step " + step);
    }
  }
  if (WaitForSingleObject(gProgram.hProcess, 0) == WAIT_TIMEOUT) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(gProgram.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(gProgram.hProcess, 98);
  }
  std::fclose(gReport);
  return 0;
}
