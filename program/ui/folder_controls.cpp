/*
 * Shows the drives in a combo box and the folders in a list box, both system controls whose lines
 * are drawn here. The two can be linked: a drive choice makes the list enter that drive's current
 * folder, and entering a folder moves the combo box to its drive. Each stores its new value before
 * it tells the other, so the call that comes back finds nothing to change and ends there. Both
 * keep their lines in containers parallel to the window's items, so drawing works from the item
 * index alone.
 */
#include "ui/folder_controls.h"

#include <algorithm>
#include <cctype>

#include "base/cp932.h"
#include "ui/list_box.h"

namespace ui {

namespace {

// The share behind a network drive. mpr.dll is loaded from the system folder only when a
// network drive is listed: a static import would be looked up beside the program first.
bool networkConnection(const std::string& device, char* share, DWORD* size) {
  using GetConnection = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  // The static loads the library once, on the first call, and keeps the result; after a failed
  // load each later call returns false at once.
  static HMODULE mpr = LoadLibraryExA("mpr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!mpr) return false;
  auto get = reinterpret_cast<GetConnection>(reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")));
  return get && get(device.c_str(), share, size) == NO_ERROR;
}

const char kCannotEnter[] = "ディレクトリ %s を開けません";

// Splits "c:\a\b" into "c:\", "a", "b".
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  // Too short to hold a root such as "c:\", so there are no parts.
  if (path.size() < 3) return parts;
  parts.push_back(path.substr(0, 3));
  std::string rest = path.substr(3);
  while (!rest.empty()) {
    // In code page 932 the second byte of a character can have the value of a backslash, so the
    // base helper does the search instead of std::string. For "a\b" the cut is at 1: "a" is stored
    // and "b" remains, which has no backslash and ends the loop.
    std::size_t cut = base::findFirstOf(rest, "\\");
    if (cut == std::string::npos) {
      parts.push_back(rest);
      break;
    }
    // A doubled backslash gives an empty piece, which is dropped.
    if (cut > 0) parts.push_back(rest.substr(0, cut));
    rest = rest.substr(cut + 1);
  }
  return parts;
}

// Both corners are included, while FillRect leaves out the right and bottom edges, hence the + 1:
// from x0 = 2 to x1 = 13 it paints 12 columns.
void fill(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  RECT r{x0, y0, x1 + 1, y1 + 1};
  FillRect(dc, &r, brushOf(static_cast<TColor>(c)));
}

// 16 x 16 pictures of the list, drawn with the box's own brushes (COLORREF values).
constexpr COLORREF kBlack = 0x000000, kGray = 0x808080, kSilver = 0xC0C0C0, kWhite = 0xFFFFFF,
                   kYellow = 0x00FFFF, kOlive = 0x008080, kLime = 0x00FF00, kNavy = 0x800000, kTeal = 0x808000;

// The point x, y is the top-left corner of the picture. Later rectangles cover earlier ones: an
// outline is a dark rectangle with a lighter one laid inside it, so the order of the calls
// matters.
void drawFolder(HDC dc, int x, int y, bool open) {
  fill(dc, x + 1, y + 3, x + 6, y + 4, kOlive);  // the tab
  fill(dc, x + 1, y + 4, x + 13, y + 13, kOlive);
  fill(dc, x + 2, y + 5, x + 12, y + 12, open ? kWhite : kYellow);
  if (open) {
    // The front flap folded down and forward.
    fill(dc, x + 3, y + 8, x + 15, y + 13, kOlive);
    fill(dc, x + 4, y + 9, x + 14, y + 12, kYellow);
  }
}

// The type is a result of GetDriveTypeA; fixed disks, RAM disks and types without a case share the
// hard disk picture.
void drawDrive(HDC dc, int x, int y, UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:  // a diskette with its shutter and label
      fill(dc, x + 2, y + 1, x + 13, y + 14, kBlack);
      fill(dc, x + 3, y + 2, x + 12, y + 13, kNavy);
      fill(dc, x + 5, y + 2, x + 10, y + 5, kSilver);
      fill(dc, x + 4, y + 8, x + 11, y + 13, kWhite);
      break;
    case DRIVE_CDROM:  // a disc
      // Rectangles of 8 by 12, 12 by 8 and 10 by 10 pixels overlap to a round shape with stepped
      // corners.
      fill(dc, x + 4, y + 2, x + 11, y + 13, kSilver);
      fill(dc, x + 2, y + 4, x + 13, y + 11, kSilver);
      fill(dc, x + 3, y + 3, x + 12, y + 12, kSilver);
      fill(dc, x + 5, y + 4, x + 7, y + 6, kWhite);
      fill(dc, x + 7, y + 7, x + 8, y + 8, kBlack);
      break;
    case DRIVE_REMOTE:  // a drive on a cable
      fill(dc, x + 1, y + 3, x + 14, y + 9, kGray);
      fill(dc, x + 2, y + 4, x + 13, y + 8, kSilver);
      fill(dc, x + 11, y + 6, x + 12, y + 6, kLime);
      fill(dc, x + 7, y + 10, x + 8, y + 12, kBlack);
      fill(dc, x + 1, y + 13, x + 14, y + 13, kTeal);
      break;
    default:  // a hard disk with its light
      fill(dc, x + 1, y + 5, x + 14, y + 11, kBlack);
      fill(dc, x + 2, y + 6, x + 13, y + 10, kSilver);
      fill(dc, x + 2, y + 6, x + 13, y + 6, kWhite);
      fill(dc, x + 11, y + 8, x + 12, y + 8, kLime);
      break;
  }
}

// Expects the background and the picture to be painted already, since the text is drawn
// transparently over them.
void drawLine(HDC dc, const RECT& r, bool selected, const TFont& font, const std::string& text, int textLeft) {
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, font.handle());
  SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colorToRgb(font.color));
  RECT tr{textLeft, r.top, r.right, r.bottom};
  if (selected) {
    // Only the text is marked, as the ready-made lists do.
    RECT m{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only sets m to the size of the text. A text 40 wide at
    // textLeft 22 is marked from 21 to 64, or to the edge of the item if that comes first.
    DrawTextA(dc, text.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT mark{textLeft - 1, r.top, std::min<LONG>(r.right, textLeft + m.right + 2), r.bottom};
    FillRect(dc, &mark, brushOf(sysColor(COLOR_HIGHLIGHT)));
  }
  DrawTextA(dc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // An owner-draw DC must be handed back with the objects it arrived with.
  SelectObject(dc, old);
}

}  // namespace

// ---- TDriveComboBox -----------------------------------------------------------------

TDriveComboBox::TDriveComboBox(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  color_ = clWindow;
  width_ = 145;
  height_ = 19;
  // Needs no window: the drives are only collected here, and HandleCreated puts them into the box.
  Fill();
}

void TDriveComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "COMBOBOX";
  p.systemClass = true;
  // With CBS_HASSTRINGS the box stores the strings although DrawItem paints them, so it can still
  // find a line by a typed character.
  p.style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL;
  p.style &= ~WS_CLIPCHILDREN;
}

void TDriveComboBox::Fill() {
  items_.clear();
  types_.clear();
  letters_.clear();
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for a:, bit 1 for b:, up to bit 25 for z:.
    if (!(mask & (1u << i))) continue;
    char letter = static_cast<char>('a' + i);
    std::string root = std::string(1, letter) + ":\\";
    std::string text = std::string(1, letter) + ":";
    UINT type = GetDriveTypeA(root.c_str());
    // Only these types are asked for a label, giving a line such as "c: [data]"; diskette and disc
    // drives may have no medium to read it from.
    if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
      char label[MAX_PATH] = {};
      // Keeps Windows from putting up its own error box when the volume cannot be read. The
      // previous mode is restored because the setting holds for the whole process.
      UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
      if (GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
        text += std::string(" [") + label + "]";
      SetErrorMode(oldMode);
    }
    if (type == DRIVE_REMOTE) {
      char share[MAX_PATH] = {};
      DWORD size = sizeof share;
      // WNetGetConnectionA takes the device name without a backslash. If it fails, the line stays
      // the bare letter and colon.
      std::string device = std::string(1, letter) + ":";
      if (networkConnection(device, share, &size)) text += std::string(" ") + share;
    }
    // The three grow together, one entry for each drive found, so one index serves the text, the
    // type and the letter.
    items_.push_back(text);
    types_.push_back(type);
    letters_ += letter;
  }
}

