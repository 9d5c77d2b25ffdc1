/*
 * Keeps the tree of controls and connects the windowed ones to Win32. A window is made on demand
 * by CreateWnd; its messages arrive in StaticWndProc or SubclassProc, which find the control and
 * call Dispatch, and what HandleMessage does not answer goes to DefaultHandler. A parent passes
 * notifications to the child window they come from, and paints and feeds mouse input to its
 * windowless children. Setters store the value first and then tell the window if there is one, so
 * a window made later, or made anew, starts from the fields.
 */
#include "ui/control.h"

#include <windowsx.h>

#include <algorithm>
#include <set>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/menus.h"

namespace ui {

namespace {

// The window property that leads from a handle back to its control; FromHandle depends on it, and
// Detach removes it.
const char kControlProp[] = "Keldora.TWinControl";

UINT nextControlId() {
  // The first id is 101. Commands from child windows are routed by window handle, so nothing here
  // looks a control up by its id.
  static UINT id = 100;
  return ++id;
}

// The windowless control that took the last button press, until all buttons are up.
TControl* mouseControl = nullptr;

}  // namespace

// ---- TControl -----------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // Otherwise RouteMouse would send the next mouse message to a deleted control.
  if (mouseControl == this) mouseControl = nullptr;
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (!AsWinControl()) parent_->Invalidate();
  }
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = parent;
  if (!parent_) return;
  parent_->controls_.push_back(this);
  if (TWinControl* win = AsWinControl()) {
    // If the parent has no window yet, this one waits: the parent's CreateWnd makes the windows of
    // its children.
    if (parent_->HandleAllocated()) win->HandleNeeded();
  } else {
    Invalidate();
  }
  if (align_ != TAlign::alNone && parent_->HandleAllocated()) parent_->AlignControls();
}

TForm* TControl::ParentForm() const {
  // The search starts at the control itself, so a form is its own parent form.
  const TControl* c = this;
  while (c) {
    if (TForm* form = const_cast<TControl*>(c)->AsForm()) return form;
    c = c->parent_;
  }
  return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Once for the old place and once for the new, as a windowless control is painted by its parent
  // and would leave its old image behind.
  Invalidate();
  StoreBounds(left, top, width, height);
  Invalidate();
  if (parent_ && align_ != TAlign::alNone && parent_->HandleAllocated()) parent_->AlignControls();
}

// Changes the fields without moving a window or realigning; AlignControls relies on this, as
// SetBounds would call it again.
void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  BoundsChanged();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_ && parent_->HandleAllocated()) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (parent_) parent_->Invalidate();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

// Follows the parents upwards until a control has a colour of its own or has no parent. Font works
// the same way.
TColor TControl::Color() const { return parentColor_ && parent_ ? parent_->Color() : color_; }

void TControl::SetColor(TColor color) {
  // Setting the colour it already has still matters while parentColor_ is on, since it cuts the
  // link to the parent.
  if (color_ == color && !parentColor_) return;
  color_ = color;
  parentColor_ = false;
  Invalidate();
}

void TControl::SetParentColor(bool parentColor) {
  if (parentColor_ == parentColor) return;
  parentColor_ = parentColor;
  Invalidate();
}

const TFont& TControl::Font() const {
  if (parentFont_ && parent_) return parent_->Font();
  return font_;
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parentFont_ = false;
  FontChanged();
}

void TControl::SetHint(const std::string& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  HintChanged();
}

void TControl::SetShowHint(bool show) {
  if (showHint_ == show) return;
  showHint_ = show;
  HintChanged();
}

void TControl::Click() { fire(OnClick, this); }

void TControl::Invalidate() {
  if (!parent_ || !parent_->HandleAllocated()) return;
  // A windowless control has no surface of its own, so its rectangle is marked in the parent's
  // window.
  RECT r = BoundsRect();
  InvalidateRect(parent_->hwnd_, &r, TRUE);
}

// ---- TWinControl --------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The children's windows go before this one, as when the window is made anew.
  DestroyHandle();
  // Children are unlinked, not deleted: their life belongs to their owner component. Clearing
  // parent_ keeps their destructors from reaching into this object.
  for (TControl* c : controls_) {
    if (mouseControl == c) mouseControl = nullptr;
    c->parent_ = nullptr;
  }
  controls_.clear();
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return static_cast<TWinControl*>(GetPropA(hwnd, kControlProp));
}

