#pragma once
// The extraction destination dialog.
#include "ui/form.h"

class TfrmExt : public ui::TForm {
 public:
  explicit TfrmExt(ui::TComponent* owner);
};

extern TfrmExt* frmExt;
