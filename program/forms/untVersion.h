#pragma once
// The about dialog.
#include "ui/form.h"

class TfrmVersion : public ui::TForm {
 public:
  explicit TfrmVersion(ui::TComponent* owner);
};

extern TfrmVersion* frmVersion;
