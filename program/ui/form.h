#pragma once
// Forms: top-level windows owned by the application window, shown modeless or modally.
#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

class TMainMenu;
class TButtonControl;

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };
struct TBorderIcons {
  bool systemMenu = true;
  bool minimize = true;
  bool maximize = true;
};

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TWinControl {
 public:
  // `className` names the window class, after the form's own class (TfrmMain).
  TForm(TComponent* owner, std::string className);
  ~TForm() override;
  TForm* AsForm() override { return this; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  TBorderIcons BorderIcons;
  TPosition Position = TPosition::poDesigned;
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon);
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // Sets the outer size that gives this client size.
  void SetClientSize(int width, int height);
  int ClientWidth();
  int ClientHeight();

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnResize;
  TNotifyEvent OnPaint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;

  // The drawing surface while OnPaint runs.
  HDC Canvas() const { return canvas_; }

  void Show();
  void Hide();
  // Shows the form with every other window of the program disabled and returns its modal
  // result; once the program is told to end it returns mrCancel at once.
  TModalResult ShowModal();
  void Close();
  TModalResult ModalResult = mrNone;
  bool Modal() const { return modal_; }

  void Paint(HDC dc) override;

  // Keyboard handling before a key message reaches its window.
  bool IsShortCut(const MSG& msg);
  bool DialogKey(const MSG& msg);
  // Alt and a character: the first control on the form that takes it as its accelerator.
  bool AcceleratorChar(char c);

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void Resize() override;
  virtual void DoShow() { fire(OnShow, this); }

 private:
  void CloseModal();
  void FocusFirstControl();
  TButtonControl* FindButton(bool isDefault, TWinControl* in);

  std::string className_;
  std::string caption_;
  HICON icon_ = nullptr;
  TMainMenu* menu_ = nullptr;
  HDC canvas_ = nullptr;
  bool modal_ = false;
  HWND lastFocus_ = nullptr;
};

}  // namespace ui
