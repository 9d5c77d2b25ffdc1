#pragma once
// The about dialog: title, version, icon, logo and copyright over a painted gradient.
#include "components/BlinkLabel.h"
#include "ui/buttons.h"
#include "ui/form.h"
#include "ui/graphic_controls.h"

class TfrmVersion : public ui::TForm {
 public:
  explicit TfrmVersion(ui::TComponent* owner);

  // Controls, in creation order.
  ui::TImage* Image1;
  components::TBlinkLabel* BlinkLabel1;
  components::TBlinkLabel* BlinkLabel2;
  components::TBlinkLabel* BlinkLabel3;
  ui::TImage* Image2;
  ui::TBitBtn* cmdOK;

  void FormActivate(ui::TObject* Sender);
  void FormPaint(ui::TObject* Sender);
  void cmdOKClick(ui::TObject* Sender);
};

extern TfrmVersion* frmVersion;

// The copyright line of the dialog and of the version resource.
extern const char kCopyrightLine[];
