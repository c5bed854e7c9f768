// Error reports: a beep, then a task-modal box without owner, with the
// system's default caption and an OK button.
#pragma once

#include "win.h"

// The text of the id (resource library, or the program's own table while
// none is bound).
int showErrorBox(UINT id);
// The text of the id directly followed by text (a path, usually).  The box
// text holds at most kErrorTextMax bytes: a longer text is cut at a whole
// character.
int showErrorBoxWithText(UINT id, LPCSTR text);
void showErrorText(LPCSTR text);

inline constexpr int kErrorTextMax = 256 + 260;
