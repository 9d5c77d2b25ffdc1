#pragma once
// The save dialog, the program's message boxes and the folder creation of its dialogs.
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
// Closed, it gives the activation back to the window that was active before it.
void ShowMessage(const std::string& text);
void ShowMessage(const std::string& text, const std::string& title);

// Creates the folder and every missing folder above it; true when it is there afterwards.
// Paths are split the code page 932 way.
bool ForceDirectories(const std::string& path);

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
