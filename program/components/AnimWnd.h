#pragma once
// Shows the system's minimize and restore animation between a form and the program's
// taskbar button: before the application window is minimized or restored, it is laid over
// the form (its left, top and width, height 0) so that the system animates from there.
#include <vector>

#include "ui/form.h"

namespace components {

class TAnimateWindow;

// A zero-size child of the form that tells its component when the form's window comes
// and goes.
class TAnimateHookWnd : public ui::TWinControl {
 public:
  explicit TAnimateHookWnd(TAnimateWindow* owner);

 protected:
  void CreateParams(TCreateParams& params) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  TAnimateWindow* animateWindow_;
};

class TAnimateWindow : public ui::TComponent {
 public:
  // Refuses a second component on the same form with the one error this program raises.
  explicit TAnimateWindow(ui::TComponent* owner);
  ~TAnimateWindow() override;

  // Puts the hook window on the form, so that it lives with the form's window.
  void SetParentComponent(ui::TComponent* parent) override;

  // Raised after the animated minimize and restore; the sender is the application object.
  ui::TNotifyEvent OnMinimize;
  ui::TNotifyEvent OnRestore;

  void HookForm();
  void UnhookForm();
  void FormWndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void AppWndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void AnimatedMinimize();
  void AnimatedRestore();

  ui::TComponent* HostForm() const { return hostForm_; }
  TAnimateHookWnd* HookWnd() const { return hookWnd_; }
  // True for the component that replaced the application window's procedure.
  bool OwnsAppProc() const { return appProcInstance_ != nullptr; }

 private:
  ui::TForm* Form() const;

  ui::TComponent* hostForm_ = nullptr;
  WNDPROC formProcInstance_ = nullptr;
  WNDPROC oldFormProc_ = nullptr;
  HWND hookedForm_ = nullptr;
  WNDPROC appProcInstance_ = nullptr;
  WNDPROC oldAppProc_ = nullptr;
  HWND hookedApp_ = nullptr;
  TAnimateHookWnd* hookWnd_ = nullptr;
};

// The owners of the live components, one entry each.
extern std::vector<ui::TComponent*> AnimatedForms;

}  // namespace components
