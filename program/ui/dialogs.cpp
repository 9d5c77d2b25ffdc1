#include "ui/dialogs.h"

#include <commdlg.h>

#include <vector>

#include "base/cp932.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ui {

TSaveDialog::TSaveDialog(TComponent* owner) : TComponent(owner) {}

bool TSaveDialog::Execute() {
  std::vector<char> name(32768, '\0');
  lstrcpynA(name.data(), FileName.c_str(), static_cast<int>(name.size()));
  std::string filter = Filter;
  if (!filter.empty()) {
    for (char& c : filter) {
      if (c == '|') c = '\0';
    }
    filter.append(2, '\0');
  }
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  HWND owner = GetActiveWindow();
  if (!owner && Application && Application->MainForm()) owner = Application->MainForm()->Handle();
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  // No overwrite question: choosing an existing archive adds to it.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameA(&ofn)) return false;
  FileName = name.data();
  return true;
}

void ShowMessage(const std::string& text) {
  ShowMessage(text, Application ? Application->Title() : std::string());
}

void ShowMessage(const std::string& text, const std::string& title) {
  // Without an owner, and task-modal, the box stands at the centre of the screen. An
  // ownerless box hands the activation to nobody when it closes, so the window that was
  // active takes it back, as it would from a box it owned.
  HWND before = GetActiveWindow();
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
  if (before && IsWindow(before) && IsWindowVisible(before) && IsWindowEnabled(before)) {
    SetForegroundWindow(before);
    SetActiveWindow(before);
  }
}

bool ForceDirectories(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 3 && base::endsWithBackslash(folder)) folder.pop_back();
  if (folder.empty()) return false;
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::string parent = base::folderPart(folder);
  // A relative name or a drive that is not there ends the climb.
  if (parent.empty() || parent == folder) return false;
  if (!ForceDirectories(parent)) return false;
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace ui
