// The about dialog as it is built, painted into bitmaps, and shown modally.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "forms/untVersion.h"
#include "tests/wine/components/rendering.h"
#include "tests/wine/ui/message_box_watch.h"
#include "ui/application.h"
#include "ui/timer.h"

namespace {

using components::TBlinkLabel;
using rendering::Rendering;
using namespace ui;

// Checks the about dialog on three levels: the properties it is built with, the pixels it paints
// and how it behaves in a modal loop. The fixture creates a fresh application for each test, shows
// an owner form and has the dialog put into the global frmVersion. Property tests read that object
// directly, and pixel tests paint it into a Rendering and search the result by colour. ShowAnd
// serves the tests that need the dialog up, because ShowModal blocks and the checks have to run
// from a timer inside its loop.
class AboutDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>();
    app->CreateForm(owner);
    app->CreateForm(frmVersion);
    owner->Show();
  }
  // The forms go with the application, so the global pointer is cleared only afterwards; otherwise
  // it would carry a stale address into the next test.
  void TearDown() override {
    app.reset();
    frmVersion = nullptr;
  }
  // Shows the dialog modally, runs `inside` once it is up, then presses Enter in it.
  TModalResult ShowAnd(const std::function<void()>& inside) {
    TTimer timer(nullptr);
    timer.SetInterval(50);
    timer.SetOnTimer([&](TObject*) {
      // Switching the timer off before the callback makes it run once. A callback that pumps
      // messages, as the Escape test does, would otherwise be entered again after 50 ms.
      timer.SetEnabled(false);
      inside();
      // Enter is posted, not sent, so it is handled by the modal loop after this handler has
      // returned. It goes to the focused window, and it is what ends ShowModal below.
      PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
    });
    return frmVersion->ShowModal();
  }

  struct Owner : TForm {
    explicit Owner(TComponent* o) : TForm(o, "TAboutOwner") {}
  };
  // Leaves only what the form paints itself, and the logo if asked.
  void HideControls(bool keepLogo) {
    // The OK button is not in this list. The gradient test samples (200, 150), which lies inside
    // the button's area of 168 to 264 by 120 to 152, so it depends on a Rendering that leaves the
    // button out.
    for (TControl* c : std::vector<TControl*>{frmVersion->Image1, frmVersion->BlinkLabel1, frmVersion->BlinkLabel2,
                                              frmVersion->BlinkLabel3, frmVersion->Image2})
      if (!(keepLogo && c == frmVersion->Image2)) c->SetVisible(false);
  }

  std::unique_ptr<TApplication> app;
  Owner* owner = nullptr;
};

TEST_F(AboutDialogTest, FormIsAFixedCaptionedBoxWithoutBorderIconsAndTheProgramIcon) {
  HWND hwnd = frmVersion->Handle();
  char caption[64] = {};
  GetWindowTextA(hwnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "ﾊﾞｰｼﾞｮﾝ情報");
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 274);
  EXPECT_EQ(client.bottom, 164);
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_NE(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(frmVersion->Color(), clBlack);
  EXPECT_EQ(frmVersion->Font().height, 12);
  EXPECT_FALSE(frmVersion->Font().bold);
  EXPECT_EQ(frmVersion->Font().charset, SHIFTJIS_CHARSET);
  EXPECT_EQ(frmVersion->Font().name, "ＭＳ Ｐゴシック");
}

TEST_F(AboutDialogTest, ControlsStandInCreationOrderWhereTheyBelong) {
  struct Place {
    TControl* control;
    int left, top, width, height;
  } places[] = {
      {frmVersion->Image1, 16, 56, 41, 41},      {frmVersion->BlinkLabel1, 48, 56, 217, 25},
      {frmVersion->BlinkLabel2, 8, 16, 265, 25}, {frmVersion->BlinkLabel3, 9, 96, 256, 25},
      {frmVersion->Image2, 22, 125, 129, 25},    {frmVersion->cmdOK, 168, 120, 97, 33},
  };
  const auto& created = frmVersion->Components();
  // The size is asserted first because the loop indexes the list with 0 to 5.
  ASSERT_EQ(created.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const Place& p = places[i];
    EXPECT_EQ(created[i], p.control) << i;
    EXPECT_EQ(p.control->Left(), p.left) << i;
    EXPECT_EQ(p.control->Top(), p.top) << i;
    EXPECT_EQ(p.control->Width(), p.width) << i;
    EXPECT_EQ(p.control->Height(), p.height) << i;
  }
  EXPECT_EQ(frmVersion->Image1->PictureIcon(), frmVersion->Icon());
  EXPECT_TRUE(frmVersion->cmdOK->Default);
  EXPECT_FALSE(frmVersion->cmdOK->Cancel);
  EXPECT_EQ(frmVersion->cmdOK->ModalResult, mrOk);
  EXPECT_EQ(frmVersion->cmdOK->Caption(), "OK");
  EXPECT_NE(frmVersion->cmdOK->Glyph(), nullptr);
  EXPECT_EQ(frmVersion->cmdOK->Margin, 10);
  EXPECT_EQ(frmVersion->cmdOK->Spacing, 10);
  EXPECT_TRUE(frmVersion->cmdOK->Font().bold);
  EXPECT_EQ(frmVersion->cmdOK->Font().height, 13);
}

