/*
 * Implements two controls that draw their own faces by different routes. TBitBtn wraps the
 * system's BUTTON window, which tracks presses; its parent passes the draw request to DrawItem and
 * the click to CommandNotify. TRadioButton has a window class of its own and handles mouse, keys
 * and painting itself. In both, setters store the new value and invalidate, and the next paint
 * reads the fields.
 */
#include "ui/buttons.h"

#include <vector>

namespace ui {

namespace {

// Draws the glyph with its transparent colour (the bottom-left pixel) showing `face`.
void drawGlyph(HDC dc, HBITMAP glyph, int x, int y, COLORREF face, bool enabled) {
  BITMAP bm{};
  // GetObjectA returns 0 for a handle that is not a bitmap; nothing is drawn then.
  if (!GetObjectA(glyph, sizeof bm, &bm)) return;
  int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> px(static_cast<std::size_t>(w) * h);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, glyph, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Rows run top-down, so the bottom-left pixel is the first of the last row: index 17 * 18 = 306
  // in an 18 x 18 glyph. The mask drops the fourth byte, which is not part of the colour.
  DWORD transparent = px[static_cast<std::size_t>(h - 1) * w] & 0xFFFFFF;
  // A COLORREF holds red in its low byte, a 32-bit DIB pixel holds blue there, so the two are
  // swapped: 0x00C8D0D4 becomes 0x00D4D0C8.
  DWORD faceBgr = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  // The output starts as plain face colour, so transparent pixels need no further work.
  std::vector<DWORD> out(px.size(), faceBgr);
  if (enabled) {
    for (std::size_t i = 0; i < px.size(); ++i) {
      if ((px[i] & 0xFFFFFF) != transparent) out[i] = px[i];
    }
  } else {
    // Disabled: the dark parts embossed, in the system's highlight and shadow colours.
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    DWORD hiBgr = (GetRValue(hi) << 16) | (GetGValue(hi) << 8) | GetBValue(hi);
    DWORD shBgr = (GetRValue(sh) << 16) | (GetGValue(sh) << 8) | GetBValue(sh);
    auto dark = [&](std::size_t i) {
      DWORD p = px[i] & 0xFFFFFF;
      // The weights add up to 100, hence the limit of 160 * 100. Pure red gives 255 * 30 = 7650
      // and counts as dark; white gives 25500 and does not.
      int lum = ((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11;
      return p != transparent && lum < 160 * 100;
    };
    // The highlight goes one pixel right and down of each dark pixel. It must come before the
    // shadow pass, which then overwrites it where the two meet; the other way round the highlight
    // would eat into the shape.
    for (int yy = 0; yy < h; ++yy) {
      for (int xx = 0; xx < w; ++xx) {
        std::size_t i = static_cast<std::size_t>(yy) * w + xx;
        if (dark(i) && xx + 1 < w && yy + 1 < h) out[i + w + 1] = hiBgr;
      }
    }
    for (std::size_t i = 0; i < px.size(); ++i) {
      if (dark(i)) out[i] = shBgr;
    }
  }
  SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, out.data(), &bi, DIB_RGB_COLORS);
}

// The glyphs of the ready-made kinds, 18 x 18 on a transparent olive background: a green
// check mark (OK) and a red cross (Cancel).
HBITMAP kindGlyph(TBitBtnKind kind) {
  // Each bitmap is made once, on first use, and shared by the buttons of that kind from then on,
  // so no button may delete it.
  static HBITMAP ok = nullptr, cancel = nullptr;
  HBITMAP& slot = kind == TBitBtnKind::bkOK ? ok : cancel;
  if (slot) return slot;
  const int n = 18;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = n;
  bi.bmiHeader.biHeight = -n;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  slot = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The slot stays null after a failure, so the next call tries again.
  if (!slot) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  const DWORD clear = 0x808000, green = 0x008000, red = 0xFF0000, dark = 0x000000;
  // Both drawings start at column 3, which leaves the bottom-left pixel in this colour; drawGlyph
  // takes the transparent colour from there.
  for (int i = 0; i < n * n; ++i) px[i] = clear;
  auto put = [&](int x, int y, DWORD c) {
    if (x >= 0 && x < n && y >= 0 && y < n) px[y * n + x] = c;
  };
  if (kind == TBitBtnKind::bkOK) {
    // The short stroke falls from (3, 8) to (7, 12) and the long one rises from (8, 12) to (16,
    // 4), each three pixels thick downwards.
    for (int i = 0; i < 5; ++i)
      for (int w = 0; w < 3; ++w) put(3 + i, 8 + i + w, green);
    for (int i = 0; i < 9; ++i)
      for (int w = 0; w < 3; ++w) put(8 + i, 12 - i + w, green);
    put(3, 8, dark);
    put(16, 4, dark);
  } else {
    // Two diagonals, two pixels wide, over rows 3 to 14: one from x = 3 rightwards, one from x =
    // 14 leftwards, crossing in the middle.
    for (int i = 0; i < 12; ++i)
      for (int w = 0; w < 2; ++w) {
        put(3 + i + w, 3 + i, red);
        put(14 - i + w, 3 + i, red);
      }
  }
  return slot;
}

}  // namespace

// ---- TBitBtn ------------------------------------------------------------------------

TBitBtn::TBitBtn(TComponent* owner) : TButtonControl(owner) {
  TabStop = true;
  width_ = 75;
  height_ = 25;
}

void TBitBtn::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "BUTTON";
  p.systemClass = true;
  p.caption = caption_;
  // With BS_OWNERDRAW the button asks its parent to draw it through WM_DRAWITEM, which comes back
  // to DrawItem; the system still tracks the press and reports the click.
  p.style |= BS_OWNERDRAW;
  p.style &= ~WS_CLIPCHILDREN;
}

void TBitBtn::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (hwnd_) SetWindowTextA(hwnd_, caption_.c_str());
  Invalidate();
}

