/*
 * Turns the text of dialog edit controls into checked whole numbers. Reading a field copies its
 * text, parses it against the field's range and, on failure, shows a message and puts the user
 * back in the control, so a caller only has to stop when it gets false. The typing limit is
 * derived from the same range but merely shortens the input. A service field accepts either a name
 * or a port number.
 */
#include "settings/number_field.h"

#include <algorithm>
#include <string>

#include "resource_ids.h"
#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

constexpr int kFieldTextBytes = 64;
constexpr int kLabelBytes = 128;
constexpr int kBoxBytes = 512;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The label of a field: the static just before it in the template, without
// its mnemonic mark and a closing colon.
std::string labelOf(HWND field) {
  // The previous sibling in window order is the control placed before this one in the template. If
  // it is not a static, the label stays empty and the message goes without one.
  HWND before = GetWindow(field, GW_HWNDPREV);
  char name[16] = "";
  if (before == nullptr || GetClassName(before, name, sizeof name) == 0 ||
      lstrcmpi(name, "STATIC") != 0)
    return {};
  char text[kLabelBytes] = "";
  GetWindowText(before, text, sizeof text);
  std::string label;
  for (const char* p = text; *p != '\0'; ++p) {
    // A two-byte character is copied as a pair, so its second byte is never examined as a mark of
    // its own. The test on p[1] keeps a stray lead byte at the end from stepping over the
    // terminator.
    if (QorIsLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      label += p[0];
      label += p[1];
      ++p;
      continue;
    }
    // With the trimming below, "&Port: " becomes "Port".
    if (*p != '&') label += *p;
  }
  while (!label.empty() && (label.back() == ':' || isBlank(label.back()))) label.pop_back();
  return label;
}

// A letter, then letters, digits and hyphens.
bool isServiceName(LPCSTR text) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // This also turns away an empty text, whose first character is the terminator.
  if (!letter(text[0])) return false;
  for (LPCSTR p = text + 1; *p != '\0'; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '-') return false;
  return true;
}

// Counts characters, the minus sign included: -120 gives 4 and 0 gives 1.
int digitsOf(int64_t n) {
  int digits = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

// Takes blanks, an optional minus, digits and blanks again, so " -12 " is -12 while "+5", "1.5"
// and "12a" are refused. The output is written only on success.
bool parseNumberText(LPCSTR text, int64_t minimum, int64_t maximum, int64_t* value) {
  LPCSTR p = text;
  while (isBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return false;
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    // Checked after each digit, so the next multiplication starts from at most 2 to the 40th and
    // cannot overflow 64 bits.
    if (number > (int64_t{1} << 40)) return false;
  }
  while (isBlank(*p)) ++p;
  if (*p != '\0') return false;
  if (negative) number = -number;
  if (number < minimum || number > maximum) return false;
  *value = number;
  return true;
}

// A missing control leaves the text empty and is therefore refused like an empty field.
bool readNumberField(HWND dialog, const NumberField& field, int64_t* value) {
  HWND control = GetDlgItem(dialog, field.id);
  char text[kFieldTextBytes] = "";
  if (control != nullptr) GetWindowText(control, text, sizeof text);
  if (parseNumberText(text, field.minimum, field.maximum, value)) return true;
  char box[kBoxBytes] = "";
  if (field.refusal != nullptr) {
    lstrcpyn(box, field.refusal, sizeof box);
  } else {
    char format[kBoxBytes] = "";
    loadText(IDS_NUMBER_OUT_OF_RANGE, format, sizeof format);
    const std::string label = control != nullptr ? labelOf(control) : std::string();
    const std::string low = std::to_string(field.minimum);
    const std::string high = std::to_string(field.maximum);
    wsprintf(box, format, label.c_str(), low.c_str(), high.c_str());
  }
  MessageBox(dialog, box, nullptr, MB_OK | MB_ICONEXCLAMATION);
  // The message box runs its own message loop, during which the dialog may have been destroyed.
  if (control != nullptr && IsWindow(dialog)) {
    SetFocus(control);
    // Selects the whole text so that typing replaces it.
    SendMessage(control, EM_SETSEL, 0, -1);
  }
  return false;
}

// Stops at the first refused field, so one message appears at a time. Values before it are already
// written, and a caller that gets false should use none of them.
bool readNumberFields(HWND dialog, const NumberField* fields, int count, int64_t* values) {
  for (int i = 0; i < count; ++i)
    if (!readNumberField(dialog, fields[i], &values[i])) return false;
  return true;
}

void limitNumberField(HWND dialog, const NumberField& field) {
  // The longer end of the range decides: -5 to 100 allows 3 characters. With 0 to 65535 the user
  // can still type 99999, which readNumberField then refuses.
  const int digits = std::max(digitsOf(field.minimum), digitsOf(field.maximum));
  SendDlgItemMessage(dialog, field.id, EM_LIMITTEXT, static_cast<WPARAM>(digits), 0);
}

bool readServiceField(HWND dialog, int id) {
  char text[kFieldTextBytes] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  // A name is judged by its form alone and not looked up. "telnet" passes here, while "23" goes on
  // to the port check and "a_b" is refused there.
  if (isServiceName(text)) return true;
  int64_t port = 0;
  return readNumberField(dialog, NumberField{id, 1, 65535}, &port);
}
