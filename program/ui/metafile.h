#pragma once
// Placeable Windows metafiles (the 22-byte header with bounds and units per inch, then
// the metafile records) as enhanced metafiles of their natural size on the screen.
#include <windows.h>

#include <cstddef>

namespace ui {

// Null when the bytes are no placeable metafile; `pixels` receives the natural size.
HENHMETAFILE placeableMetafile(const void* data, std::size_t size, SIZE& pixels);
// The same for a resource of type RCDATA of the module.
HENHMETAFILE placeableMetafileResource(HINSTANCE module, const char* name, SIZE& pixels);

}  // namespace ui
