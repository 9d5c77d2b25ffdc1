// The shadowed blinking label: painted into bitmaps through its form, and blinking on the
// real timer and message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "components/BlinkLabel.h"
#include "tests/wine/components/rendering.h"
#include "tests/wine/ui/message_box_watch.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

using components::TBlinkLabel;
using components::TShadow;
using rendering::Rendering;
using rendering::Shifted;
using namespace ui;

// Each copy of the caption goes into a colour channel of its own over black, so that a
// copy shows even where the blended edge of the next one lies over it.
const COLORREF kBackground = RGB(0, 0, 0);
// Blue stands for the caption and red for the shadow. Green stays free for the third copy that the
// disabled look adds.
const COLORREF kInk = RGB(0, 0, 255);
const COLORREF kShade = RGB(255, 0, 0);
// These three accept a channel at any strength, so blended edge pixels count towards a copy's
// bounds. Where only solid pixels are wanted, Bounds is used with the exact colour.
bool Red(COLORREF c) { return GetRValue(c) > 0; }
bool Green(COLORREF c) { return GetGValue(c) > 0; }
bool Blue(COLORREF c) { return GetBValue(c) > 0; }
// A solid square: every copy of it keeps an exposed edge on each side.
const char kSquare[] = "■";

// Comparing rectangles as text covers four edges in one check and prints the coordinates when it
// fails.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Puts one label on a black form, at (40, 30) with a size of 100 by 50, showing a square in blue
// with a red shadow. The application owns the form and the form owns the label, so the raw
// pointers are valid until TearDown resets the application. The helpers answer two questions:
// where a copy of the caption lands, and whether a setter asked for a repaint.
class BlinkLabelTest : public testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>();
    form = new TForm(app.get(), "TLabelHost");
    form->SetColor(static_cast<TColor>(kBackground));
    form->SetClientSize(200, 120);
    label = new TBlinkLabel(form);
    // Must come before the bounds, caption and font: with automatic size on, the label would fit
    // itself to its text and lose the fixed area the tests measure in.
    label->SetAutoSize(false);
    label->SetBounds(40, 30, 100, 50);
    label->SetCaption(kSquare);
    TFont font;
    font.height = 16;
    font.bold = true;
    font.color = static_cast<TColor>(kInk);
    label->SetFont(font);
    label->Shadow()->SetColor(static_cast<TColor>(kShade));
    label->SetParent(form);
    // Only a shown window keeps a region to repaint.
    form->Show();
  }
  void TearDown() override { app.reset(); }

  RECT LabelArea() const { return label->BoundsRect(); }
  // Where the caption lands with no shadow at all, for the label's present settings.
  RECT PlainCaption() {
    // Switching the shadow off removes the shift it can cause in the caption. Afterwards it is on
    // again whatever it was before, and the two changes request repaints, so a test that watches
    // for repaints has to validate the form after this call.
    label->Shadow()->SetVisible(false);
    RECT r = Rendering(form->Handle()).BoundsWhere(Blue, LabelArea());
    label->Shadow()->SetVisible(true);
    return r;
  }
  // The caption's own size in the label's font, as the system measures it.
  RECT MeasuredSquare() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, label->Font().handle());
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only computes the rectangle and draws nothing. The label's font must be selected
    // for that, and the previous one goes back before the DC is released.
    DrawTextA(dc, kSquare, -1, &measured, DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return measured;
  }
  bool RepaintRequested() {
    RECT r;
    // True only if the pending region's bounding box is exactly the label's area; no region, or a
    // larger one, gives false. Callers first validate the whole form, so that earlier invalidation
    // does not mix in.
    return GetUpdateRect(form->Handle(), &r, FALSE) && EqualRect(&r, &LabelAreaRef());
  }
  const RECT& LabelAreaRef() {
    // Keeps the rectangle in a member because EqualRect needs an address and LabelArea returns a
    // temporary.
    area_ = LabelArea();
    return area_;
  }

  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  TBlinkLabel* label = nullptr;
  RECT area_{};
};

