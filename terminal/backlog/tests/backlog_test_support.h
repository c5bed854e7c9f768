// Helpers of the backlog tests: Shift-JIS text from iconv, other programs
// as filters, a ring filled from text.
#pragma once

#include <string>
#include <vector>

#include "terminal/backlog_ring.h"

namespace backlog_test {

// The bytes a program writes for the given standard input ("" when it
// fails or is missing).
std::string filter(const std::string& command, const std::string& input);
// UTF-8 text as Shift-JIS (CP932), by iconv.
std::string sjis(const std::string& utf8);
// Every line of a ring, oldest first.
std::vector<std::string> lines(const BacklogRing& ring);
std::string writeFile(const std::string& path, const std::string& bytes);

}  // namespace backlog_test

#define BACKLOG_NEEDS_ICONV()                                                                  \
  if (::backlog_test::sjis("a") != "a") {                                                      \
    GTEST_SKIP() << "SKIPPED LOUDLY: iconv (Debian libc-bin) is not installed or lacks CP932"; \
  }
