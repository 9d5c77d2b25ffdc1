#pragma once
// Main and popup menus and their items. An item's shortcut acts only while the item
// (and every menu above it) is enabled.
#include <string>
#include <vector>

#include "ui/component.h"

namespace ui {

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool IsLine() const { return caption_ == "-"; }

  TShortCut ShortCut = 0;

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TNotifyEvent OnClick;
  // Runs OnClick when the item is enabled.
  virtual void Click();

  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(index); }
  TMenuItem* ParentItem() const { return parentItem_; }
  UINT Command() const { return command_; }

  // The enabled item of this tree with the shortcut, if any.
  TMenuItem* FindShortCut(TShortCut shortCut);
  // The menu item a WM_COMMAND from a menu is about; runs it. False when unknown.
  static bool DispatchCommand(UINT command);
  static TMenuItem* FindCommand(UINT command);

  // Appends this item's children to `menu` (built anew each time for popups).
  void BuildInto(HMENU menu);
  void ForgetMenu();

 private:
  void UpdateState();
  std::string MenuText() const;

  std::string caption_;
  bool checked_ = false;
  bool enabled_ = true;
  std::vector<TMenuItem*> items_;
  TMenuItem* parentItem_ = nullptr;
  UINT command_;
  HMENU menu_ = nullptr;     // the menu that shows this item
  HMENU subMenu_ = nullptr;  // the menu of this item's children
  bool inMenuBar_ = false;
};

// A new item with its caption, shortcut and click handler, appended to `parent`.
TMenuItem* NewMenuItem(TComponent* owner, TMenuItem* parent, const std::string& caption, TShortCut shortCut = 0,
                       TNotifyEvent onClick = nullptr);

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  TMenuItem* Items() const { return root_; }
  void Add(TMenuItem* item) { root_->Add(item); }
  TMenuItem* FindShortCut(TShortCut shortCut) { return root_->FindShortCut(shortCut); }

 protected:
  TMenuItem* root_;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
  ~TMainMenu() override;
  HMENU Handle();
  // The window whose menu bar shows this menu, redrawn after changes of top-level items.
  HWND Window = nullptr;

 private:
  HMENU handle_ = nullptr;
};

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  // Shows the menu at the screen point and runs the item chosen, if any.
  void Popup(int x, int y, HWND owner = nullptr);
  TNotifyEvent OnPopup;
};

}  // namespace ui
