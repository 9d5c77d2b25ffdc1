/*
 * Connects a running operation to the progress window, the overwrite question and the log. A
 * cancel can come from either window: the progress window keeps its own flag, a cancelled question
 * sets cancelled_, and progress() reports both.
 */
#include "archivers/winui/window_callbacks.h"

#include "archivers/winui/overwrite_dialog.h"

namespace winui {

using archivers::OverwriteAnswer;

WindowCallbacks::WindowCallbacks(const WindowOptions& options)
    : options_(options), progress_(options.owner, options.archive, options.showProgress, options.progressDelayMs) {}

void WindowCallbacks::beginEntry(const std::string& name, std::uint64_t) { progress_.setEntry(name); }

bool WindowCallbacks::progress(std::uint64_t done, std::uint64_t total) {
  // update() stands first so that the window is still served after a cancelled question.
  return progress_.update(done, total) && !cancelled_;
}

OverwriteAnswer WindowCallbacks::askOverwrite(const std::string& path) {
  // An earlier "to all" answer wins before anything is shown.
  if (all_) return allAnswer_;
  if (!options_.askQuestions) return options_.silentOverwrite;
  OverwriteAnswer a = winui::askOverwrite(progress_.questionOwner(), path);
  if (a == OverwriteAnswer::yesToAll || a == OverwriteAnswer::noToAll) {
    all_ = true;
    allAnswer_ = a;
  }
  if (a == OverwriteAnswer::cancel) cancelled_ = true;
  return a;
}

void WindowCallbacks::log(const std::string& line) {
  log_ += line;
  log_ += "\r\n";
}

}  // namespace winui
