/*
 * Asks whether an existing file may be replaced, through a modal dialog built in memory. Each
 * button ends the dialog with its own control id, and askOverwrite() turns that id into the
 * answer.
 */
#include "archivers/winui/overwrite_dialog.h"

#include "archivers/winui/dialog_template.h"
#include "archivers/winui/texts.h"

namespace winui {

namespace {

// Finds the module holding this very function, so inside a DLL it gives the DLL and not the
// program that loaded it. The reference count stays unchanged, so nothing has to be released.
HINSTANCE thisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &m);
  return m;
}

INT_PTR CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetForegroundWindow(hwnd);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDYES:
        case IDNO:
        case kOverwriteYesToAll:
        case kOverwriteNoToAll:
        case IDCANCEL:
          // The control id becomes the return value of the modal call, so the switch in
          // askOverwrite() must know the same ids.
          EndDialog(hwnd, LOWORD(wp));
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

archivers::OverwriteAnswer askOverwrite(HWND owner, const std::string& path) {
  DialogTemplate t(texts::kOverwriteCaption, 320, 74,
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND);
  t.add(0, ControlClass::staticText, texts::kOverwriteQuestion, SS_LEFT, 7, 7, 306, 10);
  // SS_NOPREFIX keeps an ampersand in the path from being shown as an underline.
  t.add(0, ControlClass::staticText, path, SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, 7, 22, 306, 10);
  const short y = 50, w = 58, gap = 4;
  // The buttons start at 7, 69, 131, 193 and 255; the last ends at 313, level with the texts (7 +
  // 306).
  short x = 7;
  t.add(IDYES, ControlClass::button, texts::kYes, BS_DEFPUSHBUTTON | WS_TABSTOP, x, y, w, 16);
  t.add(IDNO, ControlClass::button, texts::kNo, BS_PUSHBUTTON | WS_TABSTOP, x += w + gap, y, w, 16);
  t.add(kOverwriteYesToAll, ControlClass::button, texts::kYesToAll, BS_PUSHBUTTON | WS_TABSTOP, x += w + gap, y, w,
        16);
  t.add(kOverwriteNoToAll, ControlClass::button, texts::kNoToAll, BS_PUSHBUTTON | WS_TABSTOP, x += w + gap, y, w,
        16);
  t.add(IDCANCEL, ControlClass::button, texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, x += w + gap, y, w, 16);
  // A stale owner handle would make the call fail, so it is replaced by none.
  INT_PTR r = DialogBoxIndirectParamW(thisModule(), t.get(), owner && IsWindow(owner) ? owner : nullptr, proc, 0);
  switch (r) {
    case IDYES:
      return archivers::OverwriteAnswer::yes;
    case IDNO:
      return archivers::OverwriteAnswer::no;
    case kOverwriteYesToAll:
      return archivers::OverwriteAnswer::yesToAll;
    case kOverwriteNoToAll:
      return archivers::OverwriteAnswer::noToAll;
    default:
      // Cancel, closed, or no dialog could be made: nothing is overwritten.
      return archivers::OverwriteAnswer::cancel;
  }
}

}  // namespace winui
