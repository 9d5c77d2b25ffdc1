/*
 * Paints controls that draw on their parent's surface, with 0,0 as their own corner, and lets
 * labels measure themselves, react to the mouse and be dragged onto each other. Label setters that
 * affect the text's extent go through AdjustBounds before repainting. In a drag, MouseMessage
 * turns positions into screen coordinates, and DragTo finds the label below and raises the enter,
 * move, leave and drop events. A registry of existing labels lets DragTo notice that a remembered
 * target has been destroyed.
 */
#include "ui/graphic_controls.h"

#include <set>

namespace ui {

// ---- TShape -------------------------------------------------------------------------

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 65;
}

void TShape::Paint(HDC dc) {
  RECT r{0, 0, width_, height_};
  FillRect(dc, &r, brushOf(BrushColor));
  // Draws the pen as nested one-pixel frames: a 65 by 65 shape with PenWidth 3 gets frames of 65,
  // 63 and 61, leaving 59 inside. The loop stops when nothing is left, so an oversized pen simply
  // fills the shape.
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

// An image shows one kind of picture at a time, so each setter clears the other two handles. The
// replaced handles are dropped here, not deleted.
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
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(dc, 0, 0, icon_, 0, 0, 0, nullptr, DI_NORMAL);
  } else if (bitmap_) {
    BITMAP bm{};
    GetObjectA(bitmap_, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap_);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory DC before that is deleted, and it can be selected into
    // only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (metafile_) {
    // The metafile is scaled to the size given to SetMetafile, not to the control.
    RECT r{0, 0, metafileSize_.cx, metafileSize_.cy};
    PlayEnhMetaFile(dc, metafile_, &r);
  }
}

// ---- TCustomLabel -------------------------------------------------------------------

namespace {

// The constructor adds each label and the destructor removes it. Being a local static, the set
// exists before the first label needs it.
std::set<TCustomLabel*>& liveLabels() {
  static std::set<TCustomLabel*> labels;
  return labels;
}

TShiftState shiftOf(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  // Mouse messages carry no flag for Alt, so it is read from the keyboard state.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

// The character after the caption's single "&", lower-cased; 0 when there is none.
char accelCharOf(const std::string& caption) {
  // Stops one short of the end, as a trailing "&" has no character to mark. "A && &Bold" skips the
  // doubled sign and gives 'b'.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(caption[i]);
    if (IsDBCSLeadByte(c)) {
      // The second byte belongs to the same character and must not be examined on its own.
      ++i;
      continue;
    }
    if (c != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    char next = caption[i + 1];
    return (next >= 'A' && next <= 'Z') ? static_cast<char>(next - 'A' + 'a') : next;
  }
  return 0;
}

}  // namespace

HCURSOR cursorOf(TCursor cursor) {
  // Every cursor other than crNoDrop comes out as the arrow. These are shared system cursors,
  // which need no destroying.
  LPCSTR id = reinterpret_cast<LPCSTR>(IDC_ARROW);
  if (cursor == crNoDrop) id = reinterpret_cast<LPCSTR>(IDC_NO);
  return LoadCursorA(nullptr, id);
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 17;
  color_ = clWindow;
  parentColor_ = true;
  liveLabels().insert(this);
}

TCustomLabel::~TCustomLabel() { liveLabels().erase(this); }

void TCustomLabel::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  AdjustBounds();
  Invalidate();
}

// Alignment moves the text only within the present bounds, so a repaint is enough.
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
  // Has an effect only when switching on; switching off keeps the current size.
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

