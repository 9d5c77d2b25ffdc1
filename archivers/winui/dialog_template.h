#pragma once
// Dialogs built in memory, so that both libraries and the stub can show their windows
// without carrying a resource script each. Texts are code page 932 (converted here).
#include <windows.h>

#include <string>
#include <vector>

namespace winui {

// Classic control classes by their atom.
enum class ControlClass : WORD { button = 0x0080, edit = 0x0081, staticText = 0x0082 };

class DialogTemplate {
 public:
  // x, y, cx, cy are dialog units. The font is the Japanese UI face at 9 points.
  DialogTemplate(const std::string& titleCp932, short cx, short cy, DWORD style);
  void add(WORD id, ControlClass cls, const std::string& textCp932, DWORD style, short x, short y, short cx,
           short cy);
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void word(WORD w);
  void text(const std::wstring& s);
  void align();
  std::vector<WORD> bytes_;
  std::size_t countAt_ = 0;
};

// Code page 932 (whatever the system's code page) to UTF-16 and back.
std::wstring wideFromCp932(const std::string& s);
std::string cp932FromWide(const std::wstring& s);

// The dialog font's face name.
extern const wchar_t kDialogFace[];

}  // namespace winui
