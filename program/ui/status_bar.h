#pragma once
// The system status bar showing one simple panel: the status line.
#include <string>

#include "ui/control.h"

namespace ui {

class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TComponent* owner);
  const std::string& SimpleText() const { return simpleText_; }
  void SetSimpleText(const std::string& text);
  bool SizeGrip = true;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;

 private:
  std::string simpleText_;
};

}  // namespace ui