TEST_F(BlinkLabelTest, StartsShownWithItsTimerRunningAtHalfASecondAndTheDefaultShadow) {
  EXPECT_TRUE(label->BlinkShown());
  EXPECT_EQ(label->BlinkRate(), 500u);
  EXPECT_TRUE(label->BlinkTimer()->Running());
  EXPECT_EQ(label->BlinkTimer()->Interval(), 500u);
  // A separate object, because the fixture has already changed the colour of the label's own
  // shadow.
  TShadow fresh;
  EXPECT_EQ(fresh.Color(), clGray);
  EXPECT_EQ(fresh.OffsetLeft(), 2);
  EXPECT_EQ(fresh.OffsetTop(), 2);
  EXPECT_TRUE(fresh.Visible());
  EXPECT_TRUE(label->ParentColor());
  EXPECT_EQ(label->Color(), form->Color());
}

TEST_F(BlinkLabelTest, DefaultShadowIsGreyTwoPixelsRightOfAndBelowTheTopLeftCaption) {
  label->Shadow()->SetColor(clGray);
  RECT plain = PlainCaption();
  ASSERT_LT(plain.left, plain.right);
  EXPECT_LT(plain.left - LabelArea().left, 4);  // at the top left
  EXPECT_LT(plain.top - LabelArea().top, 8);
  Rendering shot(form->Handle());
  // Blue over grey still has more blue than red; grey alone has as much.
  EXPECT_EQ(Text(shot.BoundsWhere([](COLORREF c) { return GetBValue(c) > GetRValue(c); }, LabelArea())), Text(plain));
  EXPECT_EQ(Text(shot.BoundsWhere(Red, LabelArea())), Text(Shifted(plain, 2, 2)));
  // A row just below the caption, since a RECT's bottom is exclusive. The shadow reaches two rows
  // further down, so this pixel shows it alone and in its full colour.
  EXPECT_EQ(shot.At((plain.left + plain.right) / 2 + 2, plain.bottom), RGB(128, 128, 128));
}

// In each row the shadow's shift minus the caption's equals the offset; alignment only decides how
// it is split. A right-aligned label with offset 2 leaves the shadow at 0 and moves the caption by
// -2. Centred, the shadow takes half, rounded toward zero, and the caption the rest: 3 gives 1 and
// -2, 1 gives 0 and -1, and -3 gives -1 and 2.
struct ShiftCase {
  TAlignment alignment;
  TTextLayout layout;
  int offsetLeft, offsetTop;
  int shadowDx, shadowDy;    // from where the caption would be without a shadow
  int captionDx, captionDy;
};

class ShadowShiftTest : public BlinkLabelTest, public testing::WithParamInterface<ShiftCase> {};

TEST_P(ShadowShiftTest, CopyTowardTheAlignedEdgeStaysAndTheOtherMovesAway) {
  const ShiftCase& c = GetParam();
  label->SetAlignment(c.alignment);
  label->SetLayout(c.layout);
  label->Shadow()->SetOffsetLeft(c.offsetLeft);
  label->Shadow()->SetOffsetTop(c.offsetTop);
  // Measured after alignment and layout are set, because the expected shifts count from where
  // these settings would put a caption without a shadow.
  RECT plain = PlainCaption();
  ASSERT_LT(plain.left, plain.right);
  Rendering shot(form->Handle());
  EXPECT_EQ(Text(shot.BoundsWhere(Red, LabelArea())), Text(Shifted(plain, c.shadowDx, c.shadowDy)));
  EXPECT_EQ(Text(shot.BoundsWhere(Blue, LabelArea())), Text(Shifted(plain, c.captionDx, c.captionDy)));
}

