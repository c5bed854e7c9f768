// Pieces every dialog of the program uses: centring on the screen, the
// mouse cursor placed on the proposed control, and the one-line text input
// dialog (IDD_TEXT_INPUT: its edit field IDC_TEXT_INPUT_EDIT, OK, Cancel).
#pragma once

#include "resource_ids.h"
#include "shell/framework.h"
#include "win.h"

// Moves the window, keeping its size, to the centre of the desktop's client
// area, and repaints it.
void centreWindow(HWND window);
// The WM_INITDIALOG answer: with Settings.Startup.AutoCursoronDialog off, 1
// (the dialog manager places the focus; the mouse stays).  With it on, the
// control gets the focus when setFocus asks for it, the mouse cursor goes to
// the centre of the control's window rectangle, and the answer is 0.
int moveCursorToControl(HWND control, BOOL setFocus);

// The text input dialog: the buffer holds the initial text and, on OK, the
// text typed (at most maxLength - 1 characters, terminated).
class TextInputDialog : public VQLModalDialog {
 public:
  TextInputDialog(LPCSTR title, LPSTR buffer, int maxLength)
      : title_(title), buffer_(buffer), maxLength_(maxLength) {}
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

 private:
  LPCSTR title_;
  LPSTR buffer_;
  int maxLength_;
};

inline constexpr int kTextInputTemplate = IDD_TEXT_INPUT;  // resources/src/windows.qres
inline constexpr int kTextInputEdit = IDC_TEXT_INPUT_EDIT;

// 1 on OK (the buffer holds the text); 0 on Cancel, and when the dialog
// could not be run (the buffer is then left as it was).
int runTextInput(HWND parent, int maxLength, LPSTR buffer, LPCSTR title);