// bkCustom just records the kind: a caption, glyph or role set earlier stays.
void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  if (kind == TBitBtnKind::bkOK) {
    SetCaption("OK");
    Default = true;
    ModalResult = mrOk;
  } else if (kind == TBitBtnKind::bkCancel) {
    SetCaption("キャンセル");
    Cancel = true;
    ModalResult = mrCancel;
  }
  if (kind != TBitBtnKind::bkCustom) SetGlyph(kindGlyph(kind));
}

void TBitBtn::SetGlyph(HBITMAP glyph) {
  // The handle is kept but never deleted here, which is what allows the shared bitmaps of
  // kindGlyph. Whoever made the bitmap must keep it alive while the button shows it.
  glyph_ = glyph;
  Invalidate();
}

void TBitBtn::CommandNotify(WORD code) {
  if (code == BN_CLICKED) Click();
}

bool TBitBtn::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_GETDLGCODE) {
    // Enter on a focused button presses it through the form.
    result = DLGC_BUTTON | (Default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    return true;
  }
  // The frame and the focus rectangle depend on the focus, so a change needs a repaint; the
  // message itself still goes on to the base class.
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) Invalidate();
  return TButtonControl::HandleMessage(msg, wParam, lParam, result);
}

void TBitBtn::PaintFace(HDC dc, bool pushed) {
  RECT r{0, 0, width_, height_};
  bool focused = Focused();
  bool active = focused;
  if (Default && !focused) {
    TWinControl* other = FromHandle(GetFocus());
    // The default button keeps its black frame while the focus is on something that is not a
    // button, such as an edit field, and gives it up when another button has the focus.
    active = !other || !other->AsButton();
  }
  if (active) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    FrameRect(dc, &r, brushOf(clBtnShadow));
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, brushOf(clBtnFace));
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  int shift = pushed ? 1 : 0;
  HGDIOBJ oldFont = SelectObject(dc, Font().handle());
  SetBkMode(dc, TRANSPARENT);
  SIZE text{0, 0};
  if (!caption_.empty()) {
    // DT_CALCRECT only measures: it fills the rectangle and draws nothing.
    RECT m{0, 0, 0, 0};
    DrawTextA(dc, caption_.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
    text = SIZE{m.right, m.bottom};
  }
  int gw = 0, gh = 0;
  if (glyph_) {
    BITMAP bm{};
    GetObjectA(glyph_, sizeof bm, &bm);
    gw = bm.bmWidth;
    gh = bm.bmHeight;
  }
  int spacing = (gw && text.cx) ? Spacing : 0;
  // Glyph, gap and caption are centred as one block. With a width of 75, an 18-pixel glyph, a gap
  // of 4 and a 20-pixel caption, x is (75 - 18 - 4 - 20) / 2 = 16 and the caption starts at 38.
  // The gap counts only when both parts are there.
  int x = Margin >= 0 ? Margin : (width_ - gw - spacing - text.cx) / 2;
  if (glyph_) {
    drawGlyph(dc, glyph_, x + shift, (height_ - gh) / 2 + shift, GetSysColor(COLOR_BTNFACE), enabled_);
  }
  if (text.cx) {
    RECT tr{x + gw + spacing + shift, (height_ - text.cy) / 2 + shift, 0, 0};
    tr.right = tr.left + text.cx;
    tr.bottom = tr.top + text.cy;
    if (enabled_) {
      SetTextColor(dc, colorToRgb(Font().color));
      DrawTextA(dc, caption_.c_str(), -1, &tr, DT_SINGLELINE);
    } else {
      // A disabled caption is embossed like the glyph: the highlight one pixel right and down,
      // then the shadow over it at the true position.
      OffsetRect(&tr, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextA(dc, caption_.c_str(), -1, &tr, DT_SINGLELINE);
      OffsetRect(&tr, -1, -1);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
      DrawTextA(dc, caption_.c_str(), -1, &tr, DT_SINGLELINE);
    }
  }
  SelectObject(dc, oldFont);
  if (focused) {
    RECT fr{4, 4, width_ - 4, height_ - 4};
    DrawFocusRect(dc, &fr);
  }
}

bool TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  PaintFace(item.hDC, (item.itemState & ODS_SELECTED) != 0);
  return true;
}