using A = TAlignment;
using L = TTextLayout;
INSTANTIATE_TEST_SUITE_P(
    Tables, ShadowShiftTest,
    testing::Values(
        // Horizontal rule (with the shadow two pixels down at the top).
        ShiftCase{A::taLeftJustify, L::tlTop, 2, 2, 2, 2, 0, 0}, ShiftCase{A::taLeftJustify, L::tlTop, -2, 2, 0, 2, 2, 0},
        ShiftCase{A::taRightJustify, L::tlTop, 2, 2, 0, 2, -2, 0},
        ShiftCase{A::taRightJustify, L::tlTop, -2, 2, -2, 2, 0, 0},
        ShiftCase{A::taCenter, L::tlTop, 3, 2, 1, 2, -2, 0}, ShiftCase{A::taCenter, L::tlTop, 1, 2, 0, 2, -1, 0},
        ShiftCase{A::taCenter, L::tlTop, -3, 2, -1, 2, 2, 0},
        // Vertical rule (with the shadow two pixels right at the left).
        ShiftCase{A::taLeftJustify, L::tlTop, 2, -2, 2, 0, 0, 2},
        ShiftCase{A::taLeftJustify, L::tlBottom, 2, -2, 2, -2, 0, 0},
        ShiftCase{A::taLeftJustify, L::tlBottom, 2, 2, 2, 0, 0, -2},
        ShiftCase{A::taLeftJustify, L::tlCenter, 2, 3, 2, 1, 0, -2},
        ShiftCase{A::taLeftJustify, L::tlCenter, 2, 1, 2, 0, 0, -1},
        ShiftCase{A::taLeftJustify, L::tlCenter, 2, -3, 2, -1, 0, 2}));

TEST_F(BlinkLabelTest, CentredLayoutOfACaptionTallerThanTheLabelMovesUpByHalfRoundedTowardZero) {
  RECT measured = MeasuredSquare();
  // The reference position, taken with the top layout and the original height. It has to be read
  // before the label is made shorter.
  RECT top = PlainCaption();
  ASSERT_GE(top.top - LabelArea().top, 1);  // room for the move up by one
  // Three pixels short: the move is -3 / 2 = -1, not -2.
  label->SetHeight(measured.bottom - 3);
  label->SetLayout(TTextLayout::tlCenter);
  RECT centred = PlainCaption();
  ASSERT_LT(centred.top, centred.bottom);
  EXPECT_EQ(centred.top - top.top, -1);
}

TEST_F(BlinkLabelTest, DisabledLookDrawsShadowThenHighlightThenButtonShadow) {
  // The two system colours of the disabled look, for this test in channels of their own.
  INT elements[] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
  COLORREF saved[] = {GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)};
  COLORREF channels[] = {RGB(0, 255, 0), RGB(0, 0, 255)};
  // This changes the colours of the whole desktop, not only of this process. They are put back
  // right after the picture is taken, and no ASSERT stands in between that could leave the test
  // early.
  SetSysColors(2, elements, channels);
  RECT plain = PlainCaption();
  // The solid part of the caption without its blended edge, so that the pixels probed at the end
  // have pure colours.
  RECT core = Rendering(form->Handle()).Bounds(kInk, LabelArea());
  label->SetEnabled(false);
  Rendering shot(form->Handle());
  SetSysColors(2, elements, saved);
  EXPECT_EQ(Text(shot.BoundsWhere(Red, LabelArea())), Text(Shifted(plain, 2, 2)));
  EXPECT_EQ(Text(shot.BoundsWhere(Green, LabelArea())), Text(Shifted(plain, 1, 1)));
  EXPECT_EQ(Text(shot.BoundsWhere(Blue, LabelArea())), Text(plain));
  // Each copy lies over the one before it, where all three cover the same pixel and where
  // the last two do.
  int r = core.right - 1, b = core.bottom - 1;
  // The caption lies at shift 0, the highlight at 1 and the shadow at 2. The caption's last solid
  // pixel is covered by the three copies and shows the topmost, blue. One step further along the
  // diagonal the caption has ended and green lies over red; two steps on, only the shadow is left.
  EXPECT_EQ(shot.At(r, b), RGB(0, 0, 255));
  EXPECT_EQ(shot.At(r + 1, b + 1), RGB(0, 255, 0));
  EXPECT_EQ(shot.At(r + 2, b + 2), kShade);
}

