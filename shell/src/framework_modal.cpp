/*
 * Runs modal dialogs through the same dispatch method that ordinary windows use. doModal hands its
 * object over twice, in pendingWindow and as the creation parameter, and blocks until the dialog
 * ends. dialogProcedure finds the object again for each message and keeps exceptions from leaving
 * it.
 */
#include "shell/framework.h"
#include "shell/resource.h"

INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG && lParam != 0) SetWindowLongPtr(dialog, DWL_USER, lParam);
  auto* object = reinterpret_cast<VQLWindow*>(GetWindowLongPtr(dialog, DWL_USER));
  // A message such as WM_SETFONT can come before WM_INITDIALOG, when nothing is stored in the
  // dialog yet.
  if (object == nullptr) {
    object = pendingWindow;
    pendingWindow = nullptr;
  }
  if (object == nullptr) return FALSE;
  object->handles.window = dialog;
  try {
    return object->dispatch(message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager.
    return FALSE;
  }
}

int VQLModalDialog::endDialog(int result) { return EndDialog(handles.window, result); }

int VQLModalDialog::doModal(int templateId, HWND parent, HINSTANCE module) {
  if (module == nullptr) module = ownInstance();
  pendingWindow = this;
  HWND focus = GetFocus();
  INT_PTR result = DialogBoxParam(module, MAKEINTRESOURCE(templateId), parent, dialogProcedure,
                                  reinterpret_cast<LPARAM>(this));
  if (pendingWindow == this) pendingWindow = nullptr;
  // The window that had the focus may have gone while the dialog ran.
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  // The object must come from new, and the caller may not touch it after doModal returns.
  delete this;
  return static_cast<int>(result);
}
