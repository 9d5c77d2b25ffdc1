/*
 * Turns result codes into readable text for EOleSysError and creates COM objects, with a failed
 * creation raised as that error.
 */
#include "ui/com.h"

#include <cstdio>

#include "base/cp932.h"

namespace ui {

namespace {
const char kJapaneseFullStop[] = "。";
const char kErrorCode[] = "エラー 0x%08lX";
}  // namespace

std::string systemErrorText(HRESULT code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text(buffer ? buffer : "", buffer ? n : 0);
  if (buffer) LocalFree(buffer);
  // Blanks and the full stop at the end go (a Japanese one too); the error box has its own.
  for (;;) {
    std::size_t last = 0;
    // Going from the start is the way to find where the last character begins, since a byte seen
    // alone does not tell whether it is the second half of a pair.
    for (std::size_t i = 0; i < text.size(); i += base::isCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1)
      last = i;
    if (text.empty()) break;
    unsigned char c = static_cast<unsigned char>(text[last]);
    // Control characters count as blanks, so a trailing line end goes too, one character per
    // round.
    if (text.compare(last, std::string::npos, kJapaneseFullStop) == 0 || c <= ' ' || c == '.')
      text.erase(last);
    else
      break;
  }
  // Also reached when the system knows no message, as the buffer is then null.
  if (text.empty()) {
    char hex[32];
    std::snprintf(hex, sizeof hex, kErrorCode, static_cast<unsigned long>(code));
    text = hex;
  }
  return text;
}

EOleSysError::EOleSysError(HRESULT code) : Exception(systemErrorText(code)), code_(code) {}

ComPtr<IUnknown> CreateComObject(REFCLSID clsid) {
  ComPtr<IUnknown> object;
  OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, object.Out()));
  return object;
}

}  // namespace ui