HWND TWinControl::Handle() {
  if (!hwnd_) CreateWnd();
  return hwnd_;
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.className = "TWinControl";
  p.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // The current state goes into the styles, so a window made again comes up shown, hidden or
  // disabled as before.
  if (visible_) p.style |= WS_VISIBLE;
  if (TabStop) p.style |= WS_TABSTOP;
  if (!enabled_) p.style |= WS_DISABLED;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (parent_) p.parent = parent_->Handle();
  if (hwnd_) return;  // the parent's creation made ours already
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!p.systemClass) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A class is registered when the first control needs it, so its classStyle holds for later
    // controls of the same class name.
    if (!GetClassInfoExA(instance, p.className.c_str(), &existing)) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.style = p.classStyle;
      wc.lpfnWndProc = StaticWndProc;
      wc.hInstance = instance;
      wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
      wc.lpszClassName = p.className.c_str();
      RegisterClassExA(&wc);
    }
  }
  // For a child window this argument carries its id; for other windows it would be a menu, so it
  // is null.
  HMENU id = (p.style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nextControlId())) : nullptr;
  HWND hwnd = CreateWindowExA(p.exStyle, p.className.c_str(), p.caption.c_str(), p.style, left_, top_, width_,
                              height_, p.parent, id, instance, this);
  if (!hwnd) throw Exception("ウィンドウを作成できません (" + p.className + ")");
  // A system class has its own window procedure, which knows nothing of `this`, so the link is
  // made after creation and messages sent during creation bypass HandleMessage. For the program's
  // own classes StaticWndProc has set hwnd_ by now.
  if (p.systemClass) {
    // Must be set before the subclassing, as DefaultHandler chooses the next procedure by it.
    systemClass_ = true;
    hwnd_ = hwnd;
    SetPropA(hwnd, kControlProp, this);
    SetWindowSubclass(hwnd, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().handle()), FALSE);
  HandleCreated();
  // Walks a copy, so a change to controls_ while the windows are being made cannot upset the loop.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (TWinControl* win = c->AsWinControl()) win->HandleNeeded();
  }
  AlignControls();
  RegisterHint();
}

void TWinControl::DestroyHandle() {
  for (TControl* c : controls_) {
    if (TWinControl* win = c->AsWinControl()) win->DestroyHandle();
  }
  if (!hwnd_) return;
  // The window sees its own destruction to the end; its WM_NCDESTROY lets go of it.
  HWND hwnd = hwnd_;
  DestroyWindow(hwnd);
  // Normally WM_NCDESTROY has cleared hwnd_ already; if it did not, the link is cut here.
  if (hwnd_ == hwnd) Detach();
}

void TWinControl::RecreateWnd() {
  if (!hwnd_) return;
  // The child windows go too and are made again by CreateWnd. The control objects stay, and
  // nothing happens without a window.
  DestroyHandle();
  HandleNeeded();
}

void TWinControl::Detach() {
  if (!hwnd_) return;
  if (systemClass_) RemoveWindowSubclass(hwnd_, SubclassProc, 1);
  else SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  RemovePropA(hwnd_, kControlProp);
  if (Application) Application->RemoveHint(hwnd_);
  // Comes last because the steps above still need the handle. With it null, a second call returns
  // at once.
  hwnd_ = nullptr;
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (self) {
      self->hwnd_ = hwnd;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      SetPropA(hwnd, kControlProp, self);
    }
  }
  auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Some messages can arrive before WM_NCCREATE has stored the pointer, and others after Detach
  // has cleared it.
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    self->Detach();
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return self->Dispatch(msg, wParam, lParam);
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
  auto* self = reinterpret_cast<TWinControl*>(data);
  if (msg == WM_NCDESTROY) {
    if (self && self->hwnd_ == hwnd) self->Detach();
    // Detach has done this already for a linked control; it matters when the control had let go of
    // the window earlier.
    RemoveWindowSubclass(hwnd, SubclassProc, 1);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  if (!self || self->hwnd_ != hwnd) return DefSubclassProc(hwnd, msg, wParam, lParam);
  return self->Dispatch(msg, wParam, lParam);
}

LRESULT TWinControl::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  // No error may cross the window procedure: it becomes the error box, and the message
  // gets its default processing.
  try {
    LRESULT result = 0;
    if (HandleMessage(msg, wParam, lParam, result)) return result;
  } catch (...) {
    if (Application) Application->HandleException();
  }
  // A handler may have destroyed the window, which leaves hwnd_ null; there is then nothing left
  // to process by default.
  return hwnd_ ? DefaultHandler(msg, wParam, lParam) : 0;
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Goes on to the system's own procedure, without which a BUTTON would stop behaving like one.
  if (systemClass_) return DefSubclassProc(hwnd_, msg, wParam, lParam);
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

