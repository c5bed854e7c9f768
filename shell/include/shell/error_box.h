// Error reports: a beep, then a task-modal box without owner, with the
// system's default caption and an OK button.
#pragma once

#include <string>

#include "win.h"

// The text of the id (resource library, or the program's own table while
// none is bound).
int showErrorBox(UINT id);
// The text of the id directly followed by text (a path, usually).  The box
// text holds at most kErrorTextMax bytes: a longer text is cut at a whole
// character.
int showErrorBoxWithText(UINT id, LPCSTR text);
void showErrorText(LPCSTR text);
// A file or folder that could not be written: the text of the id, the
// full path on the next line and the system's reason for the error (a
// last-error code) on the line after.
int showFileErrorBox(UINT id, LPCSTR path, DWORD error);
int showFileErrorBoxWithReason(UINT id, LPCSTR path, LPCSTR reason);
// The system's reason for a last-error code (FormatMessage), taken at once
// for a box shown later.
std::string systemErrorText(DWORD error);

inline constexpr int kErrorTextMax = 256 + 260;