// The dialog is not shown here, so the first label still has its design caption; the version text
// replaces it on activation. A blink rate of 0 goes with a stopped timer, which keeps the labels
// still.
TEST_F(AboutDialogTest, LabelsAreCentredTransparentStillAndShadowed) {
  struct Look {
    TBlinkLabel* label;
    const char* caption;
    int fontHeight;
    TColor fontColor, color;
    bool parentColor;
    TColor shadowColor;
    int shadowOffset;
  } looks[] = {
      {frmVersion->BlinkLabel1, "BlinkLabel1", 16, clYellow, clMaroon, false, clMaroon, 1},
      {frmVersion->BlinkLabel2, "Brennix File Packer", 24, clRed, clBlack, true, clSilver, 2},
      {frmVersion->BlinkLabel3, kCopyrightLine, 13, clYellow, clMaroon, false, clMaroon, 1},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.caption);
    EXPECT_EQ(l.label->Caption(), l.caption);
    EXPECT_EQ(l.label->Font().height, l.fontHeight);
    EXPECT_TRUE(l.label->Font().bold);
    EXPECT_EQ(l.label->Font().color, l.fontColor);
    EXPECT_EQ(l.label->Font().charset, SHIFTJIS_CHARSET);
    EXPECT_EQ(l.label->Color(), l.color);
    EXPECT_EQ(l.label->ParentColor(), l.parentColor);
    EXPECT_EQ(l.label->Shadow()->Color(), l.shadowColor);
    EXPECT_EQ(l.label->Shadow()->OffsetLeft(), l.shadowOffset);
    EXPECT_EQ(l.label->Shadow()->OffsetTop(), l.shadowOffset);
    EXPECT_TRUE(l.label->Shadow()->Visible());
    EXPECT_EQ(l.label->Alignment(), TAlignment::taCenter);
    EXPECT_FALSE(l.label->AutoSize());
    EXPECT_TRUE(l.label->Transparent());
    EXPECT_EQ(l.label->BlinkRate(), 0u);
    EXPECT_FALSE(l.label->BlinkTimer()->Running());
  }
  EXPECT_NE(std::string(kCopyrightLine).find("Keldora"), std::string::npos);
}

TEST_F(AboutDialogTest, TitleIsRedWithItsSilverShadowTwoPixelsOff) {
  Rendering shot(frmVersion->Handle());
  RECT area = frmVersion->BlinkLabel2->BoundsRect();
  RECT red = shot.Bounds(RGB(255, 0, 0), area);
  RECT silver = shot.Bounds(RGB(192, 192, 192), area);
  ASSERT_LT(red.left, red.right);
  ASSERT_LT(silver.left, silver.right);
  // The shadow is compared at its right and bottom edges, where it sticks out from under the red
  // text. The centring check allows 3 pixels because an offset of 2 is split, moving the caption
  // one pixel left: that alone makes the two margins differ by 2, and an odd remainder adds 1.
  EXPECT_EQ(silver.right, red.right + 2);
  EXPECT_EQ(silver.bottom, red.bottom + 2);
  // Centred in the label.
  EXPECT_LE(std::abs((red.left - area.left) - (area.right - red.right)), 3);
}

