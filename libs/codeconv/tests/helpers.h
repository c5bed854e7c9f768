// Helpers of the converter tests: whole-string conversion through the
// exports, hex formatting, and running the tool and the reference programs.
#pragma once

#include <string>
#include <string_view>

#include "codeconv.h"
#include "testsupport/programs.h"

namespace codeconv_test {

struct Modes {
  DWORD cr = kNewlineKeep;
  DWORD lf = kNewlineKeep;
};

// Every byte through DecodeChar/DecodeCharBack (EncodeChar/EncodeCharBack).
std::string decodeAll(DWORD code, std::string_view in, Modes modes = {});
std::string encodeAll(DWORD code, std::string_view in, Modes modes = {});

// One entry per input byte: "xx:0" when the call returned 0, "xx:1=yyzz" with
// the bytes handed out when it returned 1.  Entries are separated by spaces.
std::string decodeTrace(DWORD code, std::string_view in, Modes modes = {});
std::string encodeTrace(DWORD code, std::string_view in, Modes modes = {});

std::string toHex(std::string_view bytes);
// "1b 24 42" or "1b2442" (spaces ignored) to bytes.
std::string fromHex(std::string_view hex);

struct ToolResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs a shell command line with `input` on standard input.
ToolResult runCommand(const std::string& commandLine, std::string_view input);
// Whether a program is on the search path.
using qor::testing::haveProgram;
// The qorconv tool in the install folder.
std::string qorconvPath();

}  // namespace codeconv_test
