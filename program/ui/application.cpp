/*
 * Ties the program's windows, forms and messages to one object. The constructor makes the owner
 * window and reads the command line; after that come Initialize, the forms, and Run, which needs a
 * main form to do anything. HandleMessage and ProcessMessages both offer a message to PreProcess
 * before dispatching it, so form shortcuts win over the focused control. The flag terminated_
 * joins Terminate and the two message pumps to the loop in Run. Errors from key handling and from
 * the owner window's messages end in HandleException, which shows them and lets the program go on.
 */
#include "ui/application.h"

#include <objbase.h>
#include <shellapi.h>

#include "base/command_line.h"
#include "ui/form.h"

namespace ui {

// Set by the constructor and cleared by the destructor, so it is null outside the object's life;
// SafeCall and the controls test it before use.
TApplication* Application = nullptr;

namespace {

const char kAppClass[] = "TApplication";

std::vector<std::string> commandLineParams() {
  std::vector<std::string> tokens = base::splitCommandLine(GetCommandLineA());
  if (!tokens.empty()) tokens.erase(tokens.begin());  // the program's own path
  return tokens;
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  Application = this;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // The window class outlives the object, so a later TApplication in the same process finds it
  // registered and skips this. The query may have written to wc, hence the fresh start below.
  if (!GetClassInfoExA(instance, kAppClass, &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kAppClass;
    RegisterClassExA(&wc);
  }
  icon_ = LoadIconA(instance, "MAINICON");
  if (!icon_) icon_ = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  std::string exe = ExeName();
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept; "C:\app\x.exe" gives "x.exe".
  title_ = exe.substr(exe.find_last_of('\\') + 1);
  // A zero-size window at the centre of the screen: it carries the taskbar button and
  // owns every form.
  hwnd_ = CreateWindowExA(0, kAppClass, title_.c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                          GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                          nullptr, instance, this);
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  Params = commandLineParams();
}

TApplication::~TApplication() {
  // The forms go first (owned components), then the window, then COM.
  while (!Components().empty()) delete Components().back();
  // The main form was deleted with the components above. The messages that DestroyWindow sends
  // below still reach HandleAppMessage, which must find null here rather than a dead form.
  mainForm_ = nullptr;
  if (hintWindow_) DestroyWindow(hintWindow_);
  if (hwnd_) DestroyWindow(hwnd_);
  // A quit request left in the thread's queue would end the next loop at once.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  if (comInitialized_) CoUninitialize();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // SUCCEEDED also accepts S_FALSE (COM already initialised on this thread), which needs its own
  // CoUninitialize. After a failure the flag stays false and the destructor leaves COM alone.
  if (!comInitialized_) comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  SetWindowTextA(hwnd_, title_.c_str());
}

void TApplication::SetIcon(HICON icon) {
  icon_ = icon;
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
}

std::string TApplication::ExeName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // A full buffer means the path may have been cut off, so the size doubles (260, 520, ...)
    // until the result is shorter than the buffer. A failed call returns 0 and gives an empty
    // string.
    DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void TApplication::AddForm(TForm* form) {
  if (mainForm_) return;
  // The window comes first: if making it throws, mainForm_ stays null.
  form->HandleNeeded();
  mainForm_ = form;
}

void TApplication::Run() {
  if (mainForm_) {
    mainForm_->Show();
    while (!terminated_) HandleMessage();
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  // The flag alone would not wake a GetMessageA that is waiting; WM_QUIT does.
  PostQuitMessage(0);
}

void TApplication::HandleMessage() {
  MSG msg;
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // GetMessageA returns 0 for WM_QUIT and -1 for an error. Testing for non-zero would take -1 as a
  // message and dispatch an unfilled MSG.
  if (got == 0 || got == -1) {
    terminated_ = true;
    return;
  }
  if (!PreProcess(msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageA hands over WM_QUIT like an ordinary message and removes it from the queue, so
    // from here on terminated_ alone tells Run to stop.
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    if (!PreProcess(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

bool TApplication::PreProcess(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSCHAR) return false;
  // GA_ROOT climbs the parents but not the owners, so a key typed in a control leads to the form
  // it sits on, not to the application window. True as the result swallows the message: a key
  // handled here is not translated and yields no character.
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  TWinControl* window = TWinControl::FromHandle(root);
  TForm* form = window ? window->AsForm() : nullptr;
  if (!form) return false;
  bool handled = false;
  if (msg.message == WM_SYSCHAR) {
    SafeCall([&] { handled = form->AcceleratorChar(static_cast<char>(msg.wParam)); });
    return handled;
  }
  // Shortcuts are tried first; DialogKey sees the key only when none matched. An error leaves
  // `handled` false, so after the error box the key is dispatched as usual.
  SafeCall([&] { handled = form->IsShortCut(msg) || form->DialogKey(msg); });
  return handled;
}

void TApplication::HandleException() {
  std::string message;
  try {
    // Rethrowing the current exception recovers its type here, so callers need just a catch (...).
    // With no exception being handled this would end the program.
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  ShowException(message);
}

void TApplication::ShowException(const std::string& message) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = hwnd_;
  std::string text = message + ".";
  MessageBoxA(owner, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::Minimize() {
  if (!IsIconic(hwnd_)) ShowWindow(hwnd_, SW_MINIMIZE);
}

void TApplication::Restore() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void TApplication::SetHint(HWND tool, const std::string& text) {
  if (!hintWindow_) {
    hintWindow_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    TFont font;
    SendMessageA(hintWindow_, WM_SETFONT, reinterpret_cast<WPARAM>(font.handle()), FALSE);
  }
  TTTOOLINFOA info{};
  info.cbSize = sizeof info;
  // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch the tool's
  // mouse messages itself, so no caller has to relay them.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = GetParent(tool);
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = const_cast<char*>(text.c_str());
  if (SendMessageA(hintWindow_, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info))) {
    info.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(hintWindow_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
  } else {
    info.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(hintWindow_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  }
}

void TApplication::RemoveHint(HWND tool) {
  if (!hintWindow_) return;
  TTTOOLINFOA info{};
  info.cbSize = sizeof info;
  // The tooltip finds a tool by hwnd and uId together, so both must be formed as in SetHint.
  info.hwnd = GetParent(tool);
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  SendMessageA(hintWindow_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT CALLBACK TApplication::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<TApplication*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // hwnd_ is still null until CreateWindowExA returns in the constructor, so the messages sent
  // during creation get default processing.
  if (!self || self->hwnd_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // This is the window's last message; clearing the handle keeps the destructor from destroying
    // the window twice.
    self->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  try {
    return self->HandleAppMessage(msg, wParam, lParam);
  } catch (...) {
    self->HandleException();
    return 0;
  }
}

LRESULT TApplication::HandleAppMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // Returning 0 keeps WM_CLOSE from DefWindowProcA, which would destroy the owner window; the
      // main form handles the request instead.
      if (mainForm_) mainForm_->Close();
      return 0;
    case WM_SIZE:
      // The forms go away with the minimized program and come back with it.
      if (wParam == SIZE_MINIMIZED) ShowOwnedPopups(hwnd_, FALSE);
      else if (wParam == SIZE_RESTORED) ShowOwnedPopups(hwnd_, TRUE);
      break;
    case WM_DROPFILES:
      // Only the main form takes dropped files; a drop here is let go.
      DragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && mainForm_ && mainForm_->HandleAllocated() &&
          IsWindowVisible(mainForm_->Handle())) {
        // Activation is passed on to the popup last used, such as an open dialog, or else to the
        // main form if it is enabled. GetLastActivePopup returns hwnd_ itself when there is no
        // popup.
        HWND popup = GetLastActivePopup(hwnd_);
        if (popup && popup != hwnd_ && IsWindowEnabled(popup)) SetActiveWindow(popup);
        else if (IsWindowEnabled(mainForm_->Handle())) SetActiveWindow(mainForm_->Handle());
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

}  // namespace ui
