#pragma once
// Bitmap buttons (a glyph and a caption in the button's own font) and radio buttons that
// draw their caption in colour on their parent's colour.
#include <string>

#include "ui/control.h"

namespace ui {

// Ready-made buttons: caption, glyph, modal result and Enter/Esc role in one.
enum class TBitBtnKind { bkCustom, bkOK, bkCancel };

class TBitBtn : public TButtonControl {
 public:
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  explicit TBitBtn(TComponent* owner);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // A bitmap whose bottom-left pixel colour is transparent.
  HBITMAP Glyph() const { return glyph_; }
  void SetGlyph(HBITMAP glyph);
  int Margin = -1;  // glyph distance from the left edge; -1 centres glyph and caption
  int Spacing = 4;  // between glyph and caption
  // Renders the button face as it is now into `dc` (what the owner-drawn button shows).
  void PaintFace(HDC dc, bool pushed);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CommandNotify(WORD code) override;
  bool DrawItem(const DRAWITEMSTRUCT& item) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  std::string caption_;
  HBITMAP glyph_ = nullptr;
  TBitBtnKind kind_ = TBitBtnKind::bkCustom;
};

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* owner);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // Checking one clears the other radio buttons on the same parent.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  void Paint(HDC dc) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  std::string caption_;
  bool checked_ = false;
};

}  // namespace ui
