/*
 * Converts a placeable metafile, held in memory or in a resource, into an enhanced one and
 * computes its size in screen pixels. The header is checked before the records go to GDI, and a
 * failure gives null with a size of zero. The caller owns the returned handle and releases it with
 * DeleteEnhMetaFile.
 */
#include "ui/metafile.h"

#include <cstdint>
#include <cstring>

namespace ui {

namespace {

const std::uint32_t kPlaceableKey = 0x9AC6CDD7;
const std::size_t kPlaceableHeader = 22;

// Joins two little-endian bytes, so the address need not be aligned.
std::uint16_t word(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

HENHMETAFILE placeableMetafile(const void* data, std::size_t size, SIZE& pixels) {
  pixels = SIZE{0, 0};
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The 18 bytes are the standard metafile header that follows the placeable one, making 40 the
  // least size accepted.
  if (!bytes || size < kPlaceableHeader + 18) return nullptr;
  std::uint32_t key = 0;
  std::memcpy(&key, bytes, sizeof key);
  if (key != kPlaceableKey) return nullptr;
  std::uint16_t checksum = 0;
  // The checksum is the XOR of the ten words in bytes 0 to 19, stored in the word at 20.
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= word(bytes + i);
  if (checksum != word(bytes + 20)) return nullptr;
  // Bounds are signed: left -100 and right 900 give a width of 1000.
  int width = static_cast<std::int16_t>(word(bytes + 10)) - static_cast<std::int16_t>(word(bytes + 6));
  int height = static_cast<std::int16_t>(word(bytes + 12)) - static_cast<std::int16_t>(word(bytes + 8));
  int perInch = word(bytes + 14);
  if (width <= 0 || height <= 0 || perInch == 0) return nullptr;
  // The picture's extent in hundredths of a millimetre, which the conversion scales to.
  METAFILEPICT picture{MM_ANISOTROPIC, MulDiv(width, 2540, perInch), MulDiv(height, 2540, perInch), nullptr};
  HENHMETAFILE metafile = SetWinMetaFileBits(static_cast<UINT>(size - kPlaceableHeader), bytes + kPlaceableHeader,
                                             nullptr, &picture);
  if (!metafile) return nullptr;
  HDC screen = GetDC(nullptr);
  // At 1440 units per inch, 1440 units are one inch: 96 pixels on a 96 dpi screen.
  pixels.cx = MulDiv(width, GetDeviceCaps(screen, LOGPIXELSX), perInch);
  pixels.cy = MulDiv(height, GetDeviceCaps(screen, LOGPIXELSY), perInch);
  ReleaseDC(nullptr, screen);
  return metafile;
}

HENHMETAFILE placeableMetafileResource(HINSTANCE module, const char* name, SIZE& pixels) {
  pixels = SIZE{0, 0};
  HRSRC found = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_RCDATA));
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return nullptr;
  return placeableMetafile(LockResource(loaded), SizeofResource(module, found), pixels);
}

}  // namespace ui
