/*
 * Builds a fixed-size dialog in its constructor, then fills and paints it through form events. The
 * constructor creates the controls and hooks up the handlers; activation replaces the placeholder
 * caption with the version text of the running program. Painting covers the client area with two
 * sets of slanted lines, whose blue value grows with each line. The OK button closes the form.
 */
#include "forms/untVersion.h"

#include <cmath>

#include "support/VersionInfo.h"
#include "ui/metafile.h"

TfrmVersion* frmVersion = nullptr;

namespace {

const char kCaption[] = "ﾊﾞｰｼﾞｮﾝ情報";
const char kTitle[] = "Brennix File Packer";
const char kVersionPlaceholder[] = "BlinkLabel1";

ui::TFont boldFont(int height, ui::TColor color) {
  ui::TFont font;
  font.height = height;
  font.bold = true;
  font.color = color;
  return font;
}

// The shadow is moved right and down by the same amount, 2 for the title and 1 for the other two
// labels. The form is passed as both owner and parent.
components::TBlinkLabel* label(TfrmVersion* form, int left, int top, int width, int height, const char* caption,
                               const ui::TFont& font, ui::TColor shadowColor, int shadowOffset) {
  using namespace ui;
  auto* l = new components::TBlinkLabel(form);
  l->SetAutoSize(false);
  l->SetBounds(left, top, width, height);
  l->SetAlignment(TAlignment::taCenter);
  l->SetTransparent(true);
  l->SetBlinkRate(0);
  l->SetCaption(caption);
  l->SetFont(font);
  l->Shadow()->SetColor(shadowColor);
  l->Shadow()->SetOffsetLeft(shadowOffset);
  l->Shadow()->SetOffsetTop(shadowOffset);
  l->SetParent(form);
  return l;
}

}  // namespace

const char kCopyrightLine[] = "Copyright (C) 2026 Keldora Project";

TfrmVersion::TfrmVersion(ui::TComponent* owner) : ui::TForm(owner, "TfrmVersion") {
  using namespace ui;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  SetCaption(kCaption);
  BorderStyle = TBorderStyle::bsSingle;
  BorderIcons = TBorderIcons{false, false, false};
  Position = TPosition::poScreenCenter;
  SetColor(clBlack);
  SetFont(TFont{});
  HICON icon = LoadIconA(instance, "MAINICON");
  SetIcon(icon);
  SetClientSize(274, 164);

  Image1 = new TImage(this);
  Image1->SetBounds(16, 56, 41, 41);
  Image1->SetIcon(icon);
  Image1->SetParent(this);

  BlinkLabel1 = label(this, 48, 56, 217, 25, kVersionPlaceholder, boldFont(16, clYellow), clMaroon, 1);
  BlinkLabel1->SetColor(clMaroon);
  BlinkLabel2 = label(this, 8, 16, 265, 25, kTitle, boldFont(24, clRed), clSilver, 2);
  BlinkLabel3 = label(this, 9, 96, 256, 25, kCopyrightLine, boldFont(13, clYellow), clMaroon, 1);
  BlinkLabel3->SetColor(clMaroon);

  Image2 = new TImage(this);
  Image2->SetBounds(22, 125, 129, 25);
  SIZE logoSize{0, 0};
  // A null handle leaves Image2 without a picture, and the dialog still opens.
  if (HENHMETAFILE logo = placeableMetafileResource(instance, "LOGO", logoSize)) Image2->SetMetafile(logo, logoSize);
  Image2->SetParent(this);

  // Without a close box or a cancel button, OK (and Enter) is the only way out.
  cmdOK = new TBitBtn(this);
  cmdOK->SetBounds(168, 120, 97, 33);
  cmdOK->SetKind(TBitBtnKind::bkOK);
  cmdOK->Margin = 10;
  cmdOK->Spacing = 10;
  cmdOK->SetFont(boldFont(13, clWindowText));
  cmdOK->TabStop = true;
  cmdOK->OnClick = [this](TObject* sender) { cmdOKClick(sender); };
  cmdOK->SetParent(this);

  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnPaint = [this](TObject* sender) { FormPaint(sender); };
}

// The text starts empty and stays so when the version resource has no translation table; the label
// is then blank rather than showing the placeholder.
void TfrmVersion::FormActivate(ui::TObject*) {
  std::string text;
  GetVersionInfoText(text);
  BlinkLabel1->SetCaption(text);
}

void TfrmVersion::FormPaint(ui::TObject*) {
  HDC dc = Canvas();
  RECT client;
  GetClientRect(Handle(), &client);
  const int w = client.right, h = client.bottom;
  // Both step and slope divide by the width, so a client area without width must leave here.
  if (w <= 0) return;
  // The colour step is a single-precision float and the blue value adds up in single
  // precision; the end points come from the slope in extended precision.
  const float step = 255.0f / static_cast<float>(w);
  const long double slope = static_cast<long double>(h) / static_cast<long double>(w);
  auto line = [dc](float blue, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 127, static_cast<int>(std::trunc(blue))));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The pen has to be out of the device context before it can be deleted; otherwise one pen per
    // line would leak.
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  // The upper-left triangle, then the lower-right one; both turn from dark green at the
  // corner to azure at the diagonal from bottom left to top right.
  float blue = 0.0f;
  // The ends move right along the top and down the left edge. With a 274 by 164 client area, c =
  // 100 draws from (100, 0) to (0, 59) with blue 93.
  for (int c = 0; c <= w; ++c) {
    line(blue, c, 0, 0, static_cast<int>(std::trunc(slope * c)));
    blue = static_cast<float>(blue + step);
  }
  blue = 0.0f;
  // Counting down moves the ends left along the bottom and up the right edge. In the same area, n
  // = 100 comes after 174 steps and draws from (100, 164) to (274, 59) with blue 161.
  for (int n = w; n >= 0; --n) {
    line(blue, n, h, w, static_cast<int>(std::trunc(slope * n)));
    blue = static_cast<float>(blue + step);
  }
}

void TfrmVersion::cmdOKClick(ui::TObject*) { Close(); }