void TDriveComboBox::HandleCreated() {
  // The box's own field keeps the height it was given; the lines of the list are 16.
  SendMessageA(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(height_ - 6, 8));
  // In a CBS_OWNERDRAWFIXED list one height serves all lines and is set through index 0.
  SendMessageA(hwnd_, CB_SETITEMHEIGHT, 0, 16);
  for (const std::string& s : items_) SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  // The drive may have been set before the window existed. A letter that is not listed gives -1,
  // which clears the selection.
  std::size_t at = letters_.find(drive_);
  SendMessageA(hwnd_, CB_SETCURSEL, at == std::string::npos ? -1 : static_cast<WPARAM>(at), 0);
}

void TDriveComboBox::SetDrive(char drive) {
  drive = static_cast<char>(tolower(static_cast<unsigned char>(drive)));
  if (drive == drive_) return;
  drive_ = drive;
  std::size_t at = letters_.find(drive_);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not come back through CommandNotify.
  if (hwnd_) SendMessageA(hwnd_, CB_SETCURSEL, at == std::string::npos ? -1 : static_cast<WPARAM>(at), 0);
  // A list already on this drive is left alone, as when the list itself began the change;
  // otherwise it would jump from the folder just entered to the drive's current one.
  if (DirList && DirList->Drive() != drive_) DirList->SetDrive(drive_);
  fire(OnChange, this);
}