TEST_F(BlinkLabelTest, HiddenPhaseShowsOnlyTheBackgroundOrNothing) {
  struct Case {
    bool transparent;
    COLORREF expected;
  } cases[] = {{true, kBackground}, {false, RGB(0, 128, 128)}};
  label->SetColor(static_cast<TColor>(RGB(0, 128, 128)));
  // Calling the tick directly flips the phase at once, so the test does not have to wait for the
  // timer.
  label->BlinkTick(nullptr);
  ASSERT_FALSE(label->BlinkShown());
  for (const Case& c : cases) {
    label->SetTransparent(c.transparent);
    EXPECT_TRUE(Rendering(form->Handle()).All(c.expected, LabelArea())) << c.transparent;
  }
  label->BlinkTick(nullptr);
  Rendering shown(form->Handle());
  EXPECT_GT(shown.BoundsWhere(Blue, LabelArea()).right, 0);
  // The loop ended with the opaque case, so the corner beside the caption shows the label's own
  // colour and not the form's black.
  EXPECT_EQ(shown.At(LabelArea().left, LabelArea().top), RGB(0, 128, 128));
}

TEST_F(BlinkLabelTest, AcceleratorCharacterIsDrawnLiterallyOnlyWithoutShowAccelChar) {
  label->SetCaption("■&■");
  label->Shadow()->SetVisible(false);
  label->SetShowAccelChar(true);
  RECT prefixed = Rendering(form->Handle()).BoundsWhere(Blue, LabelArea());
  label->SetShowAccelChar(false);
  RECT literal = Rendering(form->Handle()).BoundsWhere(Blue, LabelArea());
  label->SetCaption("■■");
  RECT two = Rendering(form->Handle()).BoundsWhere(Blue, LabelArea());
  // With accelerators on, a doubled "&" stands for one literal character, so this must cover the
  // same area as the single "&" drawn with accelerators off.
  label->SetCaption("■&&■");
  label->SetShowAccelChar(true);
  RECT escaped = Rendering(form->Handle()).BoundsWhere(Blue, LabelArea());
  EXPECT_LT(prefixed.right - prefixed.left, literal.right - literal.left);  // the "&" is gone...
  EXPECT_GT(prefixed.bottom, two.bottom);  // ...and underlines the second square
  EXPECT_GT(literal.right - literal.left, two.right - two.left);  // drawn as a character
  EXPECT_EQ(Text(escaped), Text(literal));
}

TEST_F(BlinkLabelTest, ZeroRateInTheHiddenPhaseBringsTheCaptionBackAndStopsTheTicks) {
  form->Show();
  label->SetBlinkRate(100);
  ASSERT_TRUE(PumpUntil([&] { return !label->BlinkShown(); }));
  // Clears what the ticks have invalidated, so that the repaint seen below can only come from
  // setting the rate to 0.
  ValidateRect(form->Handle(), nullptr);
  label->SetBlinkRate(0);
  EXPECT_TRUE(label->BlinkShown());
  EXPECT_TRUE(RepaintRequested());
  EXPECT_FALSE(label->BlinkTimer()->Running());
  EXPECT_EQ(label->BlinkRate(), 0u);
  // Several periods of the old rate go by without a tick.
  DWORD start = GetTickCount();
  // Gives up after 450 ms, more than four periods of the old 100 ms rate, or at once if the
  // caption disappears. The unsigned difference stays right even if the tick count wraps.
  PumpUntil([&] { return !label->BlinkShown() || GetTickCount() - start > 450; });
  EXPECT_TRUE(label->BlinkShown());
  // A rate again resumes blinking from the shown phase.
  label->SetBlinkRate(100);
  EXPECT_TRUE(PumpUntil([&] { return !label->BlinkShown(); }));
}

