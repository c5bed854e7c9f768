// The image of a directory entry or a command icon, from the text that
// names it: "file" or "file,index".  A file that begins with "BM" is read
// as a device-independent bitmap (kept as its header and pixel blocks, drawn
// with StretchDIBits); any other file goes to ExtractIcon (.ico and PNG
// files, the icon groups of Windows programs and libraries by index).
#pragma once

#include <cstdint>

#include "win.h"

// The image of a directory entry or a command icon: an icon or a
// device-independent bitmap (pixel block and its header, global memory),
// or nothing when all three are null.
struct EntryIcon {
  int32_t cx;
  int32_t cy;
  HICON icon;
  void* bits;
  void* info;
};

// The largest width or height of a bitmap the loader takes.
inline constexpr int32_t kIconBitmapMaxSide = 4096;
// The largest bitmap file (header, palette and pixels) the loader takes.
inline constexpr uint32_t kIconBitmapMaxFile = 64u * 1024 * 1024;
// The bitmap file's own header, before the information header.
inline constexpr int kBitmapFileHeaderBytes = 14;

// Fills `image` from the source text: cx and cy the system icon size, then
// an icon or a bitmap.  1 when a bitmap was read or an icon was asked of
// ExtractIcon (image->icon may still be null), 0 when the file could not
// be opened or read or its bitmap is damaged.
int loadIconFile(LPCSTR source, EntryIcon* image);

// Reads the rest of a bitmap file whose first 14 bytes (`header`) were
// read from `file`: the information header with its palette and the pixel
// block, as global memory into image->info and image->bits, cx and cy the
// image's size.  An older 12-byte core header is widened to the 40-byte
// form with four-byte palette entries.  Sizes and offsets are checked
// against the file and the image before anything is trusted.  1 with both
// blocks set, else 0 with both null.
int loadBitmapFile(HANDLE file, const uint8_t* header, EntryIcon* image);

// Gives back what the loader put into `image` (icon, bitmap blocks) and
// sets those fields to null.
void releaseEntryIcon(EntryIcon* image);

// Draws the image at (x, y) in cx x cy: the icon with DrawIconEx, the
// bitmap stretched with StretchDIBits; nothing (0) for an empty image.
int drawEntryIcon(HDC hdc, int x, int y, int cx, int cy, const EntryIcon* image);
