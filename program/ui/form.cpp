/*
 * Runs the top-level windows of the program. Setters store their value first and touch the window
 * only when hwnd_ exists; creation then applies what was stored. ShowModal disables the thread's
 * other windows and pumps messages until ModalResult is set, while Close on a modal form merely
 * sets that result, so OnClose is asked in one place, CloseModal. Keys are offered to the menu's
 * shortcuts, to the buttons and to accelerators by walking the control tree. lastFocus_ carries
 * the focused child across deactivation and activation.
 */
#include "ui/form.h"

#include <vector>

#include "ui/application.h"
#include "ui/menus.h"

namespace ui {

namespace {

// Holds the windows that the enumeration itself disabled, so that ShowModal can later enable
// exactly those.
struct DisabledWindows {
  std::vector<HWND> windows;
  HWND keep;
};

BOOL CALLBACK disableOne(HWND hwnd, LPARAM data) {
  auto* d = reinterpret_cast<DisabledWindows*>(data);
  // Windows that are already disabled are not recorded. With nested dialogs, the inner one
  // therefore leaves alone what the outer one disabled.
  if (hwnd != d->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    d->windows.push_back(hwnd);
    EnableWindow(hwnd, FALSE);
  }
  return TRUE;
}

}  // namespace

TForm::TForm(TComponent* owner, std::string className) : TWinControl(owner), className_(std::move(className)) {
  visible_ = false;
  color_ = clBtnFace;
  parentFont_ = false;
  // CW_USEDEFAULT is a placeholder, not a coordinate; HandleCreated passes the real rectangle to
  // StoreBounds once the window exists.
  left_ = CW_USEDEFAULT;
  top_ = CW_USEDEFAULT;
  width_ = 320;
  height_ = 240;
}

TForm::~TForm() {
  // The menu can outlive the form, so it must not keep the handle of a window that is going away.
  if (menu_) menu_->Window = nullptr;
}

void TForm::CreateParams(TCreateParams& p) {
  p.className = className_;
  p.caption = caption_;
  p.classStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  p.style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  switch (BorderStyle) {
    case TBorderStyle::bsNone:
      p.style |= WS_POPUP;
      break;
    case TBorderStyle::bsSingle:
      p.style |= WS_CAPTION;
      break;
    case TBorderStyle::bsSizeable:
      p.style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case TBorderStyle::bsDialog:
      p.style |= WS_POPUP | WS_CAPTION;
      p.exStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  // Windows shows the minimize and maximize boxes only together with WS_SYSMENU, hence the
  // nesting. A dialog gets neither box, whatever BorderIcons says.
  if (BorderStyle != TBorderStyle::bsNone && BorderIcons.systemMenu) {
    p.style |= WS_SYSMENU;
    if (BorderStyle != TBorderStyle::bsDialog) {
      if (BorderIcons.minimize) p.style |= WS_MINIMIZEBOX;
      if (BorderIcons.maximize) p.style |= WS_MAXIMIZEBOX;
    }
  }
  p.exStyle |= WS_EX_CONTROLPARENT;
  // Without WS_CHILD this parent acts as the owner: the form stays above the application window
  // and disappears when that one is minimized.
  if (Application) p.parent = Application->Handle();
}

void TForm::HandleCreated() {
  if (menu_) {
    ::SetMenu(hwnd_, menu_->Handle());
    menu_->Window = hwnd_;
  }
  if (icon_) SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  // The stored size may have been given before the window knew its frame.
  RECT r;
  GetWindowRect(hwnd_, &r);
  StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (hwnd_) SetWindowTextA(hwnd_, caption_.c_str());
}

void TForm::SetIcon(HICON icon) {
  icon_ = icon;
  if (hwnd_) SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
}

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (hwnd_) {
    ::SetMenu(hwnd_, menu_ ? menu_->Handle() : nullptr);
    if (menu_) menu_->Window = hwnd_;
  }
}

void TForm::SetClientSize(int width, int height) {
  TCreateParams p;
  CreateParams(p);
  RECT r{0, 0, width, height};
  // The rectangle grows outwards from 0,0, so left and top turn negative and the size has to be
  // taken as a difference.
  AdjustWindowRectEx(&r, p.style, menu_ != nullptr, p.exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (hwnd_) {
    // The menu bar may wrap, so measure against the real window.
    RECT wr, cr;
    GetWindowRect(hwnd_, &wr);
    GetClientRect(hwnd_, &cr);
    // Outer size less client size is what frame and menu take up. A window 320 wide with a client
    // area of 304 needs 16 more, so a requested width of 400 gives 416.
    w = width + (wr.right - wr.left) - cr.right;
    h = height + (wr.bottom - wr.top) - cr.bottom;
  }
  SetBounds(left_, top_, w, h);
}

int TForm::ClientWidth() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.right;
}

int TForm::ClientHeight() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.bottom;
}

