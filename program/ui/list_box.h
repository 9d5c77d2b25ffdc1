#pragma once
// The system list box with extended selection, a fixed item height, sorting that can be
// switched at run time and items that can be picked up and dragged.
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const { return items_.at(index); }
  const std::vector<std::string>& Items() const { return items_; }
  // Appends the text, or puts it at its sorted place while sorting is on; returns its index.
  int Add(const std::string& text);
  void Delete(int index);
  void Clear();

  bool Selected(int index);
  void SetSelected(int index, bool selected);
  int SelCount();

  // Turning sorting on orders the present entries at once, ignoring letter case as the
  // system list control does; turning it off keeps their order.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  bool MultiSelect = true;
  bool ExtendedSelect = true;
  // Items can be dragged (with DragCursor); no control of ours accepts such a drop.
  bool DragAutomatic = false;
  HCURSOR DragCursor = nullptr;
  bool Dragging() const { return dragging_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void FontChanged() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void Refill();
  void EndDrag();

  std::vector<std::string> items_;
  bool sorted_ = false;
  int itemHeight_ = 13;
  bool dragging_ = false;
  bool pressed_ = false;
  POINT pressPoint_{};
};

// The system's order of list entries: ascending, ignoring letter case.
bool listOrderLess(const std::string& a, const std::string& b);

}  // namespace ui
