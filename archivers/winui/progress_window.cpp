/*
 * Shows the progress of an operation from the thread that does the work. Each update() stores the
 * figures, creates the window once the delay has passed, and at most every 50 ms refreshes it and
 * handles its messages. Cancel and close only set a flag, which update() hands back to the caller;
 * the window itself stays until the destructor.
 */
#include "archivers/winui/progress_window.h"

#include "archivers/winui/dialog_template.h"
#include "archivers/winui/texts.h"

namespace winui {

namespace {
HINSTANCE thisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &m);
  return m;
}
}  // namespace

// The delay counts from here, not from the first entry.
ProgressWindow::ProgressWindow(HWND owner, const std::string& archive, bool enabled, DWORD delayMs)
    : owner_(owner && IsWindow(owner) ? owner : nullptr),
      archive_(archive),
      enabled_(enabled),
      start_(GetTickCount()),
      delay_(delayMs) {}

ProgressWindow::~ProgressWindow() {
  // The owner is enabled before the window goes; otherwise Windows could find it disabled and
  // activate another program's window.
  if (ownerDisabled_) EnableWindow(owner_, TRUE);
  if (hwnd_) DestroyWindow(hwnd_);
}

void ProgressWindow::setEntry(const std::string& name) {
  entry_ = name;
  entryChanged_ = true;
  done_ = total_ = 0;
  // Gives the window a chance to appear or refresh even if the entry never reports progress.
  update(0, 0);
}

bool ProgressWindow::update(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  if (!enabled_ || cancelled_) return !cancelled_;
  DWORD now = GetTickCount();
  if (!hwnd_) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    if (now - start_ < delay_) return true;
    show();
  }
  // The screen needs no more than about twenty updates a second.
  if (hwnd_ && now - lastPump_ >= 50) {
    lastPump_ = now;
    if (entryChanged_) {
      SetDlgItemTextW(hwnd_, kFileText, wideFromCp932(entry_).c_str());
      entryChanged_ = false;
    }
    // Causes WM_DRAWITEM, which reads done_ and total_. No erasing is needed, as the bar covers
    // its whole area.
    InvalidateRect(GetDlgItem(hwnd_, kBar), nullptr, FALSE);
    pump();
  }
  return !cancelled_;
}

void ProgressWindow::show() {
  DialogTemplate t(texts::kProgressCaption, 260, 86, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
  t.add(0, ControlClass::staticText, texts::kProgressArchive, SS_LEFT, 7, 8, 40, 10);
  t.add(kArchiveText, ControlClass::staticText, archive_, SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, 50, 8, 203, 10);
  t.add(0, ControlClass::staticText, texts::kProgressFile, SS_LEFT, 7, 22, 40, 10);
  t.add(kFileText, ControlClass::staticText, entry_, SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, 50, 22, 203, 10);
  t.add(kBar, ControlClass::staticText, "", SS_OWNERDRAW, 7, 38, 246, 12);
  t.add(IDCANCEL, ControlClass::button, texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, 105, 62, 50, 16);
  hwnd_ = CreateDialogIndirectParamW(thisModule(), t.get(), owner_, dialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd_) {
    enabled_ = false;  // no window is no reason to fail the operation
    return;
  }
  // The template already carries the current entry name.
  entryChanged_ = false;
  // An owner that was disabled before is left alone, so the destructor does not enable it by
  // mistake.
  if (owner_ && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    ownerDisabled_ = true;
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

void ProgressWindow::pump() {
  MSG msg;
  // Only messages for this window and its children are taken; the caller's other messages stay
  // queued.
  while (hwnd_ && PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
    // Provides the dialog keys, such as Tab, and Esc as Cancel.
    if (!IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void ProgressWindow::paintBar(HDC dc, const RECT& rc, std::uint64_t done, std::uint64_t total) {
  RECT inner = rc;
  FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNSHADOW));
  InflateRect(&inner, -1, -1);
  LONG width = inner.right - inner.left;
  LONG filled = 0;
  if (total > 0 && width > 0) {
    // Done may exceed the total, so it is capped: 300 of 200 fills the bar. With a width of 240,
    // 50 of 200 fills 60; a total of 0 leaves it empty.
    std::uint64_t d = done > total ? total : done;
    filled = static_cast<LONG>(static_cast<double>(d) / static_cast<double>(total) * width);
  }
  RECT bar = inner, rest = inner;
  bar.right = inner.left + filled;
  rest.left = bar.right;
  FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
}

INT_PTR CALLBACK ProgressWindow::dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored it, and some messages arrive before that.
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (self && di->CtlID == kBar) {
        paintBar(di->hDC, di->rcItem, self->done_, self->total_);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL && self) {
        self->cancelled_ = true;
        EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
      }
      return TRUE;
    case WM_CLOSE:
      if (self) self->cancelled_ = true;
      return TRUE;
  }
  return FALSE;
}

}  // namespace winui
