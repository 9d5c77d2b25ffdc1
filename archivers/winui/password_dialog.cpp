/*
 * Asks for a password in a modal dialog built in memory. The address of a local State travels
 * through the dialog's creation parameter into its user slot, OK copies the edit text there, and
 * askPassword() converts it to UTF-8 after the dialog has ended.
 */
#include "archivers/winui/password_dialog.h"

#include "archivers/winui/dialog_template.h"
#include "archivers/winui/texts.h"
#include "archivers/winui/windows_file_system.h"

namespace winui {

namespace {

constexpr char kPasswordCaption[] = "パスワードの入力";
constexpr char kPasswordPrompt[] = "次のファイルは暗号化されています。パスワードを入力してください。";
constexpr char kPasswordOk[] = "OK";

HINSTANCE thisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &m);
  return m;
}

// Lives on the stack of askPassword(), which is enough because the modal call returns only after
// the dialog is gone.
struct State {
  std::wstring typed;
};

INT_PTR CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      // Must be stored before OK can be handled, since that branch reads the pointer back from
      // this slot.
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      SetForegroundWindow(hwnd);
      SetFocus(GetDlgItem(hwnd, kPasswordEdit));
      // Returning TRUE would let the dialog manager move the focus to its own choice of control.
      return FALSE;  // focus set by hand
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        HWND edit = GetDlgItem(hwnd, kPasswordEdit);
        int n = GetWindowTextLengthW(edit);
        // One more than the length, because GetWindowTextW also writes a terminator; the resize
        // below drops it again.
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        GetWindowTextW(edit, &text[0], n + 1);
        text.resize(static_cast<std::size_t>(n));
        if (state) state->typed = text;
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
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

}  // namespace

std::optional<std::string> askPassword(HWND owner, const std::string& name) {
  DialogTemplate t(kPasswordCaption, 260, 78, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND);
  t.add(0, ControlClass::staticText, kPasswordPrompt, SS_LEFT, 7, 7, 246, 10);
  t.add(kPasswordName, ControlClass::staticText, name, SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, 7, 20, 246, 10);
  t.add(kPasswordEdit, ControlClass::edit, "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 34, 246, 13);
  t.add(IDOK, ControlClass::button, kPasswordOk, BS_DEFPUSHBUTTON | WS_TABSTOP, 144, 56, 52, 16);
  t.add(IDCANCEL, ControlClass::button, texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, 201, 56, 52, 16);
  State state;
  INT_PTR r = DialogBoxIndirectParamW(thisModule(), t.get(), owner && IsWindow(owner) ? owner : nullptr, proc,
                                      reinterpret_cast<LPARAM>(&state));
  // Anything but OK counts as no answer, a dialog that could not be created included. OK with an
  // empty field still returns a value, an empty string.
  if (r != IDOK) return std::nullopt;
  return utf8FromWide(state.typed);
}

}  // namespace winui
