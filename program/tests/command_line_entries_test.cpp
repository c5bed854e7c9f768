// The directory entry names at the end of the program's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/first_windows.h"

namespace {

struct NamesCase {
  const char* line;
  std::vector<std::string> names;
};

TEST(CommandLineEntries, NamesAreSplitByBlanksAndQuotes) {
  const NamesCase cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"\"Host A\" B", {"Host A", "B"}},
      {"A\x01"
       "B\x1f"
       "C",
       {"A", "B", "C"}},
      {"\"a b\"c", {"a b", "c"}},
      {"x\"y z\"", {"x\"y", "z\""}},
      {"\"open to the end", {"open to the end"}},
      {"\"\" next", {"", "next"}},
      // Shift-JIS names stay whole, trail bytes included.
      {"\x93\xfa\x96\x7b \"\x83\x7a\x83\x58\x83\x67 2\"",
       {"\x93\xfa\x96\x7b", "\x83\x7a\x83\x58\x83\x67 2"}},
  };
  for (const NamesCase& c : cases) EXPECT_EQ(commandLineEntryNames(c.line), c.names) << c.line;
  EXPECT_TRUE(commandLineEntryNames(nullptr).empty());
}

}  // namespace
