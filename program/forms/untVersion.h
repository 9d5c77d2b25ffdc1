#pragma once
// The about dialog.
#include "ui/buttons.h"
#include "ui/form.h"

class TfrmVersion : public ui::TForm {
 public:
  explicit TfrmVersion(ui::TComponent* owner);
  ui::TBitBtn* cmdOK;
  void cmdOKClick(ui::TObject* Sender);
};

extern TfrmVersion* frmVersion;
