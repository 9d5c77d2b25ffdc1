/*
 * Turns colour, font and shortcut values into GDI handles and text. Brushes and fonts are created
 * on first request and stay in function-local maps that hand the same handle to later callers, who
 * must therefore not delete it.
 */
#include "ui/types.h"

#include <map>
#include <tuple>

namespace ui {

COLORREF colorToRgb(TColor color) {
  // System colours have the top bit set, so they are negative: clWindow is 0x80000005 and asks for
  // index 5.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

HBRUSH brushOf(TColor color) {
  static std::map<COLORREF, HBRUSH> brushes;
  // Keyed by the resolved colour, so a changed system colour gets a new brush.
  COLORREF rgb = colorToRgb(color);
  auto it = brushes.find(rgb);
  if (it != brushes.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(rgb);
  brushes.emplace(rgb, brush);
  return brush;
}

std::string defaultFaceName() { return "ＭＳ Ｐゴシック"; }

HFONT TFont::handle() const {
  using Key = std::tuple<std::string, int, bool, BYTE>;
  static std::map<Key, HFONT> fonts;
  // The text colour is left out, since a GDI font carries none.
  Key key{name, height, bold, charset};
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  LOGFONTA lf{};
  lf.lfHeight = -height;  // negative: character height, internal leading excluded
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  lstrcpynA(lf.lfFaceName, name.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectA(&lf);
  fonts.emplace(key, font);
  return font;
}

std::string shortCutToText(TShortCut shortCut) {
  std::string text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  // The low byte is the key: 0x4053 gives "Ctrl+S", and 0x74 alone gives "F5".
  unsigned key = shortCut & 0xFF;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    text += static_cast<char>(key);
  } else if (key >= VK_F1 && key <= VK_F12) {
    text += "F" + std::to_string(key - VK_F1 + 1);
  } else {
    char name[32] = {};
    UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
    GetKeyNameTextA(static_cast<LONG>(scan << 16), name, sizeof name);
    text += name;
  }
  return text;
}

std::string formatMessage(const std::string& pattern, const std::string& arg) {
  std::string out = pattern;
  // Only the first "%s" is replaced; a pattern without one comes back unchanged.
  auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, arg);
  return out;
}

}  // namespace ui
