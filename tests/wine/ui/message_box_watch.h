#pragma once
// Answers the message boxes this process shows, from a second thread, and keeps what they
// said: caption, text and icon. The boxes are real system dialogs (#32770).
#include <windows.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SeenBox {
  std::string caption;
  std::string text;
  bool errorIcon = false;
  bool anyIcon = false;
  HICON icon = nullptr;  // the one shown, compared with LoadIcon(nullptr, IDI_...)
  int defaultButton = 0;  // the id of the button that Enter presses
  std::vector<std::string> buttons;  // their texts, left to right
};

class MessageBoxWatch {
 public:
  explicit MessageBoxWatch(int button = IDOK) : button_(button), thread_([this] { Loop(); }) {}
  // Answers each box through `answer` (a key, the close box, ...) instead of a button.
  explicit MessageBoxWatch(std::function<void(HWND box)> answer)
      : answer_(std::move(answer)), thread_([this] { Loop(); }) {}
  ~MessageBoxWatch() {
    stop_ = true;
    thread_.join();
  }
  std::vector<SeenBox> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

 private:
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  };
  static BOOL CALLBACK FindBox(HWND hwnd, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == s->pid && std::string(cls) == "#32770" && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
    return TRUE;
  }
  static BOOL CALLBACK FindIcon(HWND child, LPARAM data) {
    auto* box = reinterpret_cast<SeenBox*>(data);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0 && IsWindowVisible(child)) {
      char text[128] = {};
      GetWindowTextA(child, text, sizeof text);
      box->buttons.push_back(text);
      if ((GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box->defaultButton = GetDlgCtrlID(child);
    }
    if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child)) {
      HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
      if (icon) box->anyIcon = true;
      if (icon) box->icon = icon;
      if (icon && icon == LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ERROR))) box->errorIcon = true;
    }
    return TRUE;
  }
  void Loop() {
    while (!stop_) {
      Search s{GetCurrentProcessId(), {}};
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
      for (HWND hwnd : s.found) {
        auto known = handled_.find(hwnd);
        if (known != handled_.end()) {
          // An answer that reached the box before it was ready is lost: give it again.
          if (GetTickCount() - known->second > 1000) {
            known->second = GetTickCount();
            Answer(hwnd);
          }
          continue;
        }
        Sleep(50);  // let it finish its set-up
        SeenBox box;
        char text[4096] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        box.caption = text;
        text[0] = 0;
        GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof text);
        box.text = text;
        EnumChildWindows(hwnd, FindIcon, reinterpret_cast<LPARAM>(&box));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          boxes_.push_back(box);
        }
        handled_[hwnd] = GetTickCount();
        Answer(hwnd);
      }
      // A handle of a box that is gone may come back as a new box.
      for (auto it = handled_.begin(); it != handled_.end();) it = IsWindow(it->first) ? std::next(it) : handled_.erase(it);
      Sleep(20);
    }
  }

  void Answer(HWND hwnd) {
    if (answer_) {
      answer_(hwnd);
    } else {
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, button_)));
    }
  }

  int button_ = IDOK;
  std::function<void(HWND)> answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  std::map<HWND, DWORD> handled_;  // each box seen and when it was last answered
  std::thread thread_;
};

// Handles messages for a while, or until `done` holds.
template <class F>
inline bool PumpUntil(F done, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  }
  return true;
}

// Makes GetKeyState report Ctrl (and the key) as down or up for this thread.
inline void SetCtrlDown(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}
