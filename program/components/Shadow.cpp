/*
 * Keeps a label's shadow settings and raises OnChange from the setters when a value really
 * changes, but not when all settings are copied at once.
 */
#include "components/Shadow.h"

namespace components {

namespace {

template <class T>
void assign(TShadow& shadow, T& field, T value) {
  if (field == value) return;
  field = value;
  shadow.Changed();
}

}  // namespace

void TShadow::SetColor(ui::TColor color) { assign(*this, color_, color); }
void TShadow::SetOffsetLeft(int offset) { assign(*this, offsetLeft_, offset); }
void TShadow::SetOffsetTop(int offset) { assign(*this, offsetTop_, offset); }
void TShadow::SetVisible(bool visible) { assign(*this, visible_, visible); }

void TShadow::Changed() { ui::fire(OnChange, this); }

// OnChange is not copied, so the target keeps its own handler.
void TShadow::CopySettings(const TShadow& source) {
  color_ = source.color_;
  offsetLeft_ = source.offsetLeft_;
  offsetTop_ = source.offsetTop_;
  visible_ = source.visible_;
}

}  // namespace components
