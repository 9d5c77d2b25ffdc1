/*
 * A text field that answers from its stored string until it has a window, then from the window.
 */
#pragma once
// The system's one-line edit field.
#include <string>

#include "ui/control.h"

namespace ui {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  std::string Text() const;
  void SetText(const std::string& text);
  void SelectAll();

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  std::string text_;
};

}  // namespace ui
