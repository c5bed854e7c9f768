// The frame of the directory window's tests: a directory file in a
// temporary home, a stand-in terminal window that records each connect
// request it is sent (and takes it or not), a stand-in entry dialog, and
// the program's end recorded instead of run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "directory/net_select.h"
#include "directory_fixture.h"
#include "testsupport/time_limit.h"

namespace netselecttest {

// One CMD_DIAL as the stand-in terminal window got it.
struct DialRecord {
  int count = 0;
  int remaining = 0;
  std::vector<std::string> names;
  std::vector<int> ports;
};

class NetSelectTest : public DirectoryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file of entries named so, ids 1 up, each with a number.
  void writeEntries(const std::vector<std::string>& names);
  // Opens the window shown (as openNetSelect does); it, or null.
  NetSelectWindow* open();
  NetSelectWindow* live() const;
  // Handles this thread's messages (accelerators as the program's loop
  // does) until done() holds; false after a generous limit.
  bool pumpUntil(const std::function<bool()>& done);
  void pumpPending();
  // Selects exactly these rows, the caret on the first.
  void select(const std::vector<int>& rows);
  std::vector<int> selectedRows() const;
  int caret() const;
  // The window's picture under QOR_TEST_PNG_DIR (when set).
  void saveImage(HWND window, const std::string& what);

  HWND standIn_ = nullptr;
  qor::testing::TimeLimit limit_{240000};

 public:
  // Takes (1) or refuses (0) each request.
  static int takeRequests;
  static std::vector<DialRecord> dials;
  static int programEnds;
  // The entry dialog's answer and what it does to the entry.
  static int dialogAnswer;
  static std::function<void(NetEntry*)> dialogEdit;
  static std::vector<NetEntry> dialogEntries;  // as each dialog opened
  // Runs while the delete question is up, before its answer.
  static std::function<void()> duringQuestion;
};

}  // namespace netselecttest
