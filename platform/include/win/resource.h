// Module resources: string tables, dialog templates, menus, accelerator
// tables and icons that a module carries as data, found by type and name.
//
// A module registers one table of ResourceEntry records (QOR_MODULE_RESOURCES
// does it when the module is loaded and withdraws it when it is unloaded);
// FindResource, LoadResource, LockResource and SizeofResource then work with
// that module's handle as usual.  Resource data is read-only and lives as
// long as the module is loaded: LoadResource returns the data's address and
// FreeResource does nothing.
//
// Binary layouts (all little-endian, packed, no implicit padding).  They are
// the classic in-memory template layouts, with one change everywhere: text is
// a zero-terminated CP932 byte string instead of a UTF-16 string.
//
// A "name or ordinal" field (sz_Or_Ord) is either
//   00                      none (empty)
//   FF FF lo hi             the 16-bit ordinal lo + 256 * hi
//   bytes... 00             a CP932 text (it never starts with FF: FF is not
//                           a CP932 byte)
//
// RT_DIALOG: DLGTEMPLATE header (18 bytes)
//   DWORD style; DWORD dwExtendedStyle; WORD cdit; short x, y, cx, cy;
// then menu (sz_Or_Ord), window class (sz_Or_Ord; none = the dialog class),
// title (text), and when style has DS_SETFONT: WORD point size and the face
// name (text).  Then cdit items, each starting at a 4-byte boundary counted
// from the start of the template (zero bytes pad up to it):
//   DLGITEMTEMPLATE (18 bytes) DWORD style; DWORD dwExtendedStyle;
//   short x, y, cx, cy; WORD id;
// then class (sz_Or_Ord; ordinals 0x80 button, 0x81 edit, 0x82 static,
// 0x83 list box, 0x84 scroll bar, 0x85 combo box), title (sz_Or_Ord; an
// ordinal names an icon resource for static icons), and WORD n followed by
// n bytes of creation data.  Coordinates are dialog units.
//
// RT_MENU: MENUITEMTEMPLATEHEADER (WORD versionNumber = 0, WORD offset = 0),
// then the items in order:
//   popup:      WORD flags (MF_POPUP set), text; its items follow at once
//   command:    WORD flags, WORD id, text
//   separator:  WORD flags (MF_SEPARATOR), WORD id 0, empty text
// MF_END marks the last item of each level; a popup's level ends with the
// item that carries MF_END, after which its parent level continues.
// Other flags: MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_MENUBARBREAK,
// MF_MENUBREAK, MF_HELP.
//
// RT_ACCELERATOR: an array of 8-byte records
//   WORD fVirt; WORD key; WORD cmd; WORD pad (0)
// fVirt holds FVIRTKEY (key is a virtual-key code, else a character code),
// FSHIFT, FCONTROL, FALT, FNOINVERT; the last record also carries 0x80
// (ACCEL_LAST_ENTRY).
//
// RT_GROUP_ICON: GRPICONDIR (WORD reserved 0, WORD type 1, WORD count) and
// count 14-byte GRPICONDIRENTRY records
//   BYTE width, height, colorCount, reserved; WORD planes, bitCount;
//   DWORD bytesInRes; WORD id;
// each naming an RT_ICON resource that holds one image as in an .ico file
// (BITMAPINFOHEADER with double height, colour table, XOR bits, AND mask).
//
// RT_STRING: block (id / 16) + 1 holds the strings id & ~15 to id | 15, each
// as WORD byte count followed by that many CP932 bytes (no terminator); an
// absent string has count 0.  LoadString reads the same texts.
//
// Inside the layer, src/resource_templates.h reads dialog templates, menus
// and accelerator tables back into records.
#pragma once

#include "win/kernel.h"
#include "win/types.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

// Accelerator record flags.
#ifndef FVIRTKEY
#define FVIRTKEY 0x01
#endif
#ifndef FNOINVERT
#define FNOINVERT 0x02
#endif
#ifndef FSHIFT
#define FSHIFT 0x04
#endif
#ifndef FCONTROL
#define FCONTROL 0x08
#endif
#ifndef FALT
#define FALT 0x10
#endif
#define ACCEL_LAST_ENTRY 0x80

// Menu template item flags.
#ifndef MF_GRAYED
#define MF_GRAYED 0x0001
#endif
#ifndef MF_DISABLED
#define MF_DISABLED 0x0002
#endif
#ifndef MF_CHECKED
#define MF_CHECKED 0x0008
#endif
#ifndef MF_POPUP
#define MF_POPUP 0x0010
#endif
#ifndef MF_MENUBARBREAK
#define MF_MENUBARBREAK 0x0020
#endif
#ifndef MF_MENUBREAK
#define MF_MENUBREAK 0x0040
#endif
#ifndef MF_END
#define MF_END 0x0080
#endif
#ifndef MF_SEPARATOR
#define MF_SEPARATOR 0x0800
#endif
#ifndef MF_HELP
#define MF_HELP 0x4000
#endif

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

#ifndef DS_SETFONT
#define DS_SETFONT 0x40L
#endif

#pragma pack(push, 1)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE, *LPDLGTEMPLATE;
typedef const DLGTEMPLATE* LPCDLGTEMPLATE;

typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE, *LPDLGITEMTEMPLATE;

typedef struct {
  WORD versionNumber;
  WORD offset;
} MENUITEMTEMPLATEHEADER;

// One record of an RT_ACCELERATOR resource.
typedef struct {
  WORD fVirt;
  WORD key;
  WORD cmd;
  WORD pad;
} ACCELTABLEENTRY;

typedef struct {
  WORD idReserved;
  WORD idType;
  WORD idCount;
} GRPICONDIR;

typedef struct {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nID;
} GRPICONDIRENTRY;
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18, "dialog template header layout");
static_assert(sizeof(DLGITEMTEMPLATE) == 18, "dialog item header layout");
static_assert(sizeof(MENUITEMTEMPLATEHEADER) == 4, "menu template header layout");
static_assert(sizeof(ACCELTABLEENTRY) == 8, "accelerator record layout");
static_assert(sizeof(GRPICONDIR) == 6, "icon group header layout");
static_assert(sizeof(GRPICONDIRENTRY) == 14, "icon group entry layout");

// One resource of a module.  type and name are each MAKEINTRESOURCE(id) or a
// text (compared without regard to ASCII case; "#123" means the id 123).
struct ResourceEntry {
  LPCSTR type;
  LPCSTR name;
  const void* data;
  DWORD size;
};

// Adds a module's resource table; the table must outlive the registration.
void RegisterModuleResources(HMODULE module, const ResourceEntry* table, size_t count);
// Withdraws a table registered for a module (a module being unloaded).
void UnregisterModuleResources(HMODULE module, const ResourceEntry* table);

#define QOR_MODULE_RESOURCES(table)                                                       \
  namespace {                                                                             \
  struct QorModuleResourcesRegistrar {                                                    \
    QorModuleResourcesRegistrar() {                                                       \
      RegisterModuleResources(QorThisModule(), table, sizeof(table) / sizeof(table[0]));  \
    }                                                                                     \
    ~QorModuleResourcesRegistrar() { UnregisterModuleResources(QorThisModule(), table); } \
  } qorModuleResourcesRegistrar;                                                          \
  }

// module NULL means the program.  FindResource returns NULL (and sets
// ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND) when absent.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's data (NULL for a handle not found in that module).
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);  // always FALSE: nothing to free
