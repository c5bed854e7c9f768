// qorscreen: feeds standard input through the code converter, the escape
// decoder and the screen pane as a terminal session does (no window is
// shown) and prints the screen afterwards.
//
//   qorscreen [--code CODE] [--term none|pc98|ansi|vt100] [--cols N] [--rows N] [--attrs]
//
// CODE: auto, oldjis, newjis, necjis, euc, sjis (default sjis); the terminal
// type defaults to vt100, the size to 80 columns and 24 rows (the pane
// limits both to what its ring holds).  Output: one line per screen row,
// text as UTF-8 without trailing blanks; with --attrs an empty line and then
// one line per row with each cell's background and foreground byte in hex
// ("BBFF", cells up to the end of the row's text).
// Exit status: 0 done, 1 read failure or no memory, 2 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "terminal/screen_session.h"

namespace {

constexpr const char kUsage[] =
    "usage: qorscreen [--code auto|oldjis|newjis|necjis|euc|sjis] [--term none|pc98|ansi|vt100]"
    " [--cols N] [--rows N] [--attrs]\n";
// Rows beyond this are refused rather than allocated.
constexpr long kMostRows = 1000;
constexpr long kMostColumns = 100000;

struct Options {
  ScreenSessionOptions session;
  bool attributes = false;
};

template <size_t N>
std::optional<int> indexOf(const std::string_view (&names)[N], std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<long> parseCount(std::string_view text, long most) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

std::optional<Options> parseArguments(int argc, char** argv) {
  static constexpr std::string_view kCodes[] = {"auto",   "oldjis", "newjis",
                                                "necjis", "euc",    "sjis"};
  static constexpr std::string_view kTerms[] = {"none", "pc98", "ansi", "vt100"};
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--attrs") {
      options.attributes = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (arg == "--code") {
      const auto code = indexOf(kCodes, value);
      if (!code) return std::nullopt;
      options.session.code = static_cast<DWORD>(*code);
    } else if (arg == "--term") {
      const auto term = indexOf(kTerms, value);
      if (!term) return std::nullopt;
      options.session.terminalType = *term;
    } else if (arg == "--cols") {
      const auto n = parseCount(value, kMostColumns);
      if (!n) return std::nullopt;
      options.session.columns = static_cast<int>(*n);
    } else if (arg == "--rows") {
      const auto n = parseCount(value, kMostRows);
      if (!n) return std::nullopt;
      options.session.rows = static_cast<int>(*n);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseArguments(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  ScreenSession session;
  if (!session.open(options->session)) {
    std::fputs("qorscreen: out of memory\n", stderr);
    return 1;
  }
  static BYTE input[1 << 16];
  size_t got;
  while ((got = std::fread(input, 1, sizeof input, stdin)) != 0) session.feed(input, got);
  if (std::ferror(stdin) != 0) {
    std::fputs("qorscreen: reading failed\n", stderr);
    return 1;
  }
  for (const std::string& row : session.textRows()) std::printf("%s\n", row.c_str());
  if (options->attributes) {
    std::printf("\n");
    for (const std::string& row : session.attributeRows()) std::printf("%s\n", row.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