void TDriveComboBox::CommandNotify(WORD code) {
  if (code != CBN_SELCHANGE) return;
  int index = static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
  if (index >= 0 && index < static_cast<int>(letters_.size())) SetDrive(letters_[index]);
}

bool TDriveComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, brushOf(color_));
  // An itemID of -1 means there is no line to draw, so the background is enough.
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= items_.size()) return true;
  bool selected = (item.itemState & ODS_SELECTED) != 0;
  drawDrive(item.hDC, r.left + 2, r.top + (r.bottom - r.top - 16) / 2, types_[item.itemID]);
  drawLine(item.hDC, r, selected, Font(), items_[item.itemID], r.left + 22);
  // ODS_COMBOBOXEDIT marks the field of the closed box, which gets no focus rectangle here.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_COMBOBOXEDIT)) DrawFocusRect(item.hDC, &r);
  return true;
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
  // The Fill in the constructor had no window to write to; this one reads the folder again and
  // adds the lines.
  Fill();
}

char TDirectoryListBox::Drive() const {
  return directory_.empty() ? 0 : static_cast<char>(tolower(static_cast<unsigned char>(directory_[0])));
}

// Checks everything before it changes any member, so when it throws, the old folder is still the
// current one and still listed.
void TDirectoryListBox::SetDirectory(const std::string& path) {
  std::string full(MAX_PATH, '\0');
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, &full[0], nullptr);
  // The call returns 0 on failure and the size it needs when the buffer is too small, so both
  // cases are refused here.
  if (n == 0 || n >= MAX_PATH) throw Exception(formatMessage(kCannotEnter, path));
  full.resize(n);
  // "c:\a\" becomes "c:\a", but a root of three characters keeps its backslash, without which "c:"
  // would mean the drive's current folder.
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
  // A failure or an overlong path leaves the string empty, and the root, such as "d:\", is used
  // instead.
  current.resize(n && n < MAX_PATH ? n : 0);
  if (current.empty()) current = driveOnly + "\\";
  // Throws when the folder cannot be entered, for example on a diskette drive without a diskette.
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
  // The open folders come first: "c:\a\b" gives "c:\", "a" and "b" at levels 0, 1 and 2, so
  // openCount_ is 3 and the subfolders follow at level 3.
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
  // The order in which files are found depends on the file system, so the names are sorted here.
  std::sort(subfolders.begin(), subfolders.end(), listOrderLess);
  for (const std::string& s : subfolders) {
    names_.push_back(s);
    levels_.push_back(openCount_);
  }
  if (!hwnd_) return;
  // Redrawing is off while the lines are replaced, to avoid flicker. Turning it on again does not
  // repaint the list by itself, hence the InvalidateRect at the end.
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
  for (const std::string& s : names_) SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  // Selects the current folder, the last of the open ones.
  SendMessageA(hwnd_, LB_SETCURSEL, openCount_ - 1, 0);
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

std::string TDirectoryListBox::PathOfItem(int index) const {
  if (index < 0 || index >= static_cast<int>(names_.size())) return directory_;
  if (index < openCount_) {
    std::string path = names_[0];
    // The root already ends in a backslash, so the first step adds none: index 2 in "c:\a\b" joins
    // "c:\", "a" and "\b".
    for (int i = 1; i <= index; ++i) path += (i == 1 ? "" : "\\") + names_[i];
    return path;
  }
  return base::endsWithBackslash(directory_) ? directory_ + names_[index] : directory_ + "\\" + names_[index];
}

void TDirectoryListBox::CommandNotify(WORD code) {
  if (code != LBN_DBLCLK) return;
  int index = static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0));
  // PathOfItem returns a string of its own, so the path stays valid while Fill clears names_.
  if (index >= 0) SetDirectory(PathOfItem(index));
}

bool TDirectoryListBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Enter opens the selected folder as a double click does, and the key goes no further.
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    int index = static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0));
    if (index >= 0) SetDirectory(PathOfItem(index));
    result = 0;
    return true;
  }
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

bool TDirectoryListBox::DrawItem(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, brushOf(color_));
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= names_.size()) return true;
  int index = static_cast<int>(item.itemID);
  bool selected = (item.itemState & ODS_SELECTED) != 0;
  // Each level indents by 8 pixels: level 3 puts the picture 26 from the left edge and the text 20
  // beyond that.
  int x = r.left + 2 + levels_[index] * 8;
  drawFolder(item.hDC, x, r.top + (r.bottom - r.top - 16) / 2, index < openCount_);
  drawLine(item.hDC, r, selected, Font(), names_[index], x + 20);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &r);
  return true;
}

}  // namespace ui
