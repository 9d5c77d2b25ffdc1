#pragma once
// A label that draws its caption with a drop shadow and can blink: a timer switches the
// caption between drawn and left out, one period each.
#include <cstdint>

#include "components/Shadow.h"
#include "ui/graphic_controls.h"
#include "ui/timer.h"

namespace components {

class TBlinkLabel : public ui::TCustomLabel {
 public:
  explicit TBlinkLabel(ui::TComponent* owner);
  ~TBlinkLabel() override;

  // Milliseconds per phase; 0 stops blinking with the caption shown, 1 to 99 become 100.
  std::uint32_t BlinkRate() const { return blinkRate_; }
  void SetBlinkRate(std::uint32_t rate);

  // The owned shadow; assigning another copies its settings into this one.
  TShadow* Shadow() const { return shadow_; }
  void SetShadow(const TShadow* source);

  // True while the caption is drawn.
  bool BlinkShown() const { return blinkShown_; }
  ui::TTimer* BlinkTimer() const { return blinkTimer_; }

  void Paint(HDC dc) override;
  // Draws the caption with its shadow into `rect`, or measures it when `flags` hold DT_CALCRECT.
  void DrawShadowText(RECT& rect, std::uint16_t flags);
  void BlinkTick(ui::TObject* sender);
  void ShadowChanged(ui::TObject* sender);

 private:
  std::uint32_t blinkRate_ = 500;
  TShadow* shadow_ = nullptr;
  ui::TTimer* blinkTimer_ = nullptr;
  bool blinkShown_ = true;
};

}  // namespace components
