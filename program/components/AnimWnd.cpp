/*
 * Puts its own minimise and restore sequences in front of the normal window procedures of a form
 * and of the application window. A small hook control parented to the form follows the life of the
 * form's window: its creation installs the form procedure and its destruction removes it. The
 * static procedures find their component through the bindings, let it act, and the component then
 * chains to the procedure it saved. A minimise on the main form runs the sequence directly, while
 * other forms post the command to the application window.
 */
#include "components/AnimWnd.h"

#include <algorithm>
#include <map>

#include "ui/application.h"

namespace components {

using namespace ui;

// Owners that already hold a component. The constructor adds the owner last and the destructor
// removes it, which is what limits each owner to one.
std::vector<TComponent*> AnimatedForms;

namespace {

// Which component a replaced window procedure stands for, by window.
std::map<HWND, TAnimateWindow*>& formBindings() {
  static std::map<HWND, TAnimateWindow*> table;
  return table;
}
TAnimateWindow*& appBinding() {
  static TAnimateWindow* component = nullptr;
  return component;
}

LRESULT CALLBACK boundFormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = formBindings().find(hwnd);
  // A window without a binding has no saved procedure to chain to, so it gets the system's default
  // handling.
  if (it == formBindings().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  it->second->FormWndProc(msg, wParam, lParam, result);
  return result;
}

LRESULT CALLBACK boundAppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TAnimateWindow* component = appBinding();
  if (!component) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  component->AppWndProc(msg, wParam, lParam, result);
  return result;
}

bool isAnimated(TComponent* owner) {
  return std::find(AnimatedForms.begin(), AnimatedForms.end(), owner) != AnimatedForms.end();
}

// Refuses the owner before anything of the new component is built.
TComponent* acceptedOwner(TComponent* owner) {
  if (isAnimated(owner)) throw Exception("AnimateWindowはフォームに一つしか置けません");
  return owner;
}

WNDPROC windowProc(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)); }

void setWindowProc(HWND hwnd, WNDPROC proc) {
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

}  // namespace

// ---- TAnimateHookWnd ----------------------------------------------------------------

TAnimateHookWnd::TAnimateHookWnd(TAnimateWindow* owner) : TWinControl(owner), animateWindow_(owner) {}

void TAnimateHookWnd::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = "TAnimateHookWnd";
}

bool TAnimateHookWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Default creation handling comes first, then the form is hooked. Because this runs for each
  // creation of the control's window, a form window that is recreated along with its children is
  // hooked again under its new handle.
  if (msg == WM_CREATE) {
    result = DefaultHandler(msg, wParam, lParam);
    animateWindow_->HookForm();
    return true;
  }
  // Unhooking comes before the base class handles the message, while the form's handle is still
  // recorded.
  if (msg == WM_DESTROY) animateWindow_->UnhookForm();
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

// ---- TAnimateWindow -----------------------------------------------------------------

TAnimateWindow::TAnimateWindow(TComponent* owner) : TComponent(acceptedOwner(owner)), hostForm_(owner) {
  hookWnd_ = new TAnimateHookWnd(this);
  // Only the component built before the program has a main form (the main form's own)
  // takes over the application window.
  if (Application && !Application->MainForm()) {
    hookedApp_ = Application->Handle();
    appProcInstance_ = boundAppProc;
    appBinding() = this;
    // The old procedure has to be read before it is replaced; read afterwards, it would be
    // boundAppProc itself, and chaining to it would recurse without end.
    oldAppProc_ = windowProc(hookedApp_);
    setWindowProc(hookedApp_, appProcInstance_);
  }
  AnimatedForms.push_back(owner);
}

TAnimateWindow::~TAnimateWindow() {
  // A component that goes before its form takes its procedure off the form's window too.
  if (hookedForm_) UnhookForm();
  if (appProcInstance_) {
    // The application window may already be gone by now, and then there is no procedure to put
    // back.
    if (IsWindow(hookedApp_)) setWindowProc(hookedApp_, oldAppProc_);
    if (appBinding() == this) appBinding() = nullptr;
    appProcInstance_ = nullptr;
  }
  // The owner's pointer is only compared here, not followed.
  auto it = std::find(AnimatedForms.begin(), AnimatedForms.end(), hostForm_);
  if (it != AnimatedForms.end()) AnimatedForms.erase(it);
}

void TAnimateWindow::SetParentComponent(TComponent* parent) {
  TComponent::SetParentComponent(parent);
  if (auto* win = dynamic_cast<TWinControl*>(parent)) hookWnd_->SetParent(win);
}

// Null when the owner is not a form; the callers test for that.
TForm* TAnimateWindow::Form() const { return dynamic_cast<TForm*>(hostForm_); }

