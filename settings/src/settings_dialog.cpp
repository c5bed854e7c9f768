/*
 * Runs the course that the settings dialogs share and leaves their contents to virtual functions.
 * runSettingsDialog() starts the modal loop; WM_INITDIALOG then centres the window, creates the
 * browse button if a row range is set, and calls fill(). OK calls store() and ends with 1 only if
 * that succeeds, while Cancel ends with 0. Derived constructors must therefore set the help
 * keyword and the browse range before the dialog runs.
 */
#include "settings_dialog.h"

#include "resource_ids.h"
#include "settings/settings_dialogs.h"
#include "shell/dialog_support.h"
#include "shell/error_box.h"
#include "shell/help.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_button.h"
#include "shell/text_functions.h"

namespace {

constexpr int kBrowseCaptionBytes = 40;
constexpr UINT kBrowseCaptionId = IDS_BROWSE_CAPTION;

}  // namespace

LRESULT SettingsDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return VQLModalDialog::onMessage(message, wParam, lParam);
  centreWindow(handles.window);
  if (browseLast >= browseFirst) createBrowseButton();
  fill();
  return moveCursorToControl(reinterpret_cast<HWND>(wParam), TRUE);
}

LRESULT SettingsDialog::onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) {
  switch (LOWORD(id)) {
    case IDOK:
      if (store()) endDialog(1);
      return 0;
    case IDCANCEL:
      endDialog(0);
      return 0;
    case CMD_HELP:
      if (helpKeyword != 0) showHelp(handles.window, helpKeyword);
      return 0;
    case CMD_BROWSE:
      if (browseLast >= browseFirst) browse();
      return 0;
    default:
      // Checked after the shared commands, so a derived dialog never sees OK, Cancel, Help or
      // Browse here.
      if (onOwnCommand(LOWORD(id), code)) return 0;
      return VQLModalDialog::onCommand(wParam, id, code, control);
  }
}

void SettingsDialog::readRow(int id, LPSTR output, int maxChars) const {
  output[0] = '\0';
  getItemText(id, output, maxChars + 1);
  // A cut through a double-byte character leaves its lead byte last.
  int end = 0;
  // Walks from the start, because a trail byte can look like a lead byte. With 4 bytes kept of a
  // single and two double-byte characters, the walk stops at the lone lead byte and end is 3.
  for (int i = 0; output[i] != '\0';) {
    const bool pair = QorIsLeadByte(static_cast<BYTE>(output[i])) != 0;
    if (pair && output[i + 1] == '\0') break;
    i += pair ? 2 : 1;
    end = i;
  }
  output[end] = '\0';
}

void SettingsDialog::createBrowseButton() {
  HWND place = getItem(IDC_BROWSE_PLACE);
  if (place == nullptr) return;
  RECT box{};
  GetWindowRect(place, &box);
  // Converts both corners from screen to client coordinates; the rectangle below then takes width
  // and height in place of right and bottom.
  MapWindowPoints(nullptr, handles.window, reinterpret_cast<LPPOINT>(&box), 2);
  const RECT rect{box.left, box.top, box.right - box.left, box.bottom - box.top};
  char caption[kBrowseCaptionBytes] = "";
  loadText(kBrowseCaptionId, caption, sizeof caption);
  auto* button = new TextButton;
  button->create(handles.window, &rect, caption, CMD_BROWSE);
}

void SettingsDialog::browse() {
  HWND focus = GetFocus();
  // A focus outside the dialog's direct children counts as id 0 and leads to the message below.
  const int id = focus != nullptr && GetParent(focus) == handles.window ? GetDlgCtrlID(focus) : 0;
  if (id < browseFirst || id > browseLast) {
    showErrorBox(IDS_SELECT_ITEM_FIRST);
    return;
  }
  char path[kChooserBytes] = "";
  getItemText(id, path, sizeof path);
  if (choose(path) == 1) setItemText(id, path);
}

int runSettingsDialog(SettingsDialog* dialog, int templateId, HWND parent) {
  if (dialog == nullptr) return 0;
  POINT mouse{};
  GetCursorPos(&mouse);
  const int result = dialog->doModal(templateId, parent, resourceInstance);
  // The switch is read after the dialog has ended, so a change made in the start-up dialog already
  // counts here.
  if (Settings.Startup.AutoCursoronDialog != 0) SetCursorPos(mouse.x, mouse.y);
  return result;
}
