#pragma once
// Controls: the placed, sized things of a form. TGraphicControl paints on its parent;
// TWinControl has a window of its own, of a class of ours or a subclassed system class.
#include "ui/component.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class TWinControl;
class TGraphicControl;
class TButtonControl;
class TForm;
class TPopupMenu;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Keys and buttons held during a mouse event.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  TForm* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // The control's own colour, or its parent's while ParentColor is on.
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool parentColor);

  // The control's own font once set; until then the parent's.
  const TFont& Font() const;
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);

  TPopupMenu* PopupMenu = nullptr;
  TNotifyEvent OnClick;

  virtual void Click();
  virtual void Invalidate();

  // What kind of control this is, for code that holds a TControl: each kind answers for
  // itself, so nobody casts.
  virtual TWinControl* AsWinControl() { return nullptr; }
  virtual TGraphicControl* AsGraphicControl() { return nullptr; }
  virtual TForm* AsForm() { return nullptr; }
  virtual TButtonControl* AsButton() { return nullptr; }
  // A mouse message over this windowless control, at `at` in its own coordinates; true
  // when taken. The parent holds the capture from a button press to its release.
  virtual bool MouseMessage(UINT /*msg*/, WPARAM /*keys*/, POINT /*at*/) { return false; }
  // Alt and a character: true when the control took it as its accelerator.
  virtual bool DialogChar(char /*c*/) { return false; }

 protected:
  friend class TWinControl;
  virtual void FontChanged() { Invalidate(); }
  virtual void HintChanged() {}
  virtual void BoundsChanged() {}

  // Stores bounds that the window already has (the user moved or sized it).
  void StoreBounds(int left, int top, int width, int height);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  TFont font_;
  bool parentFont_ = true;
  std::string hint_;
  bool showHint_ = false;
};

// A control without a window: its parent paints it.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  // Draws the control; the origin of `dc` is the control's top-left corner, its font is selected.
  virtual void Paint(HDC dc) = 0;
  TGraphicControl* AsGraphicControl() override { return this; }
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  TWinControl* AsWinControl() override { return this; }

  HWND Handle();
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  void HandleNeeded() { Handle(); }
  static TWinControl* FromHandle(HWND hwnd);

  const std::vector<TControl*>& Controls() const { return controls_; }

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;

  bool TabStop = false;
  bool Focused() const;
  void SetFocus();
  void Invalidate() override;
  // Repaints what is invalid at once, without waiting for the message loop.
  void Update();

  // Paints the client area into `dc`: the background, then the graphic controls on it.
  virtual void Paint(HDC dc);

  // Lays out the children that are aligned to an edge.
  void AlignControls();

  // The visible, enabled windowless child at a client point, the topmost one first.
  TControl* ControlAtPos(POINT client) const;
  // Destroys the window (its children's first) and makes a new one with the same settings.
  void RecreateWnd();

 protected:
  struct TCreateParams {
    std::string className;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    bool systemClass = false;  // a class of the system, subclassed after creation
    UINT classStyle = CS_DBLCLKS;
  };
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  // The window exists: push the stored properties into it.
  virtual void HandleCreated() {}

  // A message for this window; true when handled, with `result` set.
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

  // Notifications that the parent passes on to the child they are about.
  virtual void CommandNotify(WORD /*code*/) {}
  virtual bool DrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
  virtual HBRUSH CtlColor(HDC dc);
  virtual bool Notify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }

  void FontChanged() override;
  void HintChanged() override;
  void PaintControls(HDC dc);
  virtual void Resize() {}

  HWND hwnd_ = nullptr;

 private:
  friend class TControl;
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  bool RouteMouse(UINT msg, WPARAM wParam, LPARAM lParam);
  void DestroyHandle();
  bool HandleCommon(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void Detach();
  void RegisterHint();

  std::vector<TControl*> controls_;
  bool systemClass_ = false;
};

// Buttons a form presses for Enter (Default) and Esc (Cancel), and whose modal result
// closes a modal form.
class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  bool Default = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  void Click() override;
  TButtonControl* AsButton() override { return this; }
};

}  // namespace ui
