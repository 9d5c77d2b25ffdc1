#pragma once
// Test helpers for real windows under Wine: find the dialogs a program opens, read what
// they say, answer them; place test doubles beside a program; small file chores.
// Header-only so the end-to-end driver can use it as well.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace probe {

inline std::string windowText(HWND w) {
  char buffer[8192] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                           2000, &copied))
    return std::string();
  return std::string(buffer, copied);
}

inline std::string className(HWND w) {
  char name[256] = {};
  GetClassNameA(w, name, sizeof(name));
  return name;
}

inline std::vector<HWND> children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What a message box shows: caption, the text of its static controls, its buttons.
struct DialogSnapshot {
  HWND window = nullptr;
  std::string caption;
  std::string text;                  // the non-empty static texts, joined by "\n"
  std::vector<std::string> buttons;  // captions of the visible buttons
  bool hasIcon = false;              // a visible icon static
};

inline DialogSnapshot snapshot(HWND dialog) {
  DialogSnapshot s;
  s.window = dialog;
  s.caption = windowText(dialog);
  for (HWND child : children(dialog)) {
    if (!IsWindowVisible(child)) continue;
    std::string cls = className(child);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (_stricmp(cls.c_str(), "Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        // The box may keep an empty icon control; only a shown picture counts.
        DWORD_PTR icon = 0;
        SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
        if (icon) s.hasIcon = true;
        continue;
      }
      std::string t = windowText(child);
      if (t.empty()) continue;
      if (!s.text.empty()) s.text += "\n";
      s.text += t;
    } else if (_stricmp(cls.c_str(), "Button") == 0) {
      s.buttons.push_back(windowText(child));
    }
  }
  return s;
}

// Presses a dialog's button as a click would (works whatever window is active).
inline void pressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool isDialogOf(HWND w, DWORD processId) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == processId && IsWindowVisible(w) && className(w) == "#32770";
}

