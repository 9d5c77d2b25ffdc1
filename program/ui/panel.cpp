/*
 * Draws a container panel from the outside in: background, outer bevel, inner bevel, caption, and
 * last PaintControls on top. One rectangle is passed along and shrinks with each bevel, so the
 * caption is centred in what the bevels leave.
 */
#include "ui/panel.h"

namespace ui {

namespace {

// Draws `width` nested one-pixel rings and leaves `r` as the area inside: 185 by 41 with width 1
// becomes 183 by 39. Bottom and right are filled last and so take the shared corners.
void frame3d(HDC dc, RECT& r, TColor topLeft, TColor bottomRight, int width) {
  for (int i = 0; i < width; ++i) {
    RECT top{r.left, r.top, r.right, r.top + 1};
    RECT left{r.left, r.top, r.left + 1, r.bottom};
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    RECT right{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &top, brushOf(topLeft));
    FillRect(dc, &left, brushOf(topLeft));
    FillRect(dc, &bottom, brushOf(bottomRight));
    FillRect(dc, &right, brushOf(bottomRight));
    InflateRect(&r, -1, -1);
  }
}

void bevel(HDC dc, RECT& r, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone) return;
  if (cut == TBevelCut::bvRaised) frame3d(dc, r, clBtnHighlight, clBtnShadow, width);
  else frame3d(dc, r, clBtnShadow, clBtnHighlight, width);
}

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  width_ = 185;
  height_ = 41;
}

void TPanel::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "TPanel";
  // Lets the dialog manager's Tab navigation step into the panel's children.
  p.exStyle |= WS_EX_CONTROLPARENT;
  // The redraw styles repaint the whole panel on resizing, since the bevels and the centred
  // caption move.
  p.classStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
}

void TPanel::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, brushOf(color_));
  bevel(dc, r, BevelOuter, BevelWidth);
  bevel(dc, r, BevelInner, BevelWidth);
  if (!Caption.empty()) {
    HGDIOBJ old = SelectObject(dc, Font().handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colorToRgb(Font().color));
    DrawTextA(dc, Caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
  PaintControls(dc);
}

}  // namespace ui
