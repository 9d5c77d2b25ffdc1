/*
 * Copies text into fixed-size buffers by whole code page 932 characters.
 */
#include "archivers/classic/output_buffer.h"

#include <cstring>

#include "base/cp932.h"

namespace classic {

void copyToOutputBuffer(std::string_view text, char* buffer, std::size_t size) noexcept {
  if (!buffer || size == 0) return;
  std::size_t n = 0;
  while (n < text.size()) {
    std::size_t w = base::isCp932LeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    // One byte is kept for the NUL: with size 4, two double-byte characters give n = 2.
    if (n + w > size - 1) break;
    n += w;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace classic
