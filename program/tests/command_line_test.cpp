// Options and the remainder of the command line.
#include <gtest/gtest.h>

#include <string>

#include "program/startup.h"

namespace {

struct OptionCase {
  const char* line;
  char letter;
  int found;
  const char* after;
};

TEST(StartupCommandLine, TakeOptionTable) {
  const OptionCase cases[] = {
      {"-T", 'T', 1, ""},
      {"/T", 'T', 1, ""},
      {"abc -T def", 'T', 1, "abc  def"},
      {"-t", 'T', 0, "-t"},                    // case matters
      {"\"-T\"", 'T', 0, "\"-T\""},            // inside quotes
      {"\"a b\" -N x", 'N', 1, "\"a b\"  x"},  // after a closed quote
      {"\"open -T", 'T', 0, "\"open -T"},      // unclosed quote runs to the end
      {"--T", 'T', 0, "--T"},                  // the character after '-' is skipped
      {"-", 'T', 0, "-"},
      {"\x82\x2dT", 'T', 0, "\x82\x2dT"},  // not reached: trail byte of a double-byte pair
      {"\x82", 'T', 0, "\x82"},            // lead byte at the very end
      {"-N -T", 'T', 1, "-N "},
      {"", 'T', 0, ""},
  };
  for (const OptionCase& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(takeOption(line.data(), c.letter), c.found) << c.line;
    EXPECT_STREQ(line.c_str(), c.after) << c.line;
  }
}

struct StripCase {
  const char* line;
  const char* remainder;
};

TEST(StartupCommandLine, StripOptionsTable) {
  const StripCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"Host A", "HostA"},       // blanks outside quotes go
      {"\"Host A\"", "Host A"},  // a quoted part keeps them
      {"-N \"Host A\"", "Host A"},
      {"-x Host", "Host"},  // a minus sign drops the next character
      {"\"unclosed name", "unclosed name"},
      {"a\tb\x01"
       "c",
       "abc"},
      {"\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b"},  // double-byte text whole
      {"-", ""},
  };
  for (const StripCase& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(stripOptions(line.data()), static_cast<unsigned char>(c.remainder[0])) << c.line;
    EXPECT_STREQ(line.c_str(), c.remainder) << c.line;
  }
}

TEST(StartupCommandLine, LongRemainderIsCutInsideItsBuffer) {
  std::string line(600, 'a');
  line += "\x93\xfa";
  stripOptions(line.data());
  EXPECT_EQ(std::string(line.c_str()).size(), static_cast<size_t>(kRemainderBytes - 1));
  // A double-byte character at the cut is left out whole.
  std::string pairs(254, 'b');
  pairs += "\x93\xfa";
  stripOptions(pairs.data());
  EXPECT_EQ(std::string(pairs.c_str()), std::string(254, 'b'));
}

}  // namespace