void TForm::Show() {
  HandleNeeded();
  if (Position == TPosition::poScreenCenter) {
    // Centres on the primary screen: on one 1024 wide, a form of 320 starts at (1024 - 320) / 2 =
    // 352.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width_) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height_) / 2;
    SetBounds(x, y, width_, height_);
  }
  bool wasVisible = visible_;
  // Set before the handler runs, so a Show called from inside it does not raise OnShow again.
  visible_ = true;
  if (!wasVisible) {
    // The form's own show handler runs before the window is on the screen; its error
    // is shown and the window comes up all the same.
    SafeCall([&] { DoShow(); });
  }
  // The show handler may have destroyed the window.
  if (!hwnd_) return;
  if (Application && Application->MainForm() == this && !IsWindowVisible(Application->Handle())) {
    ShowWindow(Application->Handle(), SW_SHOWNOACTIVATE);
  }
  ShowWindow(hwnd_, SW_SHOW);
  if (!lastFocus_) FocusFirstControl();
}

void TForm::Hide() {
  // Hiding a hidden form does nothing, so OnHide fires once per showing.
  if (!visible_) return;
  visible_ = false;
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  fire(OnHide, this);
}

TModalResult TForm::ShowModal() {
  if (modal_ || visible_) throw Exception("表示中のウィンドウはモーダルにできません");
  HWND active = GetActiveWindow();
  // A control that holds the mouse capture would otherwise go on receiving mouse messages while
  // the dialog is up.
  ReleaseCapture();
  DisabledWindows disabled{{}, Handle()};
  EnumThreadWindows(GetCurrentThreadId(), disableOne, reinterpret_cast<LPARAM>(&disabled));
  modal_ = true;
  ModalResult = mrNone;
  // The destructor undoes the modal state on every way out, including an exception. Windows are
  // enabled before the form is hidden; otherwise the system would find no enabled window here and
  // might activate another program. IsWindow skips windows destroyed in the meantime.
  struct Restore {
    TForm* form;
    DisabledWindows& disabled;
    HWND active;
    ~Restore() {
      for (HWND w : disabled.windows) {
        if (IsWindow(w)) EnableWindow(w, TRUE);
      }
      form->Hide();
      form->modal_ = false;
      if (active && IsWindow(active)) SetActiveWindow(active);
    }
  } restore{this, disabled, active};
  Show();
  if (hwnd_) SetActiveWindow(hwnd_);
  for (;;) {
    // A program told to end keeps no dialog open: it closes as if cancelled.
    if (!Application || Application->Terminated()) ModalResult = mrCancel;
    if (ModalResult != mrNone) {
      CloseModal();
      // CloseModal may have put the result back to mrNone, in which case the loop goes on.
      if (ModalResult != mrNone) break;
    }
    Application->HandleMessage();
  }
  return ModalResult;
}

void TForm::CloseModal() {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) SafeCall([&] { OnClose(this, action); });
  // Only caNone keeps the dialog open, and not once the program is ending, since the modal loop
  // would then never finish.
  if (action == TCloseAction::caNone && !(Application && Application->Terminated())) ModalResult = mrNone;
}

void TForm::Close() {
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  bool isMain = Application && Application->MainForm() == this;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // For the main form, any action other than caNone ends the program, even caMinimize.
  if (isMain) {
    Application->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    if (hwnd_) ShowWindow(hwnd_, SW_MINIMIZE);
  } else {
    Hide();
  }
}

void TForm::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, brushOf(color_));
  if (OnPaint) {
    // The previous canvas is put back afterwards, so a nested paint does not leave the outer one
    // without its surface. SaveDC and RestoreDC undo whatever the handler selects.
    HDC saved = canvas_;
    canvas_ = dc;
    int state = SaveDC(dc);
    SelectObject(dc, Font().handle());
    SafeCall([&] { OnPaint(this); });
    RestoreDC(dc, state);
    canvas_ = saved;
  }
  PaintControls(dc);
}

