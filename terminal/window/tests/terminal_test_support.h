// Terminal window tests: the program's services brought up as start-up
// does (a private home folder, registry store and resource library, the
// real core), a pty standing for a serial port, bounded message pumps and
// a time limit for each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/terminal_window.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace termtest {

// Text through a system converter (iconv or nkf): its output, empty when
// the program is missing or failed.
std::string convertWith(const std::string& command, const std::string& utf8);

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The core named in QOR.INI (none: the default core).
  virtual const char* coreName() const { return nullptr; }

  // A pty for COMn (QOR_COMn), raw; null when none can be had.
  qor::testing::PtyPair* ptyFor(int com);
  // Opens the session's window; the object, or null (the reason in the
  // test's failure).
  TerminalWindow* open(int session);
  // Handles messages until done() holds or limitMs pass; false on the limit.
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 30000);
  // The text of a screen row (UTF-8, trailing blanks removed).
  std::string row(TerminalWindow* window, int r) const;
  // Bytes to the host side of COMn's pty, then pumped until row r reads
  // `expected`; the row as it ended.
  std::string showOn(TerminalWindow* window, int com, const std::string& bytes, int r,
                     const std::string& expected);
  void closeWindow(TerminalWindow* window);

  std::unique_ptr<qor::testing::TimeLimit> limit_;
  std::unique_ptr<qor::testing::TempFolder> folder_;
  std::vector<std::unique_ptr<qor::testing::PtyPair>> ptys_;
};

}  // namespace termtest
