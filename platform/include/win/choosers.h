// The list-box directory calls and the common choosers: open and save
// file, colour and font.  Each chooser is a modal dialog of the layer (our
// own controls, built in memory), run with the owner disabled; our queue,
// timers and painting go on while it is up.  Texts and paths are CP932;
// paths use '/' (a '\\' is accepted on input).
//
// Drives: Linux has one file system, shown as the single drive C.  Its
// list entry is "[-c-]", DlgDirSelectEx returns "c:" for it, and the
// current directory of drive C is the process's current directory, so
// choosing the drive lists the current directory again.  Every other
// folder is reached through "[..]" (up to "/") and the "[name]" entries.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

// ---- List-box directory listings -------------------------------------------------
#define DDL_READWRITE 0x0000
#define DDL_READONLY 0x0001
#define DDL_HIDDEN 0x0002
#define DDL_SYSTEM 0x0004
#define DDL_DIRECTORY 0x0010
#define DDL_ARCHIVE 0x0020
#define DDL_POSTMSGS 0x2000
#define DDL_DRIVES 0x4000
#define DDL_EXCLUSIVE 0x8000

// Fills list box `listBoxId` of the dialog (0: none) from `pathSpec`, a
// folder and a pattern ("/home/u/*.txt", "*.*", "sub/", "c:*.*"): the
// folder becomes the process's current directory, the buffer is left
// holding the pattern alone, and static `staticId` (0: none) shows the
// current directory.  Entries, in this order: the matching files (names
// starting with '.' only with DDL_HIDDEN, read-only ones only with
// DDL_READONLY, none with DDL_EXCLUSIVE), then with DDL_DIRECTORY "[..]"
// (except at "/") and every subdirectory as "[name]" whatever the pattern,
// then with DDL_DRIVES the drive "[-c-]"; names sorted without regard to
// ASCII case (a sorted list box sorts them its own way).  Names that have
// no CP932 form are left out.  FALSE, and nothing changed, when the folder
// does not exist.
int DlgDirList(HWND dialog, LPSTR pathSpec, int listBoxId, int staticId, UINT fileType);
// The selected entry of a list filled by DlgDirList, as a name to use:
// "name" for a file (FALSE), "name/" for a directory, "../" for the parent
// and "c:" for the drive (TRUE).  At most count - 1 bytes (a double-byte
// character is never split); FALSE and an empty buffer without a selection.
BOOL DlgDirSelectEx(HWND dialog, LPSTR buffer, int count, int listBoxId);

// ---- Open and save file choosers -----------------------------------------------
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

typedef struct tagOFN {
  DWORD lStructSize;  // not checked
  HWND hwndOwner;
  HINSTANCE hInstance;      // not used
  LPCSTR lpstrFilter;       // pairs "description\0pattern\0...\0"; null: "*.*"
  LPSTR lpstrCustomFilter;  // not used
  DWORD nMaxCustFilter;     // not used
  DWORD nFilterIndex;       // 1-based pair of lpstrFilter listed first (0: the first)
  LPSTR lpstrFile;          // in: initial name, folder or pattern; out: the chosen path
  DWORD nMaxFile;           // size of lpstrFile in bytes
  LPSTR lpstrFileTitle;     // out (optional): the chosen name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // null: the current directory
  LPCSTR lpstrTitle;       // null: "Open" / "Save As" in the user's language
  DWORD Flags;             // OFN_ flags
  WORD nFileOffset;        // out: offset of the name in lpstrFile
  WORD nFileExtension;     // out: offset after the last '.' of the name (none: of the end)
  LPCSTR lpstrDefExt;      // not used
  LPARAM lCustData;        // not used
} OPENFILENAME, *LPOPENFILENAME;

// Modal file choosers: a file list, a folder list (with the drive and
// "[..]"), the name field and OK/Cancel.  A name with a wildcard lists that
// pattern; a folder's name opens it.  A filter lists its first pattern (of
// the pair nFilterIndex chooses; "*.a;*.b" lists "*.a").  OFN_PATHMUSTEXIST refuses a name in
// a missing folder and OFN_FILEMUSTEXIST a missing file, each with a
// message box; OFN_OVERWRITEPROMPT asks before an existing file is chosen.
// On OK the buffer takes the full path, the current directory stays the
// chosen file's folder (OFN_NOCHANGEDIR: it is put back) and the result is
// TRUE; Cancel puts the current directory back and returns FALSE.  A path
// longer than nMaxFile - 1 bytes returns FALSE with FNERR_BUFFERTOOSMALL
// and leaves the buffer alone.
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);

// ---- Colour chooser --------------------------------------------------------------
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004

typedef struct tagCHOOSECOLOR {
  DWORD lStructSize;  // not checked
  HWND hwndOwner;
  HWND hInstance;          // not used
  COLORREF rgbResult;      // in with CC_RGBINIT, out on OK
  COLORREF* lpCustColors;  // 16 custom colours, kept in and out
  DWORD Flags;             // CC_ flags
  LPARAM lCustData;        // not used
  void* lpfnHook;          // not used
  LPCSTR lpTemplateName;   // not used
} CHOOSECOLOR, *LPCHOOSECOLOR;

// Modal colour chooser: 48 basic colours and the 16 custom ones as
// swatches, and (opened fully at once with CC_FULLOPEN, else by its
// "Define custom colours" button) red, green and blue fields with a sample
// and a button that adds the colour to the custom ones.  TRUE on OK.
BOOL ChooseColor(LPCHOOSECOLOR cc);

// ---- Font chooser ----------------------------------------------------------------
#define CF_SCREENFONTS 0x00000001
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_FORCEFONTEXIST 0x00010000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400
#define SCREEN_FONTTYPE 0x2000

typedef struct tagCHOOSEFONT {
  DWORD lStructSize;  // not checked
  HWND hwndOwner;
  HDC hDC;                // not used
  LOGFONT* lpLogFont;     // in with CF_INITTOLOGFONTSTRUCT, out on OK
  INT iPointSize;         // out: tenths of a point
  DWORD Flags;            // CF_ flags
  COLORREF rgbColors;     // not used
  LPARAM lCustData;       // not used
  void* lpfnHook;         // not used
  LPCSTR lpTemplateName;  // not used
  HINSTANCE hInstance;    // not used
  LPSTR lpszStyle;        // not used
  WORD nFontType;         // out: SCREEN_FONTTYPE with the weight's type
  INT nSizeMin;           // not used
  INT nSizeMax;           // not used
} CHOOSEFONT, *LPCHOOSEFONT;

// Modal font chooser over the face names the layer maps to installed
// fonts: a face list, bold and italic check boxes and a size in points.
// TRUE on OK, the LOGFONT then holds the choice.
BOOL ChooseFont(LPCHOOSEFONT cf);

// ---- Errors of the choosers ------------------------------------------------------
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003
// Why the last chooser of the thread returned FALSE (0: cancelled).
DWORD CommDlgExtendedError();

// ---- The message box on the display --------------------------------------------
// MessageBox's presenter when a display runs: a modal dialog with the
// icon, the wrapped text and the buttons of the type.  Without a presenter
// of its own, MessageBox uses it on the toolkit's thread when the display
// is a real one; headless (offscreen) boxes are recorded (win/testing.h).
int ShowMessageBoxOnDisplay(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
