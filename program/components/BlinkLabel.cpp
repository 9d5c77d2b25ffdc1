/*
 * Blinks a caption by flipping one flag on a timer and repainting. Paint uses DrawShadowText
 * twice, first to measure the text for its vertical position and then to draw it, and hands over
 * the device context through the canvas property. A changed shadow setting comes back through
 * OnChange as a repaint.
 */
#include "components/BlinkLabel.h"

#include <cstring>

namespace components {

using namespace ui;

TBlinkLabel::TBlinkLabel(TComponent* owner) : TCustomLabel(owner) {
  blinkTimer_ = new TTimer(this);
  blinkTimer_->SetEnabled(true);
  // Same value as the initial blinkRate_, so the getter and the timer agree from the start.
  blinkTimer_->SetInterval(500);
  blinkTimer_->SetOnTimer([this](TObject* sender) { BlinkTick(sender); });
  shadow_ = new TShadow();
  shadow_->OnChange = [this](TObject* sender) { ShadowChanged(sender); };
}

TBlinkLabel::~TBlinkLabel() {
  // The timer stops before the shadow goes, so no tick finds it gone.
  delete blinkTimer_;
  blinkTimer_ = nullptr;
  delete shadow_;
  shadow_ = nullptr;
}

void TBlinkLabel::SetBlinkRate(std::uint32_t rate) {
  // Rate 0 first brings back a caption caught in its hidden phase, which would otherwise stay
  // invisible. A rate of 40 becomes 100.
  if (rate == 0) {
    if (!blinkShown_) {
      blinkShown_ = true;
      Invalidate();
    }
  } else if (rate < 100) {
    rate = 100;
  }
  blinkRate_ = rate;
  if (blinkTimer_) blinkTimer_->SetInterval(rate);
}

void TBlinkLabel::SetShadow(const TShadow* source) {
  // CopySettings raises no OnChange, hence the explicit repaint below.
  if (source && source != shadow_) shadow_->CopySettings(*source);
  Invalidate();
}

void TBlinkLabel::BlinkTick(TObject*) {
  blinkShown_ = !blinkShown_;
  Invalidate();
}

void TBlinkLabel::ShadowChanged(TObject*) { Invalidate(); }

void TBlinkLabel::Paint(HDC dc) {
  if (!Transparent()) {
    RECT clip;
    GetClipBox(dc, &clip);
    FillRect(dc, &clip, brushOf(Color()));
  }
  // Leaving only after the fill lets the hidden phase of an opaque label erase the caption.
  if (!blinkShown_) return;
  auto flags = static_cast<std::uint16_t>(DT_EXPANDTABS | TextFlags());
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, Font().handle());
  SetCanvas(dc);
  RECT r{0, 0, Width(), Height()};
  if (Layout() != TTextLayout::tlTop) {
    RECT c = r;
    DrawShadowText(c, static_cast<std::uint16_t>(flags | DT_CALCRECT));
    // Measuring changed only the copy. With a height of 40 and text 12 high, d is 28: bottom
    // layout shifts r by 28, centred layout by 14.
    int d = Height() - c.bottom;
    if (Layout() == TTextLayout::tlCenter) d /= 2;  // toward zero, as integer division is
    OffsetRect(&r, 0, d);
  }
  DrawShadowText(r, flags);
  SetCanvas(nullptr);
}

void TBlinkLabel::DrawShadowText(RECT& rect, std::uint16_t flags) {
  HDC dc = Canvas();
  const char* text = Caption().c_str();
  int length = static_cast<int>(std::strlen(text));
  if (flags & DT_CALCRECT) {
    DrawTextA(dc, text, length, &rect, flags);
    return;
  }
  if (shadow_->Visible()) {
    // The copy toward the aligned edge stays where the caption would be; the other moves
    // away from that edge, and centred text splits the distance.
    int left = shadow_->OffsetLeft(), top = shadow_->OffsetTop();
    int sx = 0, sy = 0;
    switch (Alignment()) {
      case TAlignment::taLeftJustify: sx = left >= 0 ? left : 0; break;
      case TAlignment::taRightJustify: sx = left < 0 ? left : 0; break;
      case TAlignment::taCenter: sx = left / 2; break;
    }
    switch (Layout()) {
      case TTextLayout::tlTop: sy = top >= 0 ? top : 0; break;
      case TTextLayout::tlBottom: sy = top < 0 ? top : 0; break;
      case TTextLayout::tlCenter: sy = top / 2; break;
    }
    OffsetRect(&rect, sx, sy);
    SetTextColor(dc, colorToRgb(shadow_->Color()));
    DrawTextA(dc, text, length, &rect, flags);
    // Caption and shadow end up exactly (left, top) apart. Left-aligned with left = 2, the shadow
    // sits at 2 and the caption at 0; with left = -2, the shadow sits at 0 and the caption at 2.
    OffsetRect(&rect, -left, -top);
  }
  if (Enabled()) {
    SetTextColor(dc, colorToRgb(Font().color));
    DrawTextA(dc, text, length, &rect, flags);
  } else {
    // A disabled caption is drawn twice, with the highlight one pixel down and right beneath the
    // darker copy, for an engraved look.
    OffsetRect(&rect, 1, 1);
    SetTextColor(dc, colorToRgb(clBtnHighlight));
    DrawTextA(dc, text, length, &rect, flags);
    OffsetRect(&rect, -1, -1);
    SetTextColor(dc, colorToRgb(clBtnShadow));
    DrawTextA(dc, text, length, &rect, flags);
  }
}

}  // namespace components
