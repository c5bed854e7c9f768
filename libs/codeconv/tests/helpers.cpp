/*
 * Runs strings through the converter a byte at a time and runs shell commands over temporary
 * files, so that tests can compare whole outputs. Decoding and encoding share the same two loops,
 * which take a convert function and its matching hand-out function as pointers; one loop joins the
 * bytes handed out, the other records what each input byte produced. Each conversion starts from a
 * new state, so nothing carries over between calls.
 */
#include "helpers.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"

namespace codeconv_test {
namespace {

using Convert = BOOL (*)(BYTE, CodeConvState*);
using HandOut = BOOL (*)(BYTE*, CodeConvState*);

// The same modes go into both pairs of arguments, so one state serves decoding and encoding alike.
CodeConvState makeState(DWORD code, Modes modes) {
  CodeConvState state;
  SetDBCSCode(&state, code, 0, modes.cr, modes.lf, modes.cr, modes.lf);
  return state;
}

std::string convertAll(Convert convert, HandOut handOut, DWORD code, std::string_view in,
                       Modes modes) {
  CodeConvState state = makeState(code, modes);
  std::string out;
  out.reserve(in.size() * 2);
  for (char c : in) {
    // Zero means there is nothing to fetch. Otherwise handOut is called until it returns 0 before
    // the next byte goes in. What the state still holds when the input ends is not part of the
    // result.
    if (!convert(static_cast<BYTE>(c), &state)) continue;
    BYTE b;
    while (handOut(&b, &state)) out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string traceAll(Convert convert, HandOut handOut, DWORD code, std::string_view in,
                     Modes modes) {
  CodeConvState state = makeState(code, modes);
  std::string trace;
  for (char c : in) {
    if (!trace.empty()) trace += ' ';
    trace += toHex(std::string(1, c));
    if (!convert(static_cast<BYTE>(c), &state)) {
      trace += ":0";
      continue;
    }
    trace += ":1=";
    std::string out;
    BYTE b;
    while (handOut(&b, &state)) out.push_back(static_cast<char>(b));
    trace += toHex(out);
  }
  return trace;
}

}  // namespace

std::string decodeAll(DWORD code, std::string_view in, Modes modes) {
  return convertAll(DecodeChar, DecodeCharBack, code, in, modes);
}
std::string encodeAll(DWORD code, std::string_view in, Modes modes) {
  return convertAll(EncodeChar, EncodeCharBack, code, in, modes);
}
std::string decodeTrace(DWORD code, std::string_view in, Modes modes) {
  return traceAll(DecodeChar, DecodeCharBack, code, in, modes);
}
std::string encodeTrace(DWORD code, std::string_view in, Modes modes) {
  return traceAll(EncodeChar, EncodeCharBack, code, in, modes);
}

std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    // Without the cast a byte such as 0xB1 could be a negative char and index before the digits.
    const auto b = static_cast<unsigned char>(c);
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::string fromHex(std::string_view hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    // Setting bit 0x20 turns capitals into small letters, so B and b both give 11; g gives 16 and
    // is rejected below.
    const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
    if (value < 0 || value > 15) throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | value));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digits");
  return bytes;
}

ToolResult runCommand(const std::string& commandLine, std::string_view input) {
  ToolResult result;
  const qor::testing::TempFolder folder("codeconv-test");
  if (!folder.ok()) return result;
  const std::string in = folder / "in";
  const std::string out = folder / "out";
  const std::string err = folder / "err";
  {
    // The enclosing block closes the file, and so flushes it, before the shell opens it.
    std::ofstream file(in, std::ios::binary);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  // The parentheses make the redirections hold for the whole command line, even if it is a
  // pipeline.
  const std::string shell = "( " + commandLine + " ) <'" + in + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(shell.c_str());
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.out = qor::testing::contentsOf(out);
  result.err = qor::testing::contentsOf(err);
  return result;
}

std::string qorconvPath() {
  // The environment variable, when set, overrides the folder fixed at build time.
  const char* bin = std::getenv("QOR_BIN_DIR");
  return std::string(bin != nullptr ? bin : QOR_BIN_DIR) + "/qorconv";
}

}  // namespace codeconv_test