// ---- TRadioButton -------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  width_ = 113;
  height_ = 17;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.className = "TRadioButton";
  p.caption = caption_;
}

void TRadioButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (hwnd_) SetWindowTextA(hwnd_, caption_.c_str());
  Invalidate();
}

void TRadioButton::SetChecked(bool checked) {
  // Besides saving a repaint, this ends the recursion below: the others are called with false,
  // which skips the loop, so it goes one level deep. OnClick is not fired here; the input handlers
  // do that.
  if (checked_ == checked) return;
  checked_ = checked;
  if (checked_ && parent_) {
    for (TControl* c : parent_->Controls()) {
      if (auto* other = dynamic_cast<TRadioButton*>(c); other && other != this) other->SetChecked(false);
    }
  }
  Invalidate();
}

void TRadioButton::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  FillRect(dc, &r, brushOf(color_));
  const int box = 13;
  // The circle is centred vertically: at a height of 17 it spans 2 to 15. The caption starts 4
  // pixels to its right, at x = 17.
  RECT circle{0, (r.bottom - box) / 2, box, (r.bottom - box) / 2 + box};
  UINT state = DFCS_BUTTONRADIO | (checked_ ? DFCS_CHECKED : 0) | (enabled_ ? 0 : DFCS_INACTIVE);
  DrawFrameControl(dc, &circle, DFC_BUTTON, state);
  HGDIOBJ oldFont = SelectObject(dc, Font().handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? colorToRgb(Font().color) : GetSysColor(COLOR_GRAYTEXT));
  RECT m{0, 0, 0, 0};
  DrawTextA(dc, caption_.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
  RECT tr{box + 4, (r.bottom - m.bottom) / 2, box + 4 + m.right, (r.bottom - m.bottom) / 2 + m.bottom};
  DrawTextA(dc, caption_.c_str(), -1, &tr, DT_SINGLELINE);
  SelectObject(dc, oldFont);
  if (Focused()) {
    InflateRect(&tr, 1, 1);
    DrawFocusRect(dc, &tr);
  }
}

bool TRadioButton::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_GETDLGCODE:
      result = DLGC_BUTTON | DLGC_RADIOBUTTON;
      return true;
    case WM_LBUTTONDOWN:
      SetFocus();
      result = 0;
      return true;
    case WM_LBUTTONUP:
      // The press only takes the focus; the release selects. The state changes before Click, so an
      // OnClick handler already sees the new choice, and it runs even if the button was checked
      // before.
      SetChecked(true);
      Click();
      result = 0;
      return true;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        SetChecked(true);
        Click();
        result = 0;
        return true;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    default:
      break;
  }
  return TWinControl::HandleMessage(msg, wParam, lParam, result);
}

}  // namespace ui
