/*
 * Builds an error text from a string resource, optionally with a path and a reason, and shows it
 * in one beeping, task-modal box. The public functions differ only in how they compose the text;
 * each ends in showBox.
 */
#include "shell/error_box.h"

#include <string>

#include "shell/resource.h"
#include "shell/text_functions.h"
#include "win/folders.h"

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
  // Starts on the terminator of the loaded text, so the two join without a gap; the bound is the
  // room left after it.
  if (appended != nullptr) copyBounded(text + length, appended, kErrorTextMax - length);
  return showBox(text);
}

std::string systemErrorText(DWORD error) {
  char reason[160] = "";
  if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                    reason, sizeof reason, nullptr) == 0) {
    // A code the system has no text for still gives a readable reason: 9999 becomes "Error 9999".
    wsprintf(reason, "Error %lu", static_cast<unsigned long>(error));
  }
  return reason;
}

int showFileErrorBox(UINT id, LPCSTR path, DWORD error) {
  return showFileErrorBoxWithReason(id, path, systemErrorText(error).c_str());
}

int showFileErrorBoxWithReason(UINT id, LPCSTR path, LPCSTR reason) {
  char text[256];
  loadText(id, text, sizeof text);
  const std::string box = std::string(text) + "\n" + (path != nullptr ? path : "") + "\n" +
                          (reason != nullptr ? reason : "");
  return showBox(box.c_str());
}

void showErrorText(LPCSTR text) { showBox(text != nullptr ? text : ""); }
