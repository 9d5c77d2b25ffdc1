// The self-extracting stub: a Windows program that carries an LZH archive behind its own
// image and extracts it, through the core and its name sanitiser, into a folder the user
// confirms. It loads DLLs only from the system folder and starts nothing it extracted.
//
//   KeldoraSfx.exe                 the dialog: destination (default: the program's folder)
//   KeldoraSfx.exe /s [/d:folder] [/y]
//                                  silent: no windows; existing files are kept unless /y;
//                                  the exit code is 0 or the classic result code
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "archivers/sfx/sfx_texts.h"
#include "archivers/winui/dialog_template.h"
#include "archivers/winui/window_callbacks.h"
#include "archivers/winui/windows_file_system.h"

namespace {

enum : WORD { kFolderEdit = 301, kBrowseButton = 302 };

// Returns the program's folder without a trailing separator, and its full path through `self` when
// that is not null. run() opens that path as the archive.
std::wstring moduleFolder(std::wstring* self) {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // The call returns the length without the terminator, so this drops the unused rest of the
  // buffer.
  path.resize(n);
  if (self) *self = path;
  std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

// The stub's texts are code page 932 bytes, so both strings are widened for the Unicode message
// box.
void message(HWND owner, const std::string& textCp932, UINT icon) {
  MessageBoxW(owner, winui::wideFromCp932(textCp932).c_str(), winui::wideFromCp932(sfx::texts::kCaption).c_str(),
              MB_OK | icon);
}

// Lives on askDestination's stack; dialogProc reaches it through the window's DWLP_USER slot.
struct DialogState {
  std::wstring folder;
};

// Returns an empty string when the user cancels or picks something without a file system path, and
// the dialog then keeps its old text.
std::wstring browse(HWND owner, const std::wstring& start) {
  BROWSEINFOW bi{};
  bi.hwndOwner = owner;
  std::wstring title = winui::wideFromCp932(sfx::texts::kBrowseTitle);
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // Preselects the current folder once the browser window exists. `data` is bi.lParam, and TRUE
  // says it is a path string, not an item list.
  bi.lpfn = [](HWND w, UINT msg, LPARAM, LPARAM data) -> int {
    if (msg == BFFM_INITIALIZED) SendMessageW(w, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
  };
  bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return {};
  // SHGetPathFromIDListW takes no buffer size and expects room for MAX_PATH characters.
  std::wstring path(MAX_PATH, L'\0');
  bool ok = SHGetPathFromIDListW(pidl, path.data());
  // Freed before the result is tested, so both outcomes release it.
  CoTaskMemFree(pidl);
  if (!ok) return {};
  path.resize(wcslen(path.c_str()));
  return path;
}

INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores the pointer; messages that arrive earlier must not use it.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      state = reinterpret_cast<DialogState*>(lp);
      SetDlgItemTextW(hwnd, kFolderEdit, state->folder.c_str());
      // TRUE lets Windows give the focus to the first control that takes it.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kBrowseButton: {
          wchar_t buf[32768];
          GetDlgItemTextW(hwnd, kFolderEdit, buf, 32768);
          std::wstring chosen = browse(hwnd, buf);
          if (!chosen.empty()) SetDlgItemTextW(hwnd, kFolderEdit, chosen.c_str());
          return TRUE;
        }
        case IDOK: {
          wchar_t buf[32768];
          GetDlgItemTextW(hwnd, kFolderEdit, buf, 32768);
          // Copied out before the dialog ends, as the edit control is gone once askDestination
          // gets control back.
          state->folder = buf;
          EndDialog(hwnd, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(hwnd, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

// Shows the dialog with `folder` filled in and changes it only when the user confirms.
bool askDestination(std::wstring& folder) {
  using winui::ControlClass;
  winui::DialogTemplate t(sfx::texts::kCaption, 260, 62,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
  // Positions and sizes are in dialog units, and the order of the controls is the tab order.
  t.add(0, ControlClass::staticText, sfx::texts::kDestinationLabel, SS_LEFT, 7, 7, 246, 10);
  t.add(kFolderEdit, ControlClass::edit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 192, 13);
  t.add(kBrowseButton, ControlClass::button, sfx::texts::kBrowse, BS_PUSHBUTTON | WS_TABSTOP, 203, 18, 50, 15);
  t.add(IDOK, ControlClass::button, sfx::texts::kExtract, BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 41, 50, 15);
  t.add(IDCANCEL, ControlClass::button, sfx::texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, 203, 41, 50, 15);
  DialogState state{folder};
  // Modal: it returns only after EndDialog, so `state` outlives each use of its pointer.
  INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr, dialogProc,
                                      reinterpret_cast<LPARAM>(&state));
  // A dialog that could not be created returns 0 or -1, and so counts as a cancel too.
  if (r != IDOK) return false;
  folder = state.folder;
  return true;
}

struct Options {
  bool silent = false;
  bool overwrite = false;
  std::wstring folder;
};

// Takes switches with "/" or "-" in either case and passes over whatever it does not know, so a
// mistyped switch raises no error.
Options parseArguments() {
  Options o;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    std::wstring a = argv[i];
    if (a.size() < 2 || (a[0] != L'/' && a[0] != L'-')) continue;
    wchar_t c = static_cast<wchar_t>(towlower(a[1]));
    // The length test wants the switch alone: "/s" counts, "/silent" does not.
    if (c == L's' && a.size() == 2) o.silent = true;
    if (c == L'y' && a.size() == 2) o.overwrite = true;
    // "/d:C:\out" gives "C:\out". A bare "/d:" has length 3 and is ignored, so the program's
    // folder stays the destination.
    if (c == L'd' && a.size() > 3 && a[2] == L':') o.folder = a.substr(3);
  }
  if (argv) LocalFree(argv);
  return o;
}

// Settles the destination, checks that the program carries an archive, creates the folder and
// extracts. The return value becomes the process exit code.
int run() {
  Options options = parseArguments();
  std::wstring self;
  std::wstring folder = moduleFolder(&self);
  // Without /s this is only the dialog's starting value, which the user can still change.
  if (!options.folder.empty()) folder = options.folder;
  if (!options.silent) {
    // The new style of folder browser needs COM set up on this thread as a single-threaded
    // apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!askDestination(folder)) return archivers::kErrorUserCancel;
  }
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();

  // The file system and the archive core take UTF-8 paths, while the window options and messages
  // take code page 932, hence the two conversions of the same names.
  auto fs = winui::makeWindowsFileSystem();
  std::string selfUtf8 = winui::utf8FromWide(self);
  std::string folderUtf8 = winui::utf8FromWide(folder);

  winui::WindowOptions wo;
  wo.archive = winui::cp932FromWide(self);
  wo.showProgress = !options.silent;
  wo.askQuestions = !options.silent;
  // Answers the overwrite question when nobody can be asked: existing files stay unless /y was
  // given.
  wo.silentOverwrite = options.overwrite ? archivers::OverwriteAnswer::yesToAll : archivers::OverwriteAnswer::no;
  winui::WindowCallbacks callbacks(wo);

  {
    std::vector<lzh::Member> members;
    // Listed before the folder is made, so a stub without a usable archive leaves no empty folder
    // behind. The inner scope frees the list before extraction starts.
    if (lzh::listArchive(*fs, selfUtf8, members) != archivers::kOk || members.empty()) {
      if (!options.silent) message(nullptr, sfx::texts::kNoArchive, MB_ICONERROR);
      return archivers::kErrorNotArcFile;
    }
  }
  if (!fs->makeDirectories(folderUtf8)) {
    if (!options.silent) message(nullptr, sfx::texts::kNoDestination + winui::cp932FromWide(folder), MB_ICONERROR);
    return archivers::kErrorMakeDirectory;
  }
  lzh::ExtractOptions eo;
  eo.destination = folderUtf8;
  lzh::ExtractReport report;
  std::int32_t rc = lzh::extractArchive(*fs, selfUtf8, eo, callbacks, &report);
  if (!options.silent) {
    // A cancel during extraction gets its own notice instead of the error text with the log.
    if (rc == archivers::kErrorUserCancel) {
      message(nullptr, sfx::texts::kCancelled, MB_ICONINFORMATION);
    } else if (rc != archivers::kOk) {
      std::string text = std::string(sfx::texts::kFailed) + "\r\n\r\n" + callbacks.logText();
      message(nullptr, text, MB_ICONERROR);
    } else {
      message(nullptr, sfx::texts::kDone + winui::cp932FromWide(folder), MB_ICONINFORMATION);
    }
  }
  return rc;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // Before anything else: no DLL of the downloads folder is ever loaded in place of the
  // system's own.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Nothing may escape wWinMain, or the process would terminate without a result code. Whatever is
  // thrown, usually a failed allocation, ends as the out-of-memory code.
  try {
    return run();
  } catch (...) {
    return archivers::kErrorEnoughMemory;
  }
}
