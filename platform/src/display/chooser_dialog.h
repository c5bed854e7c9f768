// What the choosers and the message box on the display share (internal):
// their texts in the user's language, a modal dialog whose controls are
// made at WM_INITDIALOG, and the thread's last chooser error.
#pragma once

#include <string>

#include "win.h"
#include "win/choosers.h"

namespace qor::platform::choosers {

enum class Text {
  kOk,
  kCancel,
  kYes,
  kNo,
  kAbort,
  kRetry,
  kIgnore,
  kErrorCaption,
  kOpenTitle,
  kSaveTitle,
  kFileName,
  kFolders,
  kPathMissing,  // printf-style: %s is the path
  kFileMissing,
  kReplace,
  kColourTitle,
  kBasicColours,
  kCustomColours,
  kDefineCustom,
  kAddCustom,
  kRed,
  kGreen,
  kBlue,
  kFontTitle,
  kFontFace,
  kFontSize,
  kBold,
  kItalic,
  kSample,
};

// The text (CP932) in Japanese when the user's locale is Japanese, else in
// English.
const char* text(Text which);
// The text with %s replaced by `argument`.
std::string format(Text which, const std::string& argument);

// Runs a modal dialog without items, owned by the top-level window of
// `owner`: `proc` makes the controls at WM_INITDIALOG (lParam = param) and
// sizes the dialog with placeDialog.  -1 when it cannot be made.
INT_PTR runDialog(HWND owner, const char* title, DLGPROC proc, LPARAM param);
// A control of the dialog in client pixels, with the dialog's font.
HWND addControl(HWND dialog, const char* className, const char* title, DWORD style, int x, int y,
                int width, int height, int id);
// Gives the dialog this client size, centred on its owner (on the screen
// without one).
void placeDialog(HWND dialog, int width, int height);
// Height of a line of the dialog's font.
int lineHeight(HWND dialog);
// Width of a text in the dialog's font.
int textWidth(HWND dialog, const std::string& text);

// Whether MessageBox without a presenter of its own shows the box on the
// display: on the toolkit's thread of a real display (msgbox_display.cpp).
bool displayTakesMessageBoxes();

// The thread's last chooser error (CommDlgExtendedError).
void setError(DWORD error);

}  // namespace qor::platform::choosers