TEST_F(BlinkLabelTest, RatesBelowAHundredAreRaisedAndTheTimerTicksAtTheStoredRate) {
  // The limit works upwards only: 1, 50 and 99 become 100, while 100, 250 and the largest 32-bit
  // value are kept as they are. The stored rate and the timer's interval must agree in each case.
  const std::uint32_t set[] = {1, 50, 99, 100, 4294967295u, 250};
  const std::uint32_t stored[] = {100, 100, 100, 100, 4294967295u, 250};
  for (int i = 0; i < 6; ++i) {
    label->SetBlinkRate(set[i]);
    EXPECT_EQ(label->BlinkRate(), stored[i]) << set[i];
    EXPECT_EQ(label->BlinkTimer()->Interval(), stored[i]) << set[i];
    EXPECT_TRUE(label->BlinkTimer()->Running()) << set[i];
  }
  label->SetBlinkRate(1);
  int flips = 0;
  bool last = label->BlinkShown();
  EXPECT_TRUE(PumpUntil([&] {
    // The comma makes both updates one statement under the if, so the last phase is renewed only
    // on a change. Two flips are required to show that the timer repeats and does not fire just
    // once.
    if (label->BlinkShown() != last) ++flips, last = label->BlinkShown();
    return flips >= 2;
  }));
}

TEST_F(BlinkLabelTest, ChangedShadowSettingsRepaintTheLabelAndUnchangedOnesDoNot) {
  struct Setting {
    const char* name;
    std::function<void(TShadow&)> same, changed;
  } settings[] = {
      {"Color", [](TShadow& s) { s.SetColor(s.Color()); }, [](TShadow& s) { s.SetColor(clNavy); }},
      {"OffsetLeft", [](TShadow& s) { s.SetOffsetLeft(s.OffsetLeft()); }, [](TShadow& s) { s.SetOffsetLeft(-4); }},
      {"OffsetTop", [](TShadow& s) { s.SetOffsetTop(s.OffsetTop()); }, [](TShadow& s) { s.SetOffsetTop(5); }},
      {"Visible", [](TShadow& s) { s.SetVisible(s.Visible()); }, [](TShadow& s) { s.SetVisible(false); }},
  };
  // The rows share one label, so earlier changes persist; the "same" setters read the current
  // value and still change nothing. One validation per row is enough, because the first check has
  // just shown that no repaint is pending.
  for (const Setting& s : settings) {
    ValidateRect(form->Handle(), nullptr);
    s.same(*label->Shadow());
    EXPECT_FALSE(RepaintRequested()) << s.name;
    s.changed(*label->Shadow());
    EXPECT_TRUE(RepaintRequested()) << s.name;
  }
}

TEST_F(BlinkLabelTest, AnOutsideChangeHandlerReplacesTheLabelsOwnBinding) {
  TObject* sender = nullptr;
  int calls = 0;
  // The label hears of shadow changes through this same handler. Assigning another cuts that link,
  // so the new offset is stored and reported, but the label is not repainted.
  label->Shadow()->OnChange = [&](TObject* s) {
    sender = s;
    ++calls;
  };
  ValidateRect(form->Handle(), nullptr);
  label->Shadow()->SetOffsetLeft(7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, label->Shadow());
  EXPECT_FALSE(RepaintRequested());
}

TEST_F(BlinkLabelTest, AssigningAShadowCopiesItsSettingsAndKeepsTheLabelsOwnObject) {
  TShadow source;
  source.SetColor(clNavy);
  source.SetOffsetLeft(-3);
  source.SetOffsetTop(4);
  source.SetVisible(false);
  TShadow* own = label->Shadow();
  ValidateRect(form->Handle(), nullptr);
  // The settings are copied into the label's own shadow, and the source is not kept. That is why
  // it can be a local object here, and why changing it later leaves the label alone.
  label->SetShadow(&source);
  EXPECT_TRUE(RepaintRequested());
  EXPECT_EQ(label->Shadow(), own);
  EXPECT_EQ(own->Color(), clNavy);
  EXPECT_EQ(own->OffsetLeft(), -3);
  EXPECT_EQ(own->OffsetTop(), 4);
  EXPECT_FALSE(own->Visible());
  source.SetOffsetLeft(9);
  EXPECT_EQ(own->OffsetLeft(), -3);
  // Its own binding is still the label's.
  ValidateRect(form->Handle(), nullptr);
  // The source has no handler of its own. A repaint here shows that the assignment did not
  // overwrite the label's handler with that empty one.
  own->SetVisible(true);
  EXPECT_TRUE(RepaintRequested());
}

