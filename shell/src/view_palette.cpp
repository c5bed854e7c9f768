// The view's palette, made on the display from the colour table.
#include <vector>

#include "shell/settings.h"
#include "shell/window_settings.h"

// Takes over old and deletes it first, so the caller must drop that handle whatever is returned.
HPALETTE createViewPalette(HPALETTE old) {
  if (old != nullptr) DeleteObject(old);
  // LOGPALETTE already contains one entry, so the block needs room for kColourTableSize - 1 more.
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + (kColourTableSize - 1) * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = kColourTableSize;
  for (int n = 0; n < kColourTableSize; ++n) {
    palette->palPalEntry[n] = {GetRValue(ColourTable[n]), GetGValue(ColourTable[n]),
                               GetBValue(ColourTable[n]), 0};
  }
  return CreatePalette(palette);
}
