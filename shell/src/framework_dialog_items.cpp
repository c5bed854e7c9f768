/*
 * Reads and changes a dialog's items by id, as text, numbers or button states. Each access looks
 * the item up first, so a missing id gives 0 or FALSE; checkRadioButton alone answers TRUE
 * regardless.
 */
#include <climits>
#include <cstdlib>
#include <string>

#include "shell/framework.h"

LRESULT VQLDialog::sendItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND item = getItem(id);
  return item != nullptr ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL VQLDialog::setItemInt(int id, UINT value, BOOL isSigned) const {
  char text[16];
  if (isSigned) {
    // The same bits read differently: 4294967295 is written as -1 when signed.
    wsprintf(text, "%d", static_cast<int>(value));
  } else {
    wsprintf(text, "%u", value);
  }
  return setItemText(id, text);
}

// Accepts blanks, an optional minus if signed, digits and blanks, nothing else. As 0 is also a
// valid number, only *translated tells failure from zero.
UINT VQLDialog::getItemInt(int id, BOOL* translated, BOOL isSigned) const {
  if (translated != nullptr) *translated = FALSE;
  char text[64];
  if (getItem(id) == nullptr) return 0;
  getItemText(id, text, sizeof text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = isSigned && *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return 0;
  unsigned long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Checked after every digit, so the 64-bit value can't overflow however long the text is.
    if (value > UINT_MAX) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return 0;
  // The negative range is one larger: -2147483648 passes, 2147483648 does not.
  if (isSigned && value > (negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX))
    return 0;
  if (translated != nullptr) *translated = TRUE;
  // Negated in 64 bits because 2147483648 does not fit an int; -5 returns as 4294967291.
  return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL VQLDialog::setItemText(int id, LPCSTR text) const {
  HWND item = getItem(id);
  return item != nullptr ? SetWindowText(item, text) : FALSE;
}

UINT VQLDialog::getItemText(int id, LPSTR buffer, int size) const {
  // Cleared first, so a missing item leaves an empty string.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  HWND item = getItem(id);
  return item != nullptr ? static_cast<UINT>(GetWindowText(item, buffer, size)) : 0;
}

BOOL VQLDialog::checkButton(int id, UINT state) const {
  HWND item = getItem(id);
  if (item == nullptr) return FALSE;
  SendMessage(item, BM_SETCHECK, state, 0);
  return TRUE;
}

BOOL VQLDialog::checkRadioButton(int firstId, int lastId, int checkedId) const {
  // Ids must be consecutive; a checkedId outside the range clears the whole group.
  for (int id = firstId; id <= lastId; ++id)
    checkButton(id, id == checkedId ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

UINT VQLDialog::isButtonChecked(int id) const {
  return static_cast<UINT>(sendItemMessage(id, BM_GETCHECK, 0, 0));
}
