#include "support/FmxUtils.h"

#include <shellapi.h>

#include <vector>

#include "base/cp932.h"
#include "ui/application.h"
#include "ui/form.h"

void LaunchViaShell(const std::string& file, const std::string& parameters, const std::string& directory,
                    int showCommand) {
  HWND owner = nullptr;
  if (ui::Application && ui::Application->MainForm()) owner = ui::Application->MainForm()->Handle();
  LaunchViaShell(owner, file, parameters, directory, showCommand);
}

void LaunchViaShell(HWND owner, const std::string& file, const std::string& parameters,
                    const std::string& directory, int showCommand) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // No error box of the shell's own: a missing help file, say, brings no message.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = showCommand;
  if (!ShellExecuteExA(&info) || !info.hProcess) return;
  // Until the started program waits for input its window is not up yet: a window of ours
  // brought to the front before that (the main window after the help viewer on a first
  // run) would end up behind it.
  constexpr DWORD kReadyWaitMs = 5000;
  WaitForInputIdle(info.hProcess, kReadyWaitMs);
  CloseHandle(info.hProcess);
}

namespace support {
namespace {

std::string systemFolderPath(UINT (WINAPI* query)(LPSTR, UINT)) {
  std::vector<char> buffer(MAX_PATH + 1);
  UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = query(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return std::string();
  std::string path(buffer.data(), length);
  if (!base::endsWithBackslash(path)) path += '\\';
  return path;
}

}  // namespace

std::string explorerPath() { return systemFolderPath(GetWindowsDirectoryA) + "explorer.exe"; }

HMODULE loadSystemLibrary(const char* fileName) {
  std::string folder = systemFolderPath(GetSystemDirectoryA);
  if (folder.empty()) return nullptr;
  return LoadLibraryExA((folder + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace support
