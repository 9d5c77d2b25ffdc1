/*
 * Lays out a dialog template and its controls in memory as a run of 16-bit words, in the order the
 * dialog manager reads them. The constructor writes the header, then each add() appends one
 * control and raises the count kept in that header. Text goes in as code page 932 and is stored as
 * UTF-16.
 */
#include "archivers/winui/dialog_template.h"

namespace winui {

const wchar_t kDialogFace[] = L"MS UI Gothic";

std::wstring wideFromCp932(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures. The length is passed explicitly, so the count has no terminator
  // in it, and a failed conversion gives an empty string.
  int n = MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string cp932FromWide(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(932, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

DialogTemplate::DialogTemplate(const std::string& titleCp932, short cx, short cy, DWORD style) {
  // Announces the point size and face name after the title; without the flag they would be read as
  // part of the first control.
  style |= DS_SETFONT;
  word(LOWORD(style));
  word(HIWORD(style));
  word(0);  // extended style
  word(0);
  // Four words come before it, so the count sits at index 4.
  countAt_ = bytes_.size();
  word(0);  // control count, filled in by add()
  word(0);  // x
  word(0);  // y
  word(static_cast<WORD>(cx));
  word(static_cast<WORD>(cy));
  word(0);  // no menu
  word(0);  // default class
  text(wideFromCp932(titleCp932));
  word(9);  // point size
  text(kDialogFace);
}

void DialogTemplate::add(WORD id, ControlClass cls, const std::string& textCp932, DWORD style, short x, short y,
                         short cx, short cy) {
  // After an odd number of words, say 33, one zero word is added so the control starts at word 34.
  align();
  style |= WS_CHILD | WS_VISIBLE;
  word(LOWORD(style));
  word(HIWORD(style));
  word(0);
  word(0);
  word(static_cast<WORD>(x));
  word(static_cast<WORD>(y));
  word(static_cast<WORD>(cx));
  word(static_cast<WORD>(cy));
  word(id);
  word(0xFFFF);
  word(static_cast<WORD>(cls));
  text(wideFromCp932(textCp932));
  word(0);  // no creation data
  ++bytes_[countAt_];
}

void DialogTemplate::word(WORD w) { bytes_.push_back(w); }

void DialogTemplate::text(const std::wstring& s) {
  for (wchar_t c : s) bytes_.push_back(static_cast<WORD>(c));
  bytes_.push_back(0);
}

// Items start on a DWORD boundary; the vector's storage itself is suitably aligned.
void DialogTemplate::align() {
  if (bytes_.size() % 2) bytes_.push_back(0);
}

}  // namespace winui