// Serves for both measuring and drawing: with DT_CALCRECT, DrawTextA only adjusts the rectangle. A
// lone "&" counts as empty while accelerators are shown, because it would be swallowed as a
// prefix.
void TCustomLabel::DrawCaption(HDC dc, RECT& rect, UINT flags) {
  std::string text = caption_;
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text.size() == 1 && text[0] == '&'))) {
    text += ' ';  // an empty caption still has a line's height
  }
  if (!(flags & DT_CALCRECT)) SetTextColor(dc, enabled_ ? colorToRgb(Font().color) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

// Depends on canvas_, which is set only during Paint; AdjustBounds therefore calls DrawCaption
// with its own DC.
void TCustomLabel::DoDrawText(RECT& rect, UINT flags) { DrawCaption(canvas_, rect, flags); }

void TCustomLabel::Paint(HDC dc) {
  canvas_ = dc;
  RECT r{0, 0, width_, height_};
  if (!transparent_) FillRect(dc, &r, brushOf(Color()));
  SetBkMode(dc, TRANSPARENT);
  UINT flags = TextFlags() | DT_EXPANDTABS;
  if (layout_ != TTextLayout::tlTop) {
    // Measures on a copy, whose bottom becomes the text height since its top is 0. In a label 40
    // high, text of 16 leaves 24, so it moves down 24 for bottom layout or 12 for centre.
    RECT c = r;
    DoDrawText(c, flags | DT_CALCRECT);
    int d = height_ - c.bottom;
    if (layout_ == TTextLayout::tlCenter) d /= 2;
    OffsetRect(&r, 0, d);
  }
  DoDrawText(r, flags);
  canvas_ = nullptr;
}

// Fits the label to its text using the screen's DC, so no window is needed. The rectangle starts
// at the current width, which is where wrapped text breaks; without wrapping, its right side
// becomes the text's width. Right and centre flags are removed so that the measured text starts at
// 0.
void TCustomLabel::AdjustBounds() {
  if (!autoSize_) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font().handle());
  RECT r{0, 0, width_, 0};
  DrawCaption(dc, r, (TextFlags() & ~(DT_RIGHT | DT_CENTER)) | DT_EXPANDTABS | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int x = left_;
  // Keeps the right edge in place: a label at 100 with width 65 and new text of 40 moves to 125,
  // still ending at 165.
  if (alignment_ == TAlignment::taRightJustify) x = left_ + width_ - r.right;
  SetBounds(x, top_, r.right, r.bottom);
}

// A label passes its accelerator on by focusing FocusControl. Returning false lets the form's
// search continue with the next control.
bool TCustomLabel::DialogChar(char c) {
  if (!showAccelChar_ || !FocusControl || !Visible() || !Enabled()) return false;
  char accel = accelCharOf(caption_);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!accel || accel != c || !FocusControl->Enabled() || !FocusControl->Visible()) return false;
  FocusControl->SetFocus();
  return true;
}

bool TCustomLabel::MouseMessage(UINT msg, WPARAM keys, POINT at) {
  TShiftState shift = shiftOf(keys);
  auto button = [&](UINT down) {
    if (down == WM_RBUTTONDOWN || down == WM_RBUTTONUP || down == WM_RBUTTONDBLCLK) return TMouseButton::mbRight;
    if (down == WM_MBUTTONDOWN || down == WM_MBUTTONUP || down == WM_MBUTTONDBLCLK) return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
  };
  // A drag can cross into other windows, so it is followed in screen coordinates, while the mouse
  // events report positions relative to the label.
  POINT screen = at;
  if (parent_ && parent_->HandleAllocated()) {
    screen.x += left_;
    screen.y += top_;
    ClientToScreen(parent_->Handle(), &screen);
  }
  switch (msg) {
    case WM_LBUTTONDBLCLK:
      fire(OnDblClick, this);
      shift |= ssDouble;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // A double click does not set this, so its second release raises no further Click after
      // OnDblClick.
      if (msg == WM_LBUTTONDOWN) pressed_ = true;
      if (msg == WM_LBUTTONDOWN && DragMode == TDragMode::dmAutomatic) {
        // An automatic drag takes over the press, and OnMouseDown is not raised.
        BeginDrag();
        return true;
      }
      if (OnMouseDown) OnMouseDown(this, button(msg), shift, at.x, at.y);
      return true;
    case WM_MOUSEMOVE:
      if (dragging_) {
        DragTo(screen, false);
        return true;
      }
      if (OnMouseMove) OnMouseMove(this, shift, at.x, at.y);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (dragging_ && msg == WM_LBUTTONUP) {
        pressed_ = false;
        DragTo(screen, true);
        return true;
      }
      if (OnMouseUp) OnMouseUp(this, button(msg), shift, at.x, at.y);
      bool wasPressed = pressed_ && msg == WM_LBUTTONUP;
      if (msg == WM_LBUTTONUP) pressed_ = false;
      RECT r{0, 0, width_, height_};
      // A click needs both press and release on the label; PtInRect leaves out the right and
      // bottom edges.
      if (wasPressed && PtInRect(&r, at)) Click();
      return true;
    }
    default:
      return false;
  }
}

