/*
 * Provides two modal prompts: a system message box with Japanese titles and button texts, and a
 * one-line text query on a form assembled in code. The message box offers no way to set its button
 * texts, so a hook on the current thread relabels them as the box is activated. The query owns its
 * form on the stack and hands the entered text back only after OK.
 */
#include <string>

#include "ui/application.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/graphic_controls.h"

namespace ui {

namespace {

const char kWarning[] = "警告";
const char kError[] = "エラー";
const char kInformation[] = "情報";
const char kConfirmation[] = "確認";
// The ampersand makes Y the key that presses the button.
const char kYes[] = "はい(&Y)";
const char kNo[] = "いいえ(&N)";
const char kOk[] = "OK";
const char kCancel[] = "キャンセル";

// Non-null only while the hook is installed. Both the hook procedure and MessageDlg reset it, so
// the hook is removed just once.
HHOOK labelHook = nullptr;

// Gives the system box's buttons the program's texts as it comes up.
LRESULT CALLBACK labelButtons(int code, WPARAM wParam, LPARAM lParam) {
  // At activation the box already has its buttons; wParam is the window.
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    char cls[16] = {};
    GetClassNameA(box, cls, sizeof cls);
    // "#32770" is the window class of system dialogs. Activation of other windows leaves the hook
    // waiting.
    if (std::string(cls) == "#32770") {
      // Each button is looked up first, because the box has only those of the chosen set.
      if (GetDlgItem(box, IDYES)) SetDlgItemTextA(box, IDYES, kYes);
      if (GetDlgItem(box, IDNO)) SetDlgItemTextA(box, IDNO, kNo);
      if (GetDlgItem(box, IDOK)) SetDlgItemTextA(box, IDOK, kOk);
      if (GetDlgItem(box, IDCANCEL)) SetDlgItemTextA(box, IDCANCEL, kCancel);
      // One activation is enough, so the hook removes itself.
      UnhookWindowsHookEx(labelHook);
      labelHook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  const char* title = kInformation;
  UINT flags = MB_TASKMODAL;
  switch (type) {
    case TMsgDlgType::mtWarning:
      title = kWarning;
      flags |= MB_ICONWARNING;
      break;
    case TMsgDlgType::mtError:
      title = kError;
      flags |= MB_ICONERROR;
      break;
    case TMsgDlgType::mtInformation:
      title = kInformation;
      flags |= MB_ICONINFORMATION;
      break;
    case TMsgDlgType::mtConfirmation:
      title = kConfirmation;
      flags |= MB_ICONQUESTION;
      break;
  }
  switch (buttons) {
    case TMsgDlgButtons::mbOK:
      flags |= MB_OK;
      break;
    case TMsgDlgButtons::mbOKCancel:
      flags |= MB_OKCANCEL;
      break;
    case TMsgDlgButtons::mbYesNo:
      flags |= MB_YESNO;
      break;
    case TMsgDlgButtons::mbYesNoCancel:
      flags |= MB_YESNOCANCEL;
      break;
  }
  // A hook still waiting from an earlier call is removed before its handle would be overwritten
  // and lost.
  if (labelHook) UnhookWindowsHookEx(labelHook);
  // The thread id confines the hook to this thread, the one that shows the box.
  labelHook = SetWindowsHookExA(WH_CBT, labelButtons, nullptr, GetCurrentThreadId());
  int result = MessageBoxA(nullptr, text.c_str(), title, flags);
  // Still set if no dialog was activated, for example because the box could not be created.
  if (labelHook) {
    UnhookWindowsHookEx(labelHook);
    labelHook = nullptr;
  }
  switch (result) {
    case IDYES:
      return mrYes;
    case IDNO:
      return mrNo;
    case IDOK:
      return mrOk;
    // Takes in IDCANCEL and also 0, which MessageBoxA returns on failure.
    default:
      return mrCancel;
  }
}

namespace {

class TInputForm : public TForm {
 public:
  explicit TInputForm(TComponent* owner) : TForm(owner, "TInputQueryForm") {}
};

}  // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TInputForm form(nullptr);
  form.SetCaption(caption);
  form.BorderStyle = TBorderStyle::bsDialog;
  form.Position = TPosition::poScreenCenter;
  form.SetFont(TFont{});
  // Label and edit span 8 to 234, leaving a margin of 8 in a width of 242. The cancel button ends
  // at 159 + 75 = 234 too, and OK ends at 154, 5 before it.
  form.SetClientSize(242, 84);
  // The controls are created with the form as owner, so nothing here deletes them.
  auto* label = new TCustomLabel(&form);
  label->SetBounds(8, 8, 226, 14);
  label->SetCaption(prompt);
  label->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetBounds(8, 26, 226, 21);
  edit->SetText(value);
  edit->SetParent(&form);
  auto* ok = new TBitBtn(&form);
  ok->SetBounds(79, 54, 75, 25);
  ok->SetCaption(kOk);
  ok->Default = true;
  ok->ModalResult = mrOk;
  ok->SetParent(&form);
  auto* cancel = new TBitBtn(&form);
  cancel->SetBounds(159, 54, 75, 25);
  cancel->SetCaption(kCancel);
  cancel->Cancel = true;
  cancel->ModalResult = mrCancel;
  cancel->SetParent(&form);
  // The window is created before the modal loop so that the focus and selection calls have
  // something to act on.
  form.HandleNeeded();
  edit->SetFocus();
  edit->SelectAll();
  // On any other result `value` keeps what the caller passed in.
  if (form.ShowModal() != mrOk) return false;
  value = edit->Text();
  return true;
}

}  // namespace ui