// True means the message is answered and `result` is the reply; false asks Dispatch for default
// processing. The first switch serves every windowed control, the part after the systemClass_ test
// just the program's own classes.
bool TWinControl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // A non-zero lParam is the window of the control that sent the command. With zero, the high
      // word is 0 for a menu and 1 for an accelerator key, and the low word is the item's id.
      if (lParam) {
        TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam));
        if (child && child != this) {
          child->CommandNotify(HIWORD(wParam));
          result = 0;
          return true;
        }
      } else if (HIWORD(wParam) <= 1 && TMenuItem::DispatchCommand(LOWORD(wParam))) {
        result = 0;
        return true;
      }
      break;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For a menu item hwndItem holds a menu handle, which must not be looked up as a window.
      TWinControl* child = item->CtlType == ODT_MENU ? nullptr : FromHandle(item->hwndItem);
      if (child && child->DrawItem(*item)) {
        result = TRUE;
        return true;
      }
      break;
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Windows asks the parent for the colours; the child knows them and returns the background
      // brush.
      TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam));
      if (child && child != this) {
        result = reinterpret_cast<LRESULT>(child->CtlColor(reinterpret_cast<HDC>(wParam)));
        return true;
      }
      break;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      TWinControl* child = FromHandle(header->hwndFrom);
      if (child && child != this && child->Notify(header, result)) return true;
      break;
    }
    case WM_CONTEXTMENU:
      // An unanswered WM_CONTEXTMENU climbs from child to parent, so the menu opens just for a
      // click on this very window.
      if (PopupMenu && reinterpret_cast<HWND>(wParam) == hwnd_) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // -1 means the menu was asked for by keyboard, with no mouse position; it opens at the
        // centre, (100, 50) in a 200 x 100 client area.
        if (lParam == -1) {
          RECT r;
          GetClientRect(hwnd_, &r);
          pt = POINT{r.right / 2, r.bottom / 2};
          ClientToScreen(hwnd_, &pt);
        }
        PopupMenu->Popup(pt.x, pt.y, hwnd_);
        result = 0;
        return true;
      }
      break;
    default:
      break;
  }
  // System controls do their own painting and mouse handling, so the rest would get in their way.
  if (systemClass_) return false;
  // The range stops before the wheel messages, whose coordinates are relative to the screen, not
  // to the window as RouteMouse expects.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK && RouteMouse(msg, wParam, lParam)) {
    result = 0;
    return true;
  }
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // Paint fills the background
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      // The paint is finished whatever happens, or the window would ask again and again.
      SafeCall([&] { Paint(dc); });
      EndPaint(hwnd_, &ps);
      result = 0;
      return true;
    }
    case WM_PRINTCLIENT:
      // Paints into the caller's device context; BeginPaint is not used because no invalid area is
      // involved.
      Paint(reinterpret_cast<HDC>(wParam));
      result = 0;
      return true;
    case WM_SIZE:
      AlignControls();
      Resize();
      break;
    default:
      break;
  }
  return false;
}

HBRUSH TWinControl::CtlColor(HDC dc) {
  SetTextColor(dc, colorToRgb(Font().color));
  SetBkColor(dc, colorToRgb(color_));
  return brushOf(color_);
}

void TWinControl::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, brushOf(color_));
  PaintControls(dc);
}

void TWinControl::PaintControls(HDC dc) {
  // List order is painting order, so later controls cover earlier ones; ControlAtPos searches
  // backwards to match.
  for (TControl* c : controls_) {
    TGraphicControl* g = c->AsGraphicControl();
    if (!g || !g->Visible()) continue;
    int saved = SaveDC(dc);
    // Clipping comes before the shift because its rectangle is in the parent's coordinates. After
    // the shift a control at (20, 10) draws from its own (0, 0). RestoreDC undoes clip, origin,
    // font and text mode for the next one.
    IntersectClipRect(dc, g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height());
    POINT old;
    OffsetViewportOrgEx(dc, g->Left(), g->Top(), &old);
    SelectObject(dc, g->Font().handle());
    SetBkMode(dc, TRANSPARENT);
    g->Paint(dc);
    RestoreDC(dc, saved);
  }
}

TControl* TWinControl::ControlAtPos(POINT client) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    // Windowed children get their mouse messages directly. A hidden or disabled control lets the
    // mouse through to what lies beneath it.
    if (c->AsWinControl() || !c->Visible() || !c->Enabled()) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, client)) return c;
  }
  return nullptr;
}

