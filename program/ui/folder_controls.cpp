#include "ui/folder_controls.h"

#include <algorithm>
#include <cctype>

#include "base/cp932.h"
#include "ui/list_box.h"

namespace ui {

namespace {

const char kCannotEnter[] = "ディレクトリ %s を開けません";

// Splits "c:\a\b" into "c:\", "a", "b".
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  if (path.size() < 3) return parts;
  parts.push_back(path.substr(0, 3));
  std::string rest = path.substr(3);
  while (!rest.empty()) {
    std::size_t cut = base::findFirstOf(rest, "\\");
    if (cut == std::string::npos) {
      parts.push_back(rest);
      break;
    }
    if (cut > 0) parts.push_back(rest.substr(0, cut));
    rest = rest.substr(cut + 1);
  }
  return parts;
}

void drawFolder(HDC dc, int x, int y, bool open) {
  RECT tab{x, y + 2, x + 6, y + 4};
  RECT body{x, y + 4, x + 14, y + 13};
  FillRect(dc, &tab, brushOf(0x00C0C0));
  FillRect(dc, &body, brushOf(open ? 0x80FFFF : 0x00C0C0));
  FrameRect(dc, &body, brushOf(0x008080));
}

}  // namespace

// ---- TDriveComboBox -----------------------------------------------------------------

TDriveComboBox::TDriveComboBox(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  color_ = clWindow;
  width_ = 145;
  height_ = 19;
  Fill();
}

void TDriveComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "COMBOBOX";
  p.systemClass = true;
  p.style |= CBS_DROPDOWNLIST | WS_VSCROLL;
  p.style &= ~WS_CLIPCHILDREN;
}

void TDriveComboBox::Fill() {
  items_.clear();
  letters_.clear();
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    char letter = static_cast<char>('a' + i);
    std::string root = std::string(1, letter) + ":\\";
    std::string text = std::string(1, letter) + ":";
    UINT type = GetDriveTypeA(root.c_str());
    if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
      char label[MAX_PATH] = {};
      UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
      if (GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
        text += std::string(" [") + label + "]";
      SetErrorMode(oldMode);
    }
    items_.push_back(text);
    letters_ += letter;
  }
}

void TDriveComboBox::HandleCreated() {
  for (const std::string& s : items_) SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  std::size_t at = letters_.find(drive_);
  SendMessageA(hwnd_, CB_SETCURSEL, at == std::string::npos ? -1 : static_cast<WPARAM>(at), 0);
}

void TDriveComboBox::SetDrive(char drive) {
  drive = static_cast<char>(tolower(static_cast<unsigned char>(drive)));
  if (drive == drive_) return;
  drive_ = drive;
  std::size_t at = letters_.find(drive_);
  if (hwnd_) SendMessageA(hwnd_, CB_SETCURSEL, at == std::string::npos ? -1 : static_cast<WPARAM>(at), 0);
  if (DirList && DirList->Drive() != drive_) DirList->SetDrive(drive_);
  fire(OnChange, this);
}

void TDriveComboBox::CommandNotify(WORD code) {
  if (code != CBN_SELCHANGE) return;
  int index = static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
  if (index >= 0 && index < static_cast<int>(letters_.size())) SetDrive(letters_[index]);
}

// ---- TDirectoryListBox --------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  color_ = clWindow;
  width_ = 145;
  height_ = 97;
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  directory_ = current;
  Fill();
}

void TDirectoryListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "LISTBOX";
  p.systemClass = true;
  p.style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  p.style &= ~WS_CLIPCHILDREN;
  p.exStyle |= WS_EX_CLIENTEDGE;
}

void TDirectoryListBox::HandleCreated() {
  SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, ItemHeight);
  Fill();
}

char TDirectoryListBox::Drive() const {
  return directory_.empty() ? 0 : static_cast<char>(tolower(static_cast<unsigned char>(directory_[0])));
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  std::string full(MAX_PATH, '\0');
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, &full[0], nullptr);
  if (n == 0 || n >= MAX_PATH) throw Exception(formatMessage(kCannotEnter, path));
  full.resize(n);
  if (full.size() > 3 && base::endsWithBackslash(full)) full.pop_back();
  DWORD attributes = GetFileAttributesA(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Exception(formatMessage(kCannotEnter, path));
  if (full == directory_) return;
  directory_ = full;
  Fill();
  if (DriveCombo) DriveCombo->SetDrive(Drive());
  fire(OnChange, this);
}

void TDirectoryListBox::SetDrive(char drive) {
  // "d:" names the drive's current folder.
  std::string current(MAX_PATH, '\0');
  std::string driveOnly = std::string(1, drive) + ":";
  DWORD n = GetFullPathNameA(driveOnly.c_str(), MAX_PATH, &current[0], nullptr);
  current.resize(n && n < MAX_PATH ? n : 0);
  if (current.empty()) current = driveOnly + "\\";
  SetDirectory(current);
}

void TDirectoryListBox::Fill() {
  names_.clear();
  levels_.clear();
  std::vector<std::string> parts = pathParts(directory_);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    names_.push_back(parts[i]);
    levels_.push_back(static_cast<int>(i));
  }
  openCount_ = static_cast<int>(names_.size());
  std::vector<std::string> subfolders;
  std::string pattern = base::endsWithBackslash(directory_) ? directory_ + "*" : directory_ + "\\*";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..") subfolders.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  std::sort(subfolders.begin(), subfolders.end(), listOrderLess);
  for (const std::string& s : subfolders) {
    names_.push_back(s);
    levels_.push_back(openCount_);
  }
  if (!hwnd_) return;
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
  for (const std::string& s : names_) SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  SendMessageA(hwnd_, LB_SETCURSEL, openCount_ - 1, 0);
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

std::string TDirectoryListBox::PathOfItem(int index) const {
  if (index < 0 || index >= static_cast<int>(names_.size())) return directory_;
  if (index < openCount_) {
    std::string path = names_[0];
    for (int i = 1; i <= index; ++i) path += (i == 1 ? "" : "\\") + names_[i];
    return path;
  }
  return base::endsWithBackslash(directory_) ? directory_ + names_[index] : directory_ + "\\" + names_[index];
}

void TDirectoryListBox::CommandNotify(WORD code) {
  if (code != LBN_DBLCLK) return;
  int index = static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0));
  if (index >= 0) SetDirectory(PathOfItem(index));
}

bool TDirectoryListBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    int index = static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0));
    if (index >= 0) SetDirectory(PathOfItem(index));
    result = 0;
    return true;
  }
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

bool TDirectoryListBox::DrawItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) return true;
  int index = static_cast<int>(item.itemID);
  bool selected = (item.itemState & ODS_SELECTED) != 0;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, brushOf(selected ? sysColor(COLOR_HIGHLIGHT) : color_));
  int level = index < static_cast<int>(levels_.size()) ? levels_[index] : 0;
  int x = r.left + 2 + level * 8;
  drawFolder(item.hDC, x, r.top + 1, index < openCount_);
  HGDIOBJ old = SelectObject(item.hDC, Font().handle());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colorToRgb(Font().color));
  RECT tr{x + 18, r.top, r.right, r.bottom};
  const std::string& name = names_[index];
  DrawTextA(item.hDC, name.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(item.hDC, old);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &r);
  return true;
}

}  // namespace ui
