#pragma once
// The drop-shadow settings of a label: colour, distance from the text, and whether it is drawn.
#include "ui/types.h"

namespace components {

class TShadow : public ui::TPersistent {
 public:
  TShadow() = default;

  ui::TColor Color() const { return color_; }
  void SetColor(ui::TColor color);
  // Positive puts the shadow to the right of the caption.
  int OffsetLeft() const { return offsetLeft_; }
  void SetOffsetLeft(int offset);
  // Positive puts the shadow below the caption.
  int OffsetTop() const { return offsetTop_; }
  void SetOffsetTop(int offset);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Raised after a setting took a new value; the sender is the shadow.
  ui::TNotifyEvent OnChange;
  void Changed();

  // Takes the four settings of `source` without notifying anyone.
  void CopySettings(const TShadow& source);

 private:
  ui::TColor color_ = ui::clGray;
  int offsetLeft_ = 2;
  int offsetTop_ = 2;
  bool visible_ = true;
};

}  // namespace components
