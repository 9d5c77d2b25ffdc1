#pragma once
// Controls without a window of their own: shapes, images and the label base.
#include <functional>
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

// Cursor numbers of the stock cursors that drags show.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
HCURSOR cursorOf(TCursor cursor);

enum class TDragMode { dmManual, dmAutomatic };
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
// `target` is the control that took the drop, or null.
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender)>;

// The label base: a caption in the control's font, aligned and laid out in its bounds,
// with an accelerator that focuses another control, mouse events and dragging between
// labels. Its colour is the parent's until one of its own is set.
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);
  ~TCustomLabel() override;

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
  // Alt with the caption's accelerator character focuses this control.
  TWinControl* FocusControl = nullptr;
  bool ParentShowHint = true;

  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

  // With dmAutomatic a left-button press starts a drag; with dmManual BeginDrag does.
  TDragMode DragMode = TDragMode::dmManual;
  TCursor DragCursor = crDrag;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  // Starts dragging this label while a mouse button is held on it.
  void BeginDrag();
  bool Dragging() const { return dragging_; }

  void Paint(HDC dc) override;
  bool MouseMessage(UINT msg, WPARAM keys, POINT at) override;
  bool DialogChar(char c) override;

 protected:
  // The drawing surface while Paint runs (font selected, origin at the label).
  HDC Canvas() const { return canvas_; }
  void SetCanvas(HDC dc) { canvas_ = dc; }
  // Draws, or measures with DT_CALCRECT, the caption into `rect`.
  virtual void DoDrawText(RECT& rect, UINT flags);
  // DT_ flags of the alignment, accelerator and word-wrap settings.
  UINT TextFlags() const;
  void AdjustBounds();
  void FontChanged() override;

 private:
  void DrawCaption(HDC dc, RECT& rect, UINT flags);
  void DragTo(POINT screen, bool drop);
  TCustomLabel* DropTargetAt(POINT screen, POINT& at) const;

  std::string caption_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TTextLayout layout_ = TTextLayout::tlTop;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  bool autoSize_ = true;
  HDC canvas_ = nullptr;
  bool pressed_ = false;
  bool dragging_ = false;
  TCustomLabel* dragTarget_ = nullptr;
  bool dragAccepted_ = false;
};

}  // namespace ui