TEST_F(AboutDialogTest, LogoIsAPlaceableMetafileDrawnAtItsNaturalSize) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // The picture's size is given in thousandths of an inch and MulDiv rounds to the nearest pixel.
  // At 96 dpi this is 118 by 22, so with the image at (22, 125) the red must end between 137 and
  // 140 across and between 145 and 147 down.
  int width = MulDiv(1224, dpi, 1000), height = MulDiv(229, dpi, 1000);
  HideControls(true);
  Rendering shot(frmVersion->Handle());
  RECT area = frmVersion->Image2->BoundsRect();
  RECT yellow = shot.Bounds(RGB(255, 255, 0), area);
  RECT red = shot.Bounds(RGB(255, 0, 0), area);
  ASSERT_LT(yellow.left, yellow.right);
  ASSERT_LT(red.left, red.right);
  // Letters and underline fill the picture's own size from its top-left corner, and no more.
  EXPECT_LE(red.right, area.left + width);
  EXPECT_GE(red.right, area.left + width - 3);
  EXPECT_LE(red.bottom, area.top + height);
  EXPECT_GE(red.bottom, area.top + height - 2);
  EXPECT_LE(yellow.left, area.left + 4);
  EXPECT_LE(yellow.top, area.top + 4);
}

// The blue of the k-th line of a pass, as the running single-precision sum gives it.
int BlueOfLine(int k) {
  const float step = 255.0f / 274.0f;
  float blue = 0.0f;
  // The sum is built step by step because rounding errors add up and truncation can turn a tiny
  // one into a whole colour level; k * step might differ. The cast drops extra precision after
  // each addition. Three steps give about 2.79, so blue is 2.
  for (int i = 0; i < k; ++i) blue = static_cast<float>(blue + step);
  return static_cast<int>(std::trunc(blue));
}

TEST_F(AboutDialogTest, BackgroundIsTheTwoPassGradientToTheExactColour) {
  HideControls(false);
  Rendering shot(frmVersion->Handle());
  ASSERT_EQ(shot.Width(), 274);
  struct Point {
    int x, y;
    int line;  // index of the last line over the point in its pass; -1: no line (the form's black)
  } points[] = {
      // Corners: lines never paint their end points, so the left column keeps the form's black.
      {0, 0, -1}, {0, 163, -1}, {0, 80, -1}, {273, 0, 273}, {273, 163, 3},
      // The diagonal, last drawn by the second pass, and just above it by the first.
      {137, 82, 274}, {138, 81, 274}, {136, 82, 273},
      // In between: upper-left triangle (first pass), lower-right one (second pass).
      {20, 0, 20}, {137, 0, 137}, {200, 0, 200}, {50, 30, 101}, {150, 20, 184}, {30, 120, 232}, {10, 150, 262},
      {100, 100, 268}, {200, 150, 98}, {260, 10, 270}, {273, 80, 142}, {137, 163, 139}, {250, 163, 26},
  };
  for (const Point& p : points) {
    COLORREF expected = p.line < 0 ? RGB(0, 0, 0) : RGB(0, 127, BlueOfLine(p.line));
    EXPECT_EQ(shot.At(p.x, p.y), expected) << p.x << "," << p.y;
  }
  EXPECT_EQ(BlueOfLine(274), 255);
  EXPECT_EQ(BlueOfLine(273), 254);
  EXPECT_EQ(BlueOfLine(3), 2);
}

TEST_F(AboutDialogTest, EveryActivationReadsTheVersionAgain) {
  std::string first, second;
  ShowAnd([&] { first = frmVersion->BlinkLabel1->Caption(); });
  // The planted text shows that the second activation writes the caption anew; without it, a
  // leftover from the first would pass.
  frmVersion->BlinkLabel1->SetCaption("stale");
  ShowAnd([&] { second = frmVersion->BlinkLabel1->Caption(); });
  EXPECT_EQ(first, "ProductVersion : 1.06");
  EXPECT_EQ(second, "ProductVersion : 1.06");
}

TEST_F(AboutDialogTest, EscapeDoesNothingAndEnterPressesOk) {
  bool stillOpen = false;
  TModalResult result = ShowAnd([&] {
    HWND focus = GetFocus();
    // Escape takes both routes: sent straight to the window procedure, and posted so that it
    // passes through the message loop. ProcessMessages handles the posted one before the state is
    // read, since ShowAnd presses Enter right afterwards.
    SendMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    app->ProcessMessages();
    stillOpen = IsWindowVisible(frmVersion->Handle()) && frmVersion->ModalResult == mrNone;
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_NE(result, mrNone);
  EXPECT_FALSE(IsWindowVisible(frmVersion->Handle()));
}

}  // namespace
