#pragma once
// A container with raised or lowered bevels.
#include <string>

#include "ui/control.h"

namespace ui {

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  TBevelCut BevelOuter = TBevelCut::bvRaised;
  TBevelCut BevelInner = TBevelCut::bvNone;
  int BevelWidth = 1;
  std::string Caption;
  void Paint(HDC dc) override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

}  // namespace ui
