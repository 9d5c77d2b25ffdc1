#include "ui/graphic_controls.h"

namespace ui {

// ---- TShape -------------------------------------------------------------------------

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 65;
}

void TShape::Paint(HDC dc) {
  RECT r{0, 0, width_, height_};
  FillRect(dc, &r, brushOf(BrushColor));
  for (int i = 0; i < PenWidth && r.right > r.left && r.bottom > r.top; ++i) {
    FrameRect(dc, &r, brushOf(PenColor));
    InflateRect(&r, -1, -1);
  }
}

// ---- TImage -------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  width_ = 105;
  height_ = 105;
}

void TImage::SetIcon(HICON icon) {
  icon_ = icon;
  bitmap_ = nullptr;
  metafile_ = nullptr;
  Invalidate();
}

void TImage::SetBitmap(HBITMAP bitmap) {
  bitmap_ = bitmap;
  icon_ = nullptr;
  metafile_ = nullptr;
  Invalidate();
}

void TImage::SetMetafile(HENHMETAFILE metafile, SIZE size) {
  metafile_ = metafile;
  metafileSize_ = size;
  icon_ = nullptr;
  bitmap_ = nullptr;
  Invalidate();
}

void TImage::Paint(HDC dc) {
  if (icon_) {
    DrawIconEx(dc, 0, 0, icon_, 0, 0, 0, nullptr, DI_NORMAL);
  } else if (bitmap_) {
    BITMAP bm{};
    GetObjectA(bitmap_, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap_);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (metafile_) {
    RECT r{0, 0, metafileSize_.cx, metafileSize_.cy};
    PlayEnhMetaFile(dc, metafile_, &r);
  }
}

// ---- TCustomLabel -------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 17;
}

void TCustomLabel::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool wordWrap) {
  if (wordWrap_ == wordWrap) return;
  wordWrap_ = wordWrap;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool show) {
  if (showAccelChar_ == show) return;
  showAccelChar_ = show;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool autoSize) {
  if (autoSize_ == autoSize) return;
  autoSize_ = autoSize;
  AdjustBounds();
}

void TCustomLabel::FontChanged() {
  AdjustBounds();
  Invalidate();
}

UINT TCustomLabel::TextFlags() const {
  UINT flags = 0;
  if (alignment_ == TAlignment::taRightJustify) flags |= DT_RIGHT;
  if (alignment_ == TAlignment::taCenter) flags |= DT_CENTER;
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  if (wordWrap_) flags |= DT_WORDBREAK;
  return flags;
}

void TCustomLabel::DrawCaption(HDC dc, RECT& rect, UINT flags) {
  std::string text = caption_;
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text.size() == 1 && text[0] == '&'))) {
    text += ' ';  // an empty caption still has a line's height
  }
  if (!(flags & DT_CALCRECT)) SetTextColor(dc, enabled_ ? colorToRgb(Font().color) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

void TCustomLabel::DoDrawText(RECT& rect, UINT flags) { DrawCaption(canvas_, rect, flags); }

void TCustomLabel::Paint(HDC dc) {
  canvas_ = dc;
  RECT r{0, 0, width_, height_};
  if (!transparent_) FillRect(dc, &r, brushOf(color_));
  SetBkMode(dc, TRANSPARENT);
  UINT flags = TextFlags() | DT_EXPANDTABS;
  if (layout_ != TTextLayout::tlTop) {
    RECT c = r;
    DoDrawText(c, flags | DT_CALCRECT);
    int d = height_ - c.bottom;
    if (layout_ == TTextLayout::tlCenter) d /= 2;
    OffsetRect(&r, 0, d);
  }
  DoDrawText(r, flags);
  canvas_ = nullptr;
}

void TCustomLabel::AdjustBounds() {
  if (!autoSize_) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font().handle());
  RECT r{0, 0, width_, 0};
  DrawCaption(dc, r, (TextFlags() & ~(DT_RIGHT | DT_CENTER)) | DT_EXPANDTABS | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int x = left_;
  if (alignment_ == TAlignment::taRightJustify) x = left_ + width_ - r.right;
  SetBounds(x, top_, r.right, r.bottom);
}

}  // namespace ui
