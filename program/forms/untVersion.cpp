#include "forms/untVersion.h"

TfrmVersion* frmVersion = nullptr;

TfrmVersion::TfrmVersion(ui::TComponent* owner) : ui::TForm(owner, "TfrmVersion") {
  SetCaption("ﾊﾞｰｼﾞｮﾝ情報");
  BorderStyle = ui::TBorderStyle::bsSingle;
  BorderIcons = ui::TBorderIcons{false, false, false};
  Position = ui::TPosition::poScreenCenter;
  SetColor(ui::clBlack);
  SetFont(ui::TFont{});
  SetBounds(0, 0, 280, 190);
}
