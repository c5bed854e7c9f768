// A modem's result lines.
#include "tapi32_results.h"

#include "tapi.h"

namespace qor::tapi {
namespace {

// Turns a modem's bytes into results: take gathers a line, classify looks it up once a CR or LF
// ends it, and disconnectMode maps the outcome of a failed dial to the mode the application is
// given.
struct ResultName {
  const char* text;
  Result result;
};
constexpr ResultName kResults[] = {
    {"OK", Result::ok},
    {"BUSY", Result::busy},
    {"NO ANSWER", Result::noAnswer},
    {"NO DIALTONE", Result::noDialTone},
    {"NO DIAL TONE", Result::noDialTone},
    {"NO CARRIER", Result::noCarrier},
    {"ERROR", Result::error},
};

}  // namespace

Result classify(const std::string& line) {
  // Matched by prefix because a speed may follow, as in "CONNECT 9600"; the table's words must
  // match the whole line.
  if (line.rfind("CONNECT", 0) == 0) return Result::connect;
  for (const ResultName& r : kResults) {
    if (line == r.text) return r.result;
  }
  return Result::none;
}

DWORD disconnectMode(Result result) {
  switch (result) {
    case Result::busy:
      return LINEDISCONNECTMODE_BUSY;
    case Result::noAnswer:
      return LINEDISCONNECTMODE_NOANSWER;
    case Result::noDialTone:
      return LINEDISCONNECTMODE_NODIALTONE;
    case Result::noCarrier:
      return LINEDISCONNECTMODE_UNAVAIL;
    case Result::error:
      return LINEDISCONNECTMODE_BADADDRESS;
    default:  // no answer at all within the time limit
      return LINEDISCONNECTMODE_UNKNOWN;
  }
}

Result ResultLines::take(char c) {
  if (c != '\r' && c != '\n') {
    if (line_.size() < kMaxResultLine) line_ += c;
    return Result::none;
  }
  // The swap empties line_ for the next line, so the LF of a CR LF pair classifies an empty
  // string, which gives none.
  std::string line;
  line.swap(line_);
  return classify(line);
}

}  // namespace qor::tapi
