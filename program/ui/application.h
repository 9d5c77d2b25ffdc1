#pragma once
// The application object: its hidden window (owner of the forms, carrier of the taskbar
// button), COM for the user-interface thread, the message loop, and the error box.
#include <string>
#include <vector>

#include "ui/component.h"

namespace ui {

class TForm;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Initialises COM (single-threaded apartment) until the object is destroyed.
  void Initialize();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  HWND Handle() const { return hwnd_; }
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon);

  // Creates a form owned by the application; the first one becomes the main form, whose
  // window is made at once.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    AddForm(reference);
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and handles messages until the program is told to end.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Waits for one message and handles it.
  void HandleMessage();
  // Handles what is queued, without waiting.
  void ProcessMessages();

  // Inside a catch block: shows the error being handled in the error box.
  void HandleException();
  // The error box: error icon, OK, the title as caption, the text and a full stop.
  void ShowException(const std::string& message);

  void Minimize();
  void Restore();

  // The command-line arguments after the program's own path; quotes group and are removed.
  std::vector<std::string> Params;
  // The full path of the program file, as the system reports it.
  static std::string ExeName();

  // Tooltips for the controls that show hints.
  void SetHint(HWND tool, const std::string& text);
  void RemoveHint(HWND tool);
  HWND HintWindow() const { return hintWindow_; }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleAppMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void AddForm(TForm* form);
  bool PreProcess(MSG& msg);

  std::string title_;
  HWND hwnd_ = nullptr;
  HWND hintWindow_ = nullptr;
  HICON icon_ = nullptr;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool comInitialized_ = false;
};

extern TApplication* Application;

// Runs `f`; an error that leaves it is shown in the error box. True when none did.
template <class F>
bool SafeCall(F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    if (Application) Application->HandleException();
    return false;
  }
}

}  // namespace ui