void TAnimateWindow::HookForm() {
  // Lets go of an earlier window first. Hooking the same window twice would save boundFormProc as
  // the old procedure and make it call itself.
  if (hookedForm_) UnhookForm();
  TForm* form = Form();
  if (!form) return;  // only a form's window has anything to animate
  hookedForm_ = form->Handle();
  formProcInstance_ = boundFormProc;
  // The binding is in place before the procedure is swapped, so the first message to arrive
  // already finds its component.
  formBindings()[hookedForm_] = this;
  oldFormProc_ = windowProc(hookedForm_);
  setWindowProc(hookedForm_, formProcInstance_);
}

void TAnimateWindow::UnhookForm() {
  if (!hookedForm_) return;
  setWindowProc(hookedForm_, oldFormProc_);
  formBindings().erase(hookedForm_);
  formProcInstance_ = nullptr;
  hookedForm_ = nullptr;
}

void TAnimateWindow::FormWndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Handle and procedure are copied before anything runs, because UnhookForm clears hookedForm_
  // and the sequence below can lead there.
  HWND form = hookedForm_;
  WNDPROC previous = oldFormProc_;
  SafeCall([&] {
    if (msg == WM_SYSCOMMAND && wParam == SC_MINIMIZE) {
      // The main form animates at once. For another form the posted command reaches the
      // application window later, so the whole program is minimised, not that form alone.
      if (Application->MainForm() == hostForm_) AnimatedMinimize();
      else PostMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (msg == WM_WINDOWPOSCHANGING && lParam &&
               reinterpret_cast<const WINDOWPOS*>(lParam)->flags == (SWP_NOSIZE | SWP_NOMOVE) &&
               IsIconic(Application->Handle())) {
      // Brought to the front while the program is minimized: restore the program.
      PostMessageA(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
  });
  // The sequence may have ended with the window's destruction; chain to what was saved.
  result = CallWindowProcA(previous, form, msg, wParam, lParam);
}

void TAnimateWindow::AppWndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND app = hookedApp_;
  WNDPROC previous = oldAppProc_;
  if (msg == WM_SYSCOMMAND) {
    SafeCall([&] {
      if (wParam == SC_MINIMIZE) AnimatedMinimize();
      else if (wParam == SC_RESTORE) AnimatedRestore();
    });
  }
  // The previous procedure receives the command as well, after the animated sequence has run.
  result = CallWindowProcA(previous, app, msg, wParam, lParam);
}

void TAnimateWindow::AnimatedMinimize() {
  HWND app = Application->Handle();
  if (!IsWindowEnabled(app)) EnableWindow(app, TRUE);
  RECT r{0, 0, 0, 0};
  if (TForm* form = Form()) GetWindowRect(form->Handle(), &r);
  SetForegroundWindow(app);
  // Gives the application window the form's left, top and width but no height, so minimising
  // starts from the form's top edge. SWP_NOZORDER makes HWND_TOP without effect.
  SetWindowPos(app, HWND_TOP, r.left, r.top, r.right - r.left, 0, SWP_NOZORDER);
  // Calling the default procedure directly keeps this command from coming back through AppWndProc
  // and starting the sequence again.
  DefWindowProcA(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ShowWindow(app, SW_MINIMIZE);
  fire(OnMinimize, Application);
}

void TAnimateWindow::AnimatedRestore() {
  HWND app = Application->Handle();
  TForm* main = Application->MainForm();
  WINDOWPLACEMENT mainPlacement{};
  mainPlacement.length = sizeof mainPlacement;
  mainPlacement.flags = 0;
  if (main) GetWindowPlacement(main->Handle(), &mainPlacement);
  WINDOWPLACEMENT appPlacement{};
  appPlacement.length = sizeof appPlacement;
  appPlacement.flags = 0;
  GetWindowPlacement(app, &appPlacement);
  appPlacement.rcNormalPosition = mainPlacement.rcNormalPosition;
  // Zero height again: a main form whose normal position spans 100 to 500 vertically gives the
  // application window 100 to 100, with left and right unchanged.
  appPlacement.rcNormalPosition.bottom = appPlacement.rcNormalPosition.top;
  SetWindowPlacement(app, &appPlacement);
  SetForegroundWindow(app);
  DefWindowProcA(app, WM_SYSCOMMAND, SC_RESTORE, 0);
  ShowWindow(app, SW_RESTORE);
  // Once restored, the application window shrinks to nothing at the screen's top left corner.
  SetWindowPos(app, HWND_TOP, 0, 0, 0, 0, SWP_NOZORDER);
  // A main form that is not visible is shown before OnRestore fires.
  if (main && !main->Visible()) {
    ShowWindow(main->Handle(), SW_RESTORE);
    main->Show();
  }
  fire(OnRestore, Application);
}

}  // namespace components
