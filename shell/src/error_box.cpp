#include "shell/error_box.h"

#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

int showBox(LPCSTR text) {
  MessageBeep(MB_ICONHAND);
  return MessageBox(nullptr, text, nullptr, MB_TASKMODAL);
}

}  // namespace

int showErrorBox(UINT id) {
  char text[256];
  loadText(id, text, sizeof text);
  return showBox(text);
}

int showErrorBoxWithText(UINT id, LPCSTR appended) {
  char text[kErrorTextMax];
  int length = loadText(id, text, 256);
  if (appended != nullptr) copyBounded(text + length, appended, kErrorTextMax - length);
  return showBox(text);
}

void showErrorText(LPCSTR text) { showBox(text != nullptr ? text : ""); }
