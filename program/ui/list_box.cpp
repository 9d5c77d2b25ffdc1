/*
 * Keeps the entries of a system list box in a string vector and mirrors each change into the
 * window when there is one. Entries may be added before the window exists; they are loaded in one
 * go once it is created. Sorting is done on the vector, so an index means the same entry in both
 * places. The selection, by contrast, lives in the window alone. Messages pass through a small
 * drag state machine before the normal handling sees them.
 */
#include "ui/list_box.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

// A strict "less": strings differing only in case compare as 0 and neither precedes the other,
// which std::lower_bound relies on.
bool listOrderLess(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; }

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  color_ = clWindow;
  TabStop = true;
  width_ = 121;
  height_ = 97;
}

void TListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "LISTBOX";
  p.systemClass = true;
  // LBS_SORT is left out on purpose of matching indexes: with it the control could order entries
  // differently from items_. LBS_NOINTEGRALHEIGHT keeps the height as set instead of rounding it
  // to whole rows.
  p.style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
  p.style &= ~WS_CLIPCHILDREN;
  // Read only while the window is being created; changing either flag later does not alter an
  // existing window.
  if (MultiSelect) p.style |= ExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  p.exStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::HandleCreated() {
  SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, itemHeight_);
  Refill();
}

void TListBox::FontChanged() {
  TWinControl::FontChanged();
  // A new font resets the item height of the system control.
  if (hwnd_) SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, itemHeight_);
}

void TListBox::Refill() {
  // Without a window the entries just stay in items_; HandleCreated calls this again.
  if (!hwnd_) return;
  // Drawing is off during the reload to avoid flicker. Switching it on again does not repaint,
  // hence the InvalidateRect at the end.
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
  for (const std::string& s : items_) SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

int TListBox::Add(const std::string& text) {
  std::size_t pos = items_.size();
  // Like the system's sorted list: before the entries that compare equal.
  if (sorted_) pos = std::lower_bound(items_.begin(), items_.end(), text, listOrderLess) - items_.begin();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), text);
  // LB_INSERTSTRING takes the position found above. With "alpha" and "Beta" sorted, adding "beta"
  // gives 1 in the vector and in the control alike.
  if (hwnd_) SendMessageA(hwnd_, LB_INSERTSTRING, pos, reinterpret_cast<LPARAM>(text.c_str()));
  return static_cast<int>(pos);
}

void TListBox::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (hwnd_) SendMessageA(hwnd_, LB_DELETESTRING, index, 0);
}

void TListBox::Clear() {
  items_.clear();
  if (hwnd_) SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
}

bool TListBox::Selected(int index) {
  if (!hwnd_ || index < 0 || index >= Count()) return false;
  // LB_GETSEL answers LB_ERR, which is negative, on failure; the comparison counts that as not
  // selected.
  return SendMessageA(hwnd_, LB_GETSEL, index, 0) > 0;
}

void TListBox::SetSelected(int index, bool selected) {
  if (!hwnd_ || index < 0 || index >= Count()) return;
  // LB_SETSEL works only on multiple-selection lists and LB_SETCURSEL only on single-selection
  // ones, so this choice has to agree with the style set in CreateParams.
  if (MultiSelect) SendMessageA(hwnd_, LB_SETSEL, selected ? TRUE : FALSE, index);
  else SendMessageA(hwnd_, LB_SETCURSEL, selected ? index : -1, 0);
}

int TListBox::SelCount() {
  if (!hwnd_) return 0;
  int n = 0;
  for (int i = 0; i < Count(); ++i) n += Selected(i) ? 1 : 0;
  return n;
}

void TListBox::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  sorted_ = sorted;
  if (sorted_) {
    // Each entry goes in again at its sorted place, as the system list would place it.
    std::vector<std::string> present;
    present.swap(items_);
    // Equal entries end up in reverse order, since each goes in before its equals: "a", "A"
    // becomes "A", "a".
    for (const std::string& s : present) {
      items_.insert(std::lower_bound(items_.begin(), items_.end(), s, listOrderLess), s);
    }
    Refill();
  }
}

void TListBox::SetItemHeight(int height) {
  itemHeight_ = height;
  if (hwnd_) {
    SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, height);
    Invalidate();
  }
}

void TListBox::EndDrag() {
  // The flags go first because ReleaseCapture sends WM_CAPTURECHANGED at once, and that handler
  // must find no drag in progress.
  dragging_ = false;
  pressed_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
}

bool TListBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (DragAutomatic) {
    switch (msg) {
      case WM_LBUTTONDOWN:
        pressed_ = true;
        pressPoint_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        break;  // the list selects as usual
      case WM_MOUSEMOVE:
        if (pressed_ && !dragging_ && (wParam & MK_LBUTTON)) {
          int dx = abs(GET_X_LPARAM(lParam) - pressPoint_.x), dy = abs(GET_Y_LPARAM(lParam) - pressPoint_.y);
          // The press becomes a drag only beyond the system's threshold: where it is 4, moving 4
          // pixels is still a click and 5 starts the drag.
          if (dx > GetSystemMetrics(SM_CXDRAG) || dy > GetSystemMetrics(SM_CYDRAG)) {
            dragging_ = true;
            if (GetCapture() != hwnd_) SetCapture(hwnd_);
          }
        }
        if (dragging_) {
          SetCursor(DragCursor ? DragCursor : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
          result = 0;
          return true;  // the list must not extend its selection while dragging
        }
        break;
      case WM_SETCURSOR:
        if (dragging_) {
          // TRUE stops further cursor processing, which would put the normal cursor back over the
          // drag cursor.
          result = TRUE;
          return true;
        }
        break;
      case WM_LBUTTONUP:
        if (dragging_) {
          // Nothing accepts the items: the drag ends without effect.
          EndDrag();
          // The list was given the press, so it is handed the release as well.
          DefaultHandler(msg, wParam, lParam);
          result = 0;
          return true;
        }
        pressed_ = false;
        break;
      case WM_KEYDOWN:
        if (dragging_ && wParam == VK_ESCAPE) {
          EndDrag();
          result = 0;
          return true;
        }
        break;
      case WM_CAPTURECHANGED:
      case WM_CANCELMODE:
        // For WM_CAPTURECHANGED lParam is the window gaining the capture, and the list regaining
        // it does not end the drag. WM_CANCELMODE carries 0 there, so it does.
        if (dragging_ && reinterpret_cast<HWND>(lParam) != hwnd_) {
          dragging_ = false;
          pressed_ = false;
        }
        break;
      default:
        break;
    }
  }
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

}  // namespace ui
