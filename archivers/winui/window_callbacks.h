#pragma once
// The answers a library gives a running operation: the progress window (with Cancel), the
// overwrite question (or a fixed answer when questions are switched off), and the log that
// goes into the caller's output buffer, one CRLF-ended line at a time.
#include <windows.h>

#include <memory>
#include <string>

#include "archivers/core/operation_callbacks.h"
#include "archivers/winui/progress_window.h"

namespace winui {

struct WindowOptions {
  HWND owner = nullptr;
  std::string archive;  // shown in the progress window (code page 932)
  bool showProgress = true;
  bool askQuestions = true;
  // The answer when questions are off.
  archivers::OverwriteAnswer silentOverwrite = archivers::OverwriteAnswer::no;
  DWORD progressDelayMs = 500;
};

class WindowCallbacks : public archivers::OperationCallbacks {
 public:
  explicit WindowCallbacks(const WindowOptions& options);
  void beginEntry(const std::string& name, std::uint64_t size) override;
  bool progress(std::uint64_t done, std::uint64_t total) override;
  archivers::OverwriteAnswer askOverwrite(const std::string& path) override;
  void log(const std::string& line) override;

  const std::string& logText() const { return log_; }
  bool cancelled() const { return cancelled_ || progress_.cancelled(); }

 private:
  WindowOptions options_;
  ProgressWindow progress_;
  std::string log_;
  bool cancelled_ = false;
  // A "to all" answer holds for the rest of the operation.
  bool all_ = false;
  archivers::OverwriteAnswer allAnswer_ = archivers::OverwriteAnswer::no;
};

}  // namespace winui
