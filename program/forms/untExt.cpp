#include "forms/untExt.h"

TfrmExt* frmExt = nullptr;

TfrmExt::TfrmExt(ui::TComponent* owner) : ui::TForm(owner, "TfrmExt") {
  SetCaption("解凍先指定");
  BorderStyle = ui::TBorderStyle::bsSingle;
  BorderIcons = ui::TBorderIcons{true, false, false};
  SetColor(ui::clBtnFace);
  SetFont(ui::TFont{});
  SetBounds(396, 112, 284, 200);
}