bool TWinControl::RouteMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // While a button is held, the pressed control keeps getting the messages even when the mouse has
  // left it.
  TControl* target = mouseControl && mouseControl->parent_ == this ? mouseControl : ControlAtPos(pt);
  if (!target) return false;
  bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
               msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
  if (press) {
    mouseControl = target;
    SetCapture(hwnd_);
  }
  // The position is passed relative to the control: (50, 30) in the window is (10, 10) for a
  // control at (40, 20).
  bool taken = target->MouseMessage(msg, wParam, POINT{pt.x - target->Left(), pt.y - target->Top()});
  bool release = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
  // wParam lists the buttons still down, so the hold ends when the last one is released. The
  // handler may have deleted the control, whose destructor clears mouseControl; that is why
  // `target` is just compared from here on.
  if (release && !(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && mouseControl == target) {
    mouseControl = nullptr;
    if (GetCapture() == hwnd_) ReleaseCapture();
  }
  return taken;
}

void TWinControl::AlignControls() {
  if (!hwnd_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  // `r` is the space still free, and each docked control takes its strip in list order. In a 300 x
  // 200 client area, alTop of height 30 followed by alLeft of width 50 leaves 250 x 170 at (50,
  // 30). alClient takes what is free without shrinking `r`, so a control docked after it overlaps
  // it.
  for (TControl* c : controls_) {
    if (!c->Visible()) continue;
    int h = c->Height(), w = c->Width();
    switch (c->Align()) {
      case TAlign::alTop:
        c->StoreBounds(r.left, r.top, r.right - r.left, h);
        r.top += h;
        break;
      case TAlign::alBottom:
        c->StoreBounds(r.left, r.bottom - h, r.right - r.left, h);
        r.bottom -= h;
        break;
      case TAlign::alLeft:
        c->StoreBounds(r.left, r.top, w, r.bottom - r.top);
        r.left += w;
        break;
      case TAlign::alRight:
        c->StoreBounds(r.right - w, r.top, w, r.bottom - r.top);
        r.right -= w;
        break;
      case TAlign::alClient:
        c->StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        break;
      case TAlign::alNone:
        // Leaves the switch and the rest of this round, so the control stays where it was put.
        continue;
    }
    if (TWinControl* win = c->AsWinControl(); win && win->hwnd_) {
      SetWindowPos(win->hwnd_, nullptr, c->Left(), c->Top(), c->Width(), c->Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Stored before the window moves, because SetWindowPos sends WM_SIZE at once and its handlers
  // should find the new size.
  StoreBounds(left, top, width, height);
  if (hwnd_) SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (parent_ && align_ != TAlign::alNone && parent_->HandleAllocated()) parent_->AlignControls();
}

void TWinControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
  // AlignControls skips hidden controls, so hiding a docked one gives its strip to the others and
  // showing it takes the strip back.
  if (parent_ && align_ != TAlign::alNone && parent_->HandleAllocated()) parent_->AlignControls();
}

void TWinControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (hwnd_) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  Invalidate();
}

bool TWinControl::Focused() const { return hwnd_ && GetFocus() == hwnd_; }

// Makes the window first if there is none; the :: picks the Win32 function, not this method.
void TWinControl::SetFocus() { ::SetFocus(Handle()); }

void TWinControl::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void TWinControl::Update() {
  if (hwnd_) UpdateWindow(hwnd_);
}

void TWinControl::FontChanged() {
  if (hwnd_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().handle()), TRUE);
  for (TControl* c : controls_) {
    // Children that use their parent's font pass the change on to their own children in turn;
    // those with a font of their own are left out.
    if (c->ParentFont()) c->FontChanged();
  }
  Invalidate();
}

void TWinControl::HintChanged() { RegisterHint(); }

void TWinControl::RegisterHint() {
  // Hints are tied to a window handle, so CreateWnd calls this again for each new window; without
  // one the hint just waits in its field.
  if (!hwnd_ || !Application) return;
  if (showHint_ && !hint_.empty()) Application->SetHint(hwnd_, hint_);
  else Application->RemoveHint(hwnd_);
}

// ---- TButtonControl -----------------------------------------------------------------

void TButtonControl::Click() {
  // The form gets the result before OnClick runs, so a handler can still change it.
  if (ModalResult != mrNone) {
    if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
  }
  TControl::Click();
}

}  // namespace ui
