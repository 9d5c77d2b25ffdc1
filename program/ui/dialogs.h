#pragma once
// The save dialog and the program's message boxes.
#include <string>

#include "ui/component.h"

namespace ui {

class TSaveDialog : public TComponent {
 public:
  explicit TSaveDialog(TComponent* owner);
  std::string FileName;
  std::string Title;
  std::string InitialDir;
  std::string Filter;      // "Text|*.txt|All|*.*"; empty shows no file types
  std::string DefaultExt;  // without the dot; empty appends none
  // Shows the dialog; true when the user chose a name (then in FileName).
  bool Execute();
};

// The plain message box: centred on the screen, OK, no icon, the application title.
void ShowMessage(const std::string& text);

}  // namespace ui

namespace ui {

// The message dialog: a kind (its title and icon) and a set of buttons; returns the modal
// result of the button pressed (mrCancel when closed otherwise).
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

// The one-line input dialog: a title, a prompt above an edit field holding `value`, OK and
// Cancel. True when confirmed with OK; `value` then holds the text entered.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace ui
