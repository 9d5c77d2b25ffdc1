#include "forms/untVersion.h"

TfrmVersion* frmVersion = nullptr;

TfrmVersion::TfrmVersion(ui::TComponent* owner) : ui::TForm(owner, "TfrmVersion") {
  using namespace ui;
  SetCaption("ﾊﾞｰｼﾞｮﾝ情報");
  BorderStyle = TBorderStyle::bsSingle;
  BorderIcons = TBorderIcons{false, false, false};
  Position = TPosition::poScreenCenter;
  SetColor(clBlack);
  SetFont(TFont{});
  SetClientSize(274, 164);

  // Without a close box, OK (and Enter) is the way out.
  cmdOK = new TBitBtn(this);
  cmdOK->SetBounds(168, 120, 97, 33);
  cmdOK->SetKind(TBitBtnKind::bkOK);
  cmdOK->Margin = 10;
  cmdOK->Spacing = 10;
  TFont bold;
  bold.height = 13;
  bold.bold = true;
  cmdOK->SetFont(bold);
  cmdOK->OnClick = [this](TObject* sender) { cmdOKClick(sender); };
  cmdOK->SetParent(this);
}

void TfrmVersion::cmdOKClick(ui::TObject*) { Close(); }
