/*
 * Shows one line of text in the system status bar control. The text is kept in a member, so it can
 * be set before the window exists; creating the handle sends it.
 */
#include "ui/status_bar.h"

namespace ui {

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  align_ = TAlign::alBottom;
  height_ = 19;
}

void TStatusBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = STATUSCLASSNAMEA;
  p.systemClass = true;
  // We place it ourselves (aligned to the bottom at our height).
  p.style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
  // Read only here, so a change matters when the window is next created.
  if (SizeGrip) p.style |= SBARS_SIZEGRIP;
}

void TStatusBar::HandleCreated() {
  SendMessageA(hwnd_, SB_SIMPLE, TRUE, 0);
  SendMessageA(hwnd_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  if (hwnd_) SendMessageA(hwnd_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

}  // namespace ui