inline std::vector<HWND> dialogsOf(DWORD processId) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (isDialogOf(w, s->pid)) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for a visible top-level window of the process that `matches`; null after the wait.
template <class Match>
HWND waitForTopLevel(DWORD processId, Match&& matches, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    struct Search {
      DWORD pid;
      std::remove_reference_t<Match>* matches;
      HWND found;
    } search{processId, &matches, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          if (pid != s->pid || !IsWindowVisible(w) || !(*s->matches)(w)) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(30);
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

// ... whose caption (and, when given, class) match.
inline HWND waitForWindow(DWORD processId, const std::string& caption, const char* cls, int timeoutMs) {
  return waitForTopLevel(
      processId,
      [&](HWND w) {
        char text[512] = {};
        GetWindowTextA(w, text, sizeof(text));  // the stored caption: no message to a busy window
        return (!cls || className(w) == cls) && caption == text;
      },
      timeoutMs);
}

// ... of this window class, and enabled (not behind a modal box of its own).
inline HWND waitForClass(DWORD processId, const char* cls, int timeoutMs) {
  HWND found = waitForTopLevel(
      processId, [&](HWND w) { return IsWindowEnabled(w) && className(w) == cls; }, timeoutMs);
  if (found) Sleep(100);  // let it finish coming up
  return found;
}

// Closes the visible windows of other processes (say, an Explorer the program started)
// whose caption holds `text`, sparing the process `spare`; waits a little for one to come.
inline void closeOthersWindows(const std::string& text, DWORD spare = 0) {
  for (int i = 0; i < 20; ++i) {
    struct Search {
      const std::string* text;
      DWORD spare;
      std::vector<HWND> found;
    } s{&text, spare, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          if (pid != GetCurrentProcessId() && pid != s->spare && IsWindowVisible(w) &&
              windowText(w).find(*s->text) != std::string::npos)
            s->found.push_back(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    for (HWND w : s.found) PostMessageA(w, WM_CLOSE, 0, 0);
    if (!s.found.empty()) return;
    Sleep(100);
  }
}

// A drop handle for WM_DROPFILES naming `paths` (ANSI), good in this process only.
inline HGLOBAL makeDrop(const std::vector<std::string>& paths) {
  std::string list;
  for (const auto& p : paths) list += p + '\0';
  list += '\0';
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(mem);
  return mem;
}

// The child windows of a class (case ignored), top to bottom, then left to right.
inline std::vector<HWND> childrenOfClass(HWND parent, const char* cls) {
  std::vector<HWND> found;
  for (HWND c : children(parent)) {
    if (_stricmp(className(c).c_str(), cls) == 0) found.push_back(c);
  }
  std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return found;
}

// Clicks a button as the mouse would, whichever thread owns it.
inline void clickButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

inline std::vector<std::string> listBoxTexts(HWND list) {
  std::vector<std::string> texts;
  DWORD_PTR count = 0;
  SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    // Asked in UTF-16, which crosses processes whole, and turned into the ANSI code page.
    wchar_t wide[MAX_PATH * 2] = {};
    DWORD_PTR ignored;
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 2000, &ignored);
    char text[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    texts.push_back(text);
  }
  return texts;
}

// Double-clicks the line of a list box that reads `text`; false when there is none.
inline bool doubleClickListItem(HWND list, const std::string& text) {
  std::vector<std::string> texts = listBoxTexts(list);
  auto it = std::find(texts.begin(), texts.end(), text);
  if (it == texts.end()) return false;
  // The line's place from numbers alone (no pointer has to cross into the list's process),
  // scrolled into view first.
  const WPARAM index = static_cast<WPARAM>(it - texts.begin());
  DWORD_PTR top = 0, height = 0;
  SendMessageTimeoutA(list, LB_SETTOPINDEX, index, 0, SMTO_ABORTIFHUNG, 2000, &top);
  SendMessageTimeoutA(list, LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 2000, &top);
  SendMessageTimeoutA(list, LB_GETITEMHEIGHT, index, 0, SMTO_ABORTIFHUNG, 2000, &height);
  LPARAM at = MAKELPARAM(24, static_cast<int>((index - top) * height + height / 2));
  PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(list, WM_LBUTTONUP, 0, at);
  PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageA(list, WM_LBUTTONUP, 0, at);
  return true;
}

// Waits until `done` holds, up to `timeoutMs`.
template <class F>
bool waitUntil(F&& done, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 25) {
    if (done()) return true;
    Sleep(25);
  }
  return done();
}

// The one-line input prompt of the program (window class TInputQueryForm): what it shows,
// then `entered` (unless null) typed over the proposal and OK pressed, or Cancel.
struct InputPrompt {
  bool found = false;
  std::string caption, proposal;
  std::vector<std::string> buttons;  // their captions, left to right
};
inline InputPrompt answerInputPrompt(DWORD processId, const char* entered, bool confirm, int timeoutMs = 10000) {
  InputPrompt seen;
  HWND prompt = waitForClass(processId, "TInputQueryForm", timeoutMs);
  if (!prompt) return seen;
  seen.found = true;
  seen.caption = windowText(prompt);
  std::vector<HWND> edits = childrenOfClass(prompt, "Edit");
  if (!edits.empty()) {
    seen.proposal = windowText(edits[0]);
    DWORD_PTR ignored;
    if (entered)
      SendMessageTimeoutA(edits[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(entered), SMTO_ABORTIFHUNG, 2000, &ignored);
  }
  std::vector<HWND> buttons = childrenOfClass(prompt, "Button");
  for (HWND b : buttons) seen.buttons.push_back(windowText(b));
  // OK stands left of Cancel.
  if (buttons.size() == 2) clickButton(buttons[confirm ? 0 : 1]);
  waitUntil([&] { return !IsWindow(prompt) || !IsWindowVisible(prompt); });
  return seen;
}

// Watches a process for dialogs while the test's own thread sits in a modal call.
// Each new dialog is handed to `answer` once (on the watcher's thread) after it is
// snapshotted; the snapshots are kept in order of appearance.
class DialogWatcher {
 public:
  using Answer = std::function<void(const DialogSnapshot&)>;

  explicit DialogWatcher(Answer answer, DWORD processId = GetCurrentProcessId())
      : answer_(std::move(answer)), pid_(processId), thread_([this] { run(); }) {}
  ~DialogWatcher() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<DialogSnapshot> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

  // Presses OK on message boxes: the usual answer.
  static void pressOk(const DialogSnapshot& s) { pressButton(s.window, IDOK); }

 private:
  void run() {
    // Each dialog with the snapshot taken and the time it was last answered.
    std::map<HWND, std::pair<DialogSnapshot, DWORD>> handled;
    while (!stop_) {
      for (HWND d : dialogsOf(pid_)) {
        auto known = handled.find(d);
        if (known != handled.end()) {
          // An answer that came too early (a dialog still setting itself up) is lost:
          // give it again.
          if (GetTickCount() - known->second.second > 1500) {
            known->second.second = GetTickCount();
            if (answer_) answer_(known->second.first);
          }
          continue;
        }
        Sleep(100);  // let the dialog finish filling itself in
        if (!IsWindow(d)) continue;
        DialogSnapshot s = snapshot(d);
        handled[d] = {s, GetTickCount()};
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(s);
        }
        if (answer_) answer_(s);
      }
      for (auto it = handled.begin(); it != handled.end();) it = IsWindow(it->first) ? std::next(it) : handled.erase(it);
      Sleep(30);
    }
  }

  Answer answer_;
  DWORD pid_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<DialogSnapshot> seen_;
  std::thread thread_;
};

// ---- files ----

inline std::string moduleFolder() {
  char path[MAX_PATH * 2] = {};
  GetModuleFileNameA(nullptr, path, sizeof(path));
  std::string p(path);
  return p.substr(0, p.find_last_of('\\'));
}

// A Unix path of the build as Wine sees it.
inline std::string windowsPath(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  return "Z:" + unixPath;
}

inline std::string readFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

inline std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = readFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

inline void writeFile(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

inline bool fileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

inline void removeTree(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(h, &data));
    FindClose(h);
  }
  RemoveDirectoryA(path.c_str());
}

// A fresh folder under the temp folder, removed again at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "kt") {
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof(base), base);
    static std::atomic<int> counter{0};
    path_ = std::string(base) + tag + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    removeTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() { removeTree(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Copies files into a folder for the lifetime of the object (a test double beside the
// program), then deletes them.
class PlacedFiles {
 public:
  PlacedFiles() = default;
  PlacedFiles(const std::vector<std::string>& sources, const std::string& folder) { place(sources, folder); }
  ~PlacedFiles() { clear(); }
  void place(const std::vector<std::string>& sources, const std::string& folder) {
    for (const std::string& src : sources) {
      std::string target = folder + "\\" + src.substr(src.find_last_of('\\') + 1);
      if (CopyFileA(src.c_str(), target.c_str(), FALSE)) placed_.push_back(target);
    }
  }
  void clear() {
    for (const std::string& p : placed_) DeleteFileA(p.c_str());
    placed_.clear();
  }
  size_t count() const { return placed_.size(); }

 private:
  std::vector<std::string> placed_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

}  // namespace probe
