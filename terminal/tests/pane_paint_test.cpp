// The pane's window: what it paints agrees with its cells.
#include <gtest/gtest.h>

#include "pane_host.h"
#include "pane_time_limit.h"
#include "win/testing.h"

namespace {

using panetest::PaneHost;

class PanePaint : public ::testing::Test {
 protected:
  void SetUp() override { panetest::setUpPaneSettings(); }
  panetest::TimeLimit limit{20000};
};

TEST_F(PanePaint, TextReachesTheCells) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.feed("hello\r\n\x1b[31;42mworld");
  panetest::pumpPending();
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 0), "hello");
}

}  // namespace
