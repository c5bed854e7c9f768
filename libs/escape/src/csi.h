// Handling of a complete control sequence (ESC [ parameters final): the
// final byte selects a handler, the handler reads the parameters.
#pragma once

#include "decoder.h"

namespace qoresc {

enum class CsiResult {
  Consumed,  // the sequence is used up (with or without commands)
  Released,  // the parameters were rejected: display the sequence
  Unknown,   // no handler for this final byte: display the sequence
};

// params: the bytes between ESC [ and the final byte.  May change the
// colour and position fields of state; appends commands to out.
CsiResult handleCsi(EscapeState& state, const char* params, int length, char final, Outcome& out);

// One ';'-separated parameter.
struct Param {
  DWORD value = 0;    // saturates at ESCAPE_PARAM_MAX; 0 when empty
  bool empty = true;  // no digits
  bool valid = true;  // digits only
};

// Walks the parameters one by one; "" is one empty parameter.
class ParamReader {
 public:
  ParamReader(const char* params, int length) : pos_(params), end_(params + length) {}
  bool next(Param& param);

 private:
  const char* pos_;
  const char* end_;
  bool done_ = false;
};

// The decimal number at the start of params (up to the first non-digit);
// fallback when there is none.
DWORD leadingNumber(const char* params, int length, DWORD fallback);

}  // namespace qoresc
