// A number field of a dialog read back on OK: the whole text must be a
// decimal number within the field's range.  A field that holds letters, a
// typo or nothing is refused in a box that names the field (the label
// before it in the template) and its range, the focus goes to the field
// with its text selected, and the caller keeps the value it had.
#pragma once

#include <cstdint>

#include "win.h"

struct NumberField {
  int id;
  int64_t minimum;
  int64_t maximum;
  // The box's text instead of the one naming the field and range (null:
  // that one).
  LPCSTR refusal = nullptr;
};

// The decimal number of a text (blanks around it allowed) within
// [minimum, maximum]; false for anything else.
bool parseNumberText(LPCSTR text, int64_t minimum, int64_t maximum, int64_t* value);

// The field's number; false after the refusal described above.
bool readNumberField(HWND dialog, const NumberField& field, int64_t* value);

// Reads every field into values (in the order given, values[i] for
// fields[i]); at the first refused field stops with false and the values
// of the later fields untouched.
bool readNumberFields(HWND dialog, const NumberField* fields, int count, int64_t* values);

// Limits the field's typing to the digits of its range.
void limitNumberField(HWND dialog, const NumberField& field);

// A network service field (a telnet port): a service name (a letter, then
// letters, digits and hyphens) or a port number from 1 to 65535, refused
// otherwise as a number field is.
bool readServiceField(HWND dialog, int id);
