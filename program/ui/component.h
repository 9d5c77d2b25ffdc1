#pragma once
// Components: owned, named objects that are freed with their owner.
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }

  // True while the component lives in a form designer; a running program never sets it.
  bool Designing() const { return designing_; }

  // Called by whoever places the component on a form, with that form.
  virtual void SetParentComponent(TComponent* parent);

  std::string Name;
  int Tag = 0;

 protected:
  bool designing_ = false;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

}  // namespace ui
