#pragma once
// The progress window of a running archive operation: the archive, the current file, a bar
// and a Cancel button. It appears only once the operation has run for a moment (short
// operations show nothing), is owned by the caller's window (disabled meanwhile, as under a
// modal dialog), and is driven from the working thread: each update() pumps the window's
// own messages, so nothing else of the caller runs while the library works.
#include <windows.h>

#include <cstdint>
#include <string>

namespace winui {

class ProgressWindow {
 public:
  // `enabled` false: never shows (the -n switch). Texts are code page 932.
  ProgressWindow(HWND owner, const std::string& archive, bool enabled, DWORD delayMs = 500);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void setEntry(const std::string& name);
  // Progress of the current entry; false once the user has pressed Cancel.
  bool update(std::uint64_t done, std::uint64_t total);
  bool cancelled() const { return cancelled_; }
  // The window when shown, else the owner: what a question asked meanwhile is owned by.
  HWND questionOwner() const { return hwnd_ ? hwnd_ : owner_; }
  HWND handle() const { return hwnd_; }

  // The bar: the part done in the highlight colour over the window colour, with a frame.
  static void paintBar(HDC dc, const RECT& rc, std::uint64_t done, std::uint64_t total);

  enum ControlId : WORD { kArchiveText = 101, kFileText = 102, kBar = 103 };

 private:
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void show();
  void pump();
  HWND owner_;
  std::string archive_;
  bool enabled_;
  DWORD start_;
  DWORD delay_;
  DWORD lastPump_ = 0;
  HWND hwnd_ = nullptr;
  bool ownerDisabled_ = false;
  bool cancelled_ = false;
  std::string entry_;
  bool entryChanged_ = false;
  std::uint64_t done_ = 0, total_ = 0;
};

}  // namespace winui
