/*
 * Wraps the system EDIT class. Text set before the window exists waits in text_ and becomes the
 * caption at creation; from then on Text reads the window, which also holds what the user typed.
 */
#include "ui/edit.h"

#include <vector>

namespace ui {

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  color_ = clWindow;
  width_ = 121;
  height_ = 21;
}

void TEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "EDIT";
  p.systemClass = true;
  p.caption = text_;
  p.style |= ES_AUTOHSCROLL;
  p.style &= ~WS_CLIPCHILDREN;
  p.exStyle |= WS_EX_CLIENTEDGE;
}

std::string TEdit::Text() const {
  if (!hwnd_) return text_;
  int n = GetWindowTextLengthA(hwnd_);
  // One more char than the length, for the terminating null.
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(hwnd_, buffer.data(), n + 1);
  return std::string(buffer.data());
}

void TEdit::SetText(const std::string& text) {
  text_ = text;
  if (hwnd_) SetWindowTextA(hwnd_, text_.c_str());
}

void TEdit::SelectAll() {
  if (hwnd_) SendMessageA(hwnd_, EM_SETSEL, 0, -1);
}

}  // namespace ui
