#include "archivers/winui/export_guard.h"

#include <cstring>

#include "base/cp932.h"

namespace winui {

void copyToOutputBuffer(std::string_view text, char* buffer, std::uint32_t size) noexcept {
  if (!buffer || size == 0) return;
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n < text.size()) {
    // Step back to a character boundary so that the last byte is not a lone lead byte.
    std::size_t i = 0;
    while (i < n) {
      std::size_t step = base::isCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
      if (i + step > n) break;
      i += step;
    }
    n = i;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace winui
