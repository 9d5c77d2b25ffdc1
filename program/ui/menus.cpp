/*
 * Holds menus as trees of items and turns them into Windows menus on demand. Each item gets a
 * command number at construction and registers in a shared table, through which a chosen command
 * finds its item and fires OnClick. Building a menu stores its handle in the items, so later
 * changes of caption or state reach the native menu; the handles must be forgotten before that
 * menu is destroyed. A main menu is built once and kept, a popup is built for each showing.
 */
#include "ui/menus.h"

#include <map>

#include "ui/application.h"

namespace ui {

namespace {

// A function-local static is constructed on first use, so it is ready even for items created
// during static initialisation.
std::map<UINT, TMenuItem*>& commandTable() {
  static std::map<UINT, TMenuItem*> table;
  return table;
}

UINT nextCommand() {
  static UINT command = 1000;
  // Numbers run from 1001 to 0xEFFF and then start at 1001 again.
  if (++command > 0xEFFF) command = 1001;  // system command ids start at 0xF000
  return command;
}

}  // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(nextCommand()) {
  commandTable()[command_] = this;
}

TMenuItem::~TMenuItem() {
  // Once out of the table, a command that arrives late finds no item instead of a dangling
  // pointer.
  commandTable().erase(command_);
  if (parentItem_) {
    auto& list = parentItem_->items_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == this) {
        list.erase(it);
        break;
      }
    }
  }
  // Children are detached, not deleted; with the pointer cleared, their destructors do not reach
  // into this item's list.
  for (TMenuItem* child : items_) child->parentItem_ = nullptr;
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  // Before the menu is built there is nothing to update; BuildInto picks up the caption then.
  if (menu_) {
    std::string text = MenuText();
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text.c_str());
    SetMenuItemInfoA(menu_, command_, FALSE, &info);
  }
}

void TMenuItem::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  UpdateState();
}

void TMenuItem::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  UpdateState();
}

void TMenuItem::UpdateState() {
  if (!menu_) return;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  // MIIM_STATE replaces the whole state, so the check mark and the enabled flag are written
  // together even if only one changed.
  info.fState = (checked_ ? MFS_CHECKED : MFS_UNCHECKED) | (enabled_ ? MFS_ENABLED : MFS_GRAYED);
  SetMenuItemInfoA(menu_, command_, FALSE, &info);
}

void TMenuItem::Click() {
  if (enabled_) fire(OnClick, this);
}

void TMenuItem::Add(TMenuItem* item) {
  item->parentItem_ = this;
  items_.push_back(item);
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  for (TMenuItem* item : items_) {
    // Skipping a disabled item also skips its submenu, so shortcuts below it do not act.
    if (!item->enabled_) continue;
    if (item->ShortCut == shortCut && !item->IsLine()) return item;
    if (TMenuItem* found = item->FindShortCut(shortCut)) return found;
  }
  return nullptr;
}

TMenuItem* TMenuItem::FindCommand(UINT command) {
  auto it = commandTable().find(command);
  return it == commandTable().end() ? nullptr : it->second;
}

bool TMenuItem::DispatchCommand(UINT command) {
  TMenuItem* item = FindCommand(command);
  if (!item) return false;
  // A disabled item does nothing here, yet the command still counts as handled and the result is
  // true.
  item->Click();
  return true;
}

std::string TMenuItem::MenuText() const {
  if (ShortCut == 0) return caption_;
  // Windows sets the text after a tab in a column of its own, to the right of the captions.
  return caption_ + "\t" + shortCutToText(ShortCut);
}

void TMenuItem::BuildInto(HMENU menu) {
  for (TMenuItem* item : items_) {
    item->menu_ = menu;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    if (item->IsLine()) {
      info.fMask = MIIM_FTYPE | MIIM_ID;
      info.fType = MFT_SEPARATOR;
      info.wID = item->command_;
      InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
      continue;
    }
    std::string text = item->MenuText();
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
    info.dwTypeData = const_cast<char*>(text.c_str());
    info.wID = item->command_;
    info.fState = (item->checked_ ? MFS_CHECKED : MFS_UNCHECKED) | (item->enabled_ ? MFS_ENABLED : MFS_GRAYED);
    if (!item->items_.empty()) {
      // The submenu is filled first and attached through hSubMenu. From then on it belongs to the
      // menu above and is destroyed with it.
      item->subMenu_ = CreatePopupMenu();
      item->BuildInto(item->subMenu_);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = item->subMenu_;
    }
    InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
  }
}

// Clears the stored handles through the whole subtree and destroys nothing; that is left to the
// caller.
void TMenuItem::ForgetMenu() {
  menu_ = nullptr;
  subMenu_ = nullptr;
  for (TMenuItem* item : items_) item->ForgetMenu();
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() {
  if (handle_) {
    root_->ForgetMenu();
    // Windows destroys the menu attached to a window along with that window, so it is destroyed
    // here only when no living window holds it.
    if (!Window || !IsWindow(Window) || GetMenu(Window) != handle_) DestroyMenu(handle_);
  }
}

HMENU TMainMenu::Handle() {
  if (!handle_) {
    // Built at the first call and cached: items added to the tree later are not in it.
    handle_ = CreateMenu();
    root_->BuildInto(handle_);
  }
  return handle_;
}

void TPopupMenu::Popup(int x, int y, HWND owner) {
  // Runs before the menu is built, so the handler can still change captions, states or items for
  // this showing.
  fire(OnPopup, this);
  HMENU menu = CreatePopupMenu();
  root_->BuildInto(menu);
  if (!owner && Application) owner = Application->Handle();
  // TPM_RETURNCMD makes the call return the chosen command number, or 0 when the menu is
  // dismissed, instead of sending WM_COMMAND.
  UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, x, y, 0, owner, nullptr));
  // The menu is forgotten and destroyed before the command runs, so a click handler that changes
  // an item does not touch a dead handle.
  root_->ForgetMenu();
  DestroyMenu(menu);
  if (command) TMenuItem::DispatchCommand(command);
}

TMenuItem* NewMenuItem(TComponent* owner, TMenuItem* parent, const std::string& caption, TShortCut shortCut,
                       TNotifyEvent onClick) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->ShortCut = shortCut;
  item->OnClick = std::move(onClick);
  parent->Add(item);
  return item;
}

}  // namespace ui
