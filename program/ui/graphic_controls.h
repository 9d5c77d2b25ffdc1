#pragma once
// Controls without a window of their own: shapes, images and the label base.
#include <string>

#include "ui/control.h"

namespace ui {

class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* owner);
  TColor PenColor = clBlack;
  int PenWidth = 1;
  TColor BrushColor = clWhite;
  void Paint(HDC dc) override;
};

// Draws its picture unscaled at its top-left corner.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  void SetIcon(HICON icon);
  void SetBitmap(HBITMAP bitmap);
  void SetMetafile(HENHMETAFILE metafile, SIZE size);
  HICON PictureIcon() const { return icon_; }
  void Paint(HDC dc) override;

 private:
  HICON icon_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HENHMETAFILE metafile_ = nullptr;
  SIZE metafileSize_{0, 0};
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wordWrap);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool show);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  TWinControl* FocusControl = nullptr;

  void Paint(HDC dc) override;

 protected:
  // The drawing surface while Paint runs (font selected, origin at the label).
  HDC Canvas() const { return canvas_; }
  // Draws, or measures with DT_CALCRECT, the caption into `rect`.
  virtual void DoDrawText(RECT& rect, UINT flags);
  // DT_ flags of the alignment, accelerator and word-wrap settings.
  UINT TextFlags() const;
  void AdjustBounds();
  void FontChanged() override;

 private:
  void DrawCaption(HDC dc, RECT& rect, UINT flags);

  std::string caption_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TTextLayout layout_ = TTextLayout::tlTop;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  bool autoSize_ = true;
  HDC canvas_ = nullptr;
};

}  // namespace ui
