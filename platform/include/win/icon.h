// Icons: images with a transparency mask, from the module's icon resources
// (LoadIcon), from .ico files (ExtractIcon) or from one icon image's bytes
// (CreateIconFromResource), drawn with DrawIcon / DrawIconEx.  An image
// is a device-independent bitmap of 1, 4, 8, 24 or 32 bits per pixel
// followed by its AND mask (as in an .ico file), or a PNG image; a 32-bit
// image with alpha values is drawn with them.  Where the mask is set the
// colour bits are combined with the screen by exclusive or (so black
// leaves it unchanged).
#pragma once

#include "win/types.h"

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

// instance NULL: the stock icons (IDI_...).  Otherwise the icon group
// resource `name` of the module, its image nearest the system icon size
// (SM_CXICON).  The same handle for the same icon each time; such icons
// are shared, and DestroyIcon leaves them.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// An icon from the file `file` (CP932 path).  An .ico or PNG file: index 0
// the icon, -1 (as UINT) the number of icons (1, or 0 for a file that is
// no icon).  A Windows program or library (PE file): index n its n-th icon
// group in the order of its resource directory, -1 the number of groups,
// any other negative index (as UINT) the group with the id -index; the
// group's image nearest the system icon size.  NULL for a file that
// cannot be read, any other file and an index it does not have.
HICON ExtractIcon(HINSTANCE instance, LPCSTR file, UINT index);
// An icon from one image's bytes (as stored in an RT_ICON resource or an
// .ico file); version 0x00030000.  cx and cy 0: the image's own size.
HICON CreateIconFromResource(PBYTE bytes, DWORD size, BOOL icon, DWORD version);
HICON CreateIconFromResourceEx(PBYTE bytes, DWORD size, BOOL icon, DWORD version, int cx, int cy,
                               UINT flags);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
// DrawIcon: at the system icon size.  DrawIconEx: at cx x cy (0: the
// icon's own size, or the system size with DI_DEFAULTSIZE), the area
// first filled with `brush` when it is not NULL; DI_NORMAL draws the icon,
// DI_MASK only its mask (black where the icon is opaque), DI_IMAGE only its
// colours (opaque).  The animation step is ignored.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH brush,
                UINT flags);
