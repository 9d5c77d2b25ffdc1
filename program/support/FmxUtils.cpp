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
  ShellExecuteA(owner, nullptr, file.c_str(), parameters.c_str(), directory.c_str(), showCommand);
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
