// A terminal window on COM1 (a pty, the real core) with recording
// stand-ins for every pane and service it holds.
#pragma once

#include "terminal_standins.h"
#include "terminal_test_support.h"

namespace termtest {

class SessionFixture : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    pty_ = ptyFor(1);
    ASSERT_NE(pty_, nullptr);
    w_ = open(1);
    ASSERT_NE(w_, nullptr);
    fakes_.install(w_);
  }
  void TearDown() override {
    StandIns::remove(w_);
    TerminalTest::TearDown();
  }
  LRESULT command(UINT id, LPARAM lParam = 0) {
    return SendMessage(w_->window(), WM_COMMAND, id, lParam);
  }
  LRESULT request(UINT id, const void* lParam) {
    return command(id, reinterpret_cast<LPARAM>(lParam));
  }

  qor::testing::PtyPair* pty_ = nullptr;
  TerminalWindow* w_ = nullptr;
  StandIns fakes_;
};

}  // namespace termtest