void TCustomLabel::BeginDrag() {
  // A drag already under way keeps its target and is not restarted.
  if (dragging_) return;
  dragging_ = true;
  dragTarget_ = nullptr;
  dragAccepted_ = false;
  fire(OnStartDrag, this);
  SetCursor(cursorOf(DragCursor));
}

TCustomLabel* TCustomLabel::DropTargetAt(POINT screen, POINT& at) const {
  HWND hwnd = WindowFromPoint(screen);
  TWinControl* win = TWinControl::FromHandle(hwnd);
  if (!win) return nullptr;
  POINT client = screen;
  ScreenToClient(hwnd, &client);
  auto* label = dynamic_cast<TCustomLabel*>(win->ControlAtPos(client));
  // DragTo calls OnDragOver without testing it, relying on this check. The out position is written
  // only when a label is returned.
  if (!label || !label->OnDragOver) return nullptr;
  at = POINT{client.x - label->Left(), client.y - label->Top()};
  return label;
}

void TCustomLabel::DragTo(POINT screen, bool drop) {
  POINT at{0, 0};
  TCustomLabel* target = DropTargetAt(screen, at);
  // The label may have been destroyed since the last move, so the pointer is looked up before it
  // is used.
  if (dragTarget_ && !liveLabels().count(dragTarget_)) dragTarget_ = nullptr;
  if (dragTarget_ && dragTarget_ != target) {
    bool ignored = false;
    // The answer of a label being left does not matter; acceptance is decided anew by the next
    // target.
    dragTarget_->OnDragOver(dragTarget_, this, at.x, at.y, TDragState::dsDragLeave, ignored);
    dragAccepted_ = false;
  }
  if (target) {
    bool accept = true;
    // Also asked on the drop itself, so acceptance reflects the final position.
    target->OnDragOver(target, this, at.x, at.y,
                       target == dragTarget_ ? TDragState::dsDragMove : TDragState::dsDragEnter, accept);
    dragAccepted_ = accept;
  }
  dragTarget_ = target;
  if (!drop) {
    SetCursor(cursorOf(target && dragAccepted_ ? DragCursor : crNoDrop));
    return;
  }
  // Drag state is cleared before the drop handlers run, so a BeginDrag from one of them is not
  // ignored.
  dragging_ = false;
  TCustomLabel* taker = target && dragAccepted_ ? target : nullptr;
  dragTarget_ = nullptr;
  if (taker && taker->OnDragDrop) taker->OnDragDrop(taker, this, at.x, at.y);
  if (OnEndDrag) {
    POINT mine = screen;
    if (parent_ && parent_->HandleAllocated()) {
      ScreenToClient(parent_->Handle(), &mine);
      mine.x -= left_;
      mine.y -= top_;
    }
    // Raised after each drop, with a null taker if nobody accepted. The position is relative to
    // the taker, or else to the dragged label.
    OnEndDrag(this, taker, taker ? at.x : mine.x, taker ? at.y : mine.y);
  }
  SetCursor(cursorOf(crDefault));
}

}  // namespace ui