void TForm::Resize() { fire(OnResize, this); }

bool TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_CLOSE:
      Close();
      result = 0;
      return true;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // A minimized window reports a position off the screen, which must not replace the stored
      // bounds. Both flags together mean that only something like the stacking order changed.
      if (!IsIconic(hwnd_) && !(pos->flags & SWP_NOSIZE && pos->flags & SWP_NOMOVE)) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
      break;  // the default processing sends WM_SIZE and WM_MOVE
    }
    case WM_SIZE:
      // Minimizing shrinks the client area to nothing; aligning to that would collapse the
      // controls.
      if (wParam != SIZE_MINIMIZED) {
        AlignControls();
        Resize();
      }
      result = 0;
      return true;
    case WM_SYSCOMMAND:
      // Minimizing the main form minimizes the program: its application window.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
        Application->Minimize();
        result = 0;
        return true;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        fire(OnDeactivate, this);
      } else {
        if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) ::SetFocus(lastFocus_);
        else FocusFirstControl();
        fire(OnActivate, this);
        result = 0;
        return true;
      }
      break;
    // Focus given to the form itself is passed on to a child, preferably the one that had it last.
    case WM_SETFOCUS:
      if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) ::SetFocus(lastFocus_);
      else FocusFirstControl();
      result = 0;
      return true;
    default:
      break;
  }
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

void TForm::FocusFirstControl() {
  if (!hwnd_) return;
  HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  if (first && IsWindowEnabled(first) && IsWindowVisible(first)) {
    ::SetFocus(first);
    lastFocus_ = first;
  }
}

bool TForm::IsShortCut(const MSG& msg) {
  if (!menu_) return false;
  // Expects a key message, as the message kind is not checked here. Ctrl+S becomes the code of S
  // combined with scCtrl; a modifier key pressed alone is no shortcut.
  TShortCut sc = static_cast<TShortCut>(msg.wParam & 0xFF);
  if (sc == VK_CONTROL || sc == VK_SHIFT || sc == VK_MENU) return false;
  if (GetKeyState(VK_SHIFT) < 0) sc |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) sc |= scCtrl;
  if (GetKeyState(VK_MENU) < 0) sc |= scAlt;
  TMenuItem* item = menu_->FindShortCut(sc);
  if (!item) return false;
  item->Click();
  return true;
}

TButtonControl* TForm::FindButton(bool isDefault, TWinControl* in) {
  for (TControl* c : in->Controls()) {
    // Skipping a hidden or disabled container also skips the buttons inside it.
    if (!c->Visible() || !c->Enabled()) continue;
    if (TButtonControl* b = c->AsButton()) {
      if (isDefault ? b->Default : b->Cancel) return b;
    }
    if (TWinControl* w = c->AsWinControl()) {
      if (TButtonControl* b = FindButton(isDefault, w)) return b;
    }
  }
  return nullptr;
}

namespace {

// Searches depth first and stops at the first control that takes the character; DialogChar itself
// decides whether a control can.
bool acceleratorIn(TWinControl* container, char c) {
  for (TControl* control : container->Controls()) {
    if (!control->Visible()) continue;
    if (control->DialogChar(c)) return true;
    if (TWinControl* win = control->AsWinControl(); win && acceleratorIn(win, c)) return true;
  }
  return false;
}

}  // namespace

bool TForm::AcceleratorChar(char c) { return acceleratorIn(this, c); }

bool TForm::DialogKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  WPARAM key = msg.wParam;
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  // The window that has the key is asked first, so that controls needing Tab or Enter for
  // themselves keep them.
  LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
  if (code & DLGC_WANTALLKEYS) return false;
  if (key == VK_TAB) {
    if (code & DLGC_WANTTAB) return false;
    if (GetKeyState(VK_CONTROL) < 0) return false;
    HWND next = GetNextDlgTabItem(hwnd_, GetFocus(), GetKeyState(VK_SHIFT) < 0);
    if (next) ::SetFocus(next);
    return true;
  }
  TButtonControl* button = nullptr;
  if (key == VK_RETURN) {
    // A focused button stands in for the default one.
    TWinControl* focused = TWinControl::FromHandle(GetFocus());
    button = focused ? focused->AsButton() : nullptr;
    if (!button) button = FindButton(true, this);
  } else {
    button = FindButton(false, this);
  }
  // With no button to click, the key is left for its window.
  if (!button) return false;
  button->Click();
  return true;
}

}  // namespace ui
