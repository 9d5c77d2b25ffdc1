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