TEST_F(BlinkLabelTest, AutomaticSizeMeasuresTheCaptionAlone) {
  // The size must equal the bare text's; the default shadow's offset of 2 pixels adds nothing to
  // it.
  label->SetAutoSize(true);
  RECT measured = MeasuredSquare();
  EXPECT_EQ(label->Width(), measured.right);
  EXPECT_EQ(label->Height(), measured.bottom);
}

TEST_F(BlinkLabelTest, MouseOnTheLabelReachesItsEventsAndAltWithItsAccessKeyFocusesItsControl) {
  form->Show();
  std::vector<std::string> seen;
  label->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState, int x, int y) {
    seen.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y) +
                   (s == label ? "" : " other"));
  };
  label->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  label->OnClick = [&](TObject*) { seen.push_back("click"); };
  label->OnDblClick = [&](TObject*) { seen.push_back("dblclick"); };
  // The messages go to the form's window and carry its coordinates, while the handlers receive
  // positions relative to the label: (5, 6) is sent as (45, 36) and must arrive as 5,6.
  auto at = [&](int x, int y) { return MAKELPARAM(label->Left() + x, label->Top() + y); };
  SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 6));
  SendMessageA(form->Handle(), WM_LBUTTONUP, 0, at(7, 8));
  SendMessageA(form->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at(5, 6));
  SendMessageA(form->Handle(), WM_LBUTTONUP, 0, at(5, 6));
  SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));  // beside the label
  // A double click is a second press, not a second click.
  EXPECT_EQ(seen, (std::vector<std::string>{"down 0 5,6", "up 7,8", "click", "dblclick", "down 0 5,6", "up 5,6"}));
  // Ends the press made beside the label before the keyboard part starts. It comes after the
  // comparison and is not part of it.
  SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));

  TWinControl* edit = new TWinControl(form);
  edit->TabStop = true;
  edit->SetBounds(10, 90, 50, 20);
  edit->SetParent(form);
  label->SetCaption("&Name");
  label->FocusControl = edit;
  // A character that is not the label's access key is refused. The right one is accepted and moves
  // the focus to FocusControl, since the label is only a caption for it.
  EXPECT_FALSE(form->AcceleratorChar('x'));
  EXPECT_TRUE(form->AcceleratorChar('N'));
  EXPECT_TRUE(edit->Focused());
}

TEST_F(BlinkLabelTest, AnAutomaticDragFromOneLabelDropsOnAnotherThatAcceptsIt) {
  form->Show();
  auto* target = new TBlinkLabel(form);
  target->SetAutoSize(false);
  target->SetBounds(150, 30, 40, 40);
  target->SetParent(form);
  std::vector<std::string> seen;
  label->DragMode = TDragMode::dmAutomatic;
  label->OnStartDrag = [&](TObject*) { seen.push_back("start"); };
  label->OnEndDrag = [&](TObject*, TObject* t, int, int) { seen.push_back(t == target ? "end on target" : "end"); };
  target->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
    seen.push_back("over " + std::to_string(int(state)));
    // The target has to accept here, or no drop would follow.
    accept = source == label;
  };
  target->OnDragDrop = [&](TObject*, TObject* source, int x, int y) {
    seen.push_back("drop " + std::to_string(x) + "," + std::to_string(y) + (source == label ? "" : " other"));
  };
  SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
  EXPECT_TRUE(label->Dragging());
  // While dragging, the press keeps the mouse with the label wherever it goes.
  SendMessageA(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 40));
  SendMessageA(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(162, 41));
  SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(162, 41));
  EXPECT_FALSE(label->Dragging());
  // The first call over the target reports state 0 and the following ones 2. The drop comes before
  // the end of the drag, and its position is relative to the target at (150, 30): 162 - 150 = 12
  // and 41 - 30 = 11.
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "over 0", "over 2", "over 2", "drop 12,11", "end on target"}));
}

}  // namespace
