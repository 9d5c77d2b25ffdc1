#pragma once
// Basic types of the form class library: objects, events, colours, fonts, errors.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace ui {

class TObject {
 public:
  virtual ~TObject() = default;
};

// The base of settings objects that a component owns and publishes as a whole.
class TPersistent : public TObject {};

// One callback bound to an object, taking the sender; an empty one is not called.
using TNotifyEvent = std::function<void(TObject* sender)>;

inline void fire(const TNotifyEvent& event, TObject* sender) {
  if (event) event(sender);
}

// 0x00BBGGRR for a fixed colour, 0x80000000 + index for a system colour.
using TColor = std::int32_t;
constexpr TColor sysColor(int index) { return static_cast<TColor>(0x80000000u | unsigned(index)); }
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = sysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = sysColor(COLOR_BTNSHADOW);
constexpr TColor clBtnHighlight = sysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor clWindow = sysColor(COLOR_WINDOW);
constexpr TColor clWindowText = sysColor(COLOR_WINDOWTEXT);

COLORREF colorToRgb(TColor color);
// A solid brush of the colour; brushes are cached for the whole run.
HBRUSH brushOf(TColor color);

// "ＭＳ Ｐゴシック" in the ANSI code page.
std::string defaultFaceName();

struct TFont {
  std::string name = defaultFaceName();
  int height = 12;  // character height in pixels (without internal leading)
  bool bold = false;
  TColor color = clWindowText;
  BYTE charset = SHIFTJIS_CHARSET;

  // The GDI font; fonts are cached for the whole run.
  HFONT handle() const;
};

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;

// A key with its modifiers, as menu items carry them.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut ctrlKey(char key) { return TShortCut(scCtrl | std::uint8_t(key)); }
std::string shortCutToText(TShortCut shortCut);

// The error an event handler raises; its text is in the ANSI code page.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// `pattern` with its one "%s" replaced by `arg`.
std::string formatMessage(const std::string& pattern, const std::string& arg);

}  // namespace ui
