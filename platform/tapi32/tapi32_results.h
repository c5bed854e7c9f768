// A modem's result lines, read from its bytes one at a time.
#pragma once

#include <cstddef>
#include <string>

#include "win.h"

namespace qor::tapi {

// Modem results and what a dial that ends with one gives.
enum class Result { none, ok, connect, busy, noAnswer, noDialTone, noCarrier, error };

// The longest line kept; the bytes past it are dropped up to the line end.
constexpr size_t kMaxResultLine = 256;

// The result a whole line stands for ("CONNECT..." or one of the fixed
// words), else Result::none.
Result classify(const std::string& line);
// The LINEDISCONNECTMODE_ a dial ending with the result reports.
DWORD disconnectMode(Result result);

class ResultLines {
 public:
  // Takes one byte: the result of the line a CR or LF ends, else (a byte
  // within a line, an empty line, a line that is no result) Result::none.
  Result take(char c);
  // The line so far.
  const std::string& pending() const { return line_; }

 private:
  std::string line_;
};

}  // namespace qor::tapi
