// The common choosers as the program opens them: a file to open, a name to
// save under, and a colour.  Each gives the keyboard focus back to the
// window that had it.
#pragma once

#include "win.h"

inline constexpr int kChooserPathBytes = 257;

// path (kChooserPathBytes bytes) holds the initial name and, when the
// result is non-zero, the chosen path; an empty buffer starts with "*.*".
// The chooser opens in initialDirectory (none: the current directory),
// without one trailing separator (the root and a drive keep theirs).
// Only an existing file in an existing folder is taken.
int chooseOpenFile(HWND owner, LPCSTR initialDirectory, LPCSTR title, LPSTR path);
// The same for a name to save under: the folder must exist; the initial
// directory is passed as it stands.
int chooseSaveFile(HWND owner, LPCSTR initialDirectory, LPCSTR title, LPSTR path);
// Opens the full colour chooser at *colour: 1 on OK (*colour then holds
// the choice and the colour table follows the colour settings), else 0.
// With Settings.Startup.AutoCursoronDialog the mouse is put back where it
// was.
int chooseColour(HWND owner, COLORREF* colour);
