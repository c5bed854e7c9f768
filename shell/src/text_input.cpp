/*
 * Asks the user for a line of text in a modal dialog that works on the caller's buffer. The buffer
 * supplies the initial text and is overwritten only on OK, so cancelling leaves it as it was.
 * runTextInput returns 1 for OK and 0 otherwise.
 */
#include "shell/dialog_support.h"
#include "shell/resource.h"
#include "shell/settings.h"

LRESULT TextInputDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return VQLModalDialog::onMessage(message, wParam, lParam);
  centreWindow(handles.window);
  setItemText(kTextInputEdit, buffer_);
  if (title_ != nullptr) SetWindowText(handles.window, title_);
  return moveCursorToControl(reinterpret_cast<HWND>(wParam), TRUE);
}

LRESULT TextInputDialog::onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) {
  switch (LOWORD(id)) {
    case IDOK:
      getItemText(kTextInputEdit, buffer_, maxLength_);
      endDialog(1);
      return 0;
    case IDCANCEL:
      endDialog(0);
      return 0;
    default:
      return VQLModalDialog::onCommand(wParam, id, code, control);
  }
}

int runTextInput(HWND parent, int maxLength, LPSTR buffer, LPCSTR title) {
  // OK writes into the buffer, so a null or empty one is refused before the dialog opens.
  if (buffer == nullptr || maxLength <= 0) return 0;
  POINT mouse{};
  GetCursorPos(&mouse);
  int result = (new TextInputDialog(title, buffer, maxLength))
                   ->doModal(kTextInputTemplate, parent, resourceInstance);
  // Returns the pointer to where it was before the dialog opened.
  if (Settings.Startup.AutoCursoronDialog != 0) SetCursorPos(mouse.x, mouse.y);
  return result == 1 ? 1 : 0;
}
