// What the pane tests share: the fixture with settings and a time limit,
// and the saved screenshot.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pane_host.h"
#include "testsupport/time_limit.h"
#include "win/testing.h"

namespace panetest {

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override { setUpPaneSettings(); }
  qor::testing::TimeLimit limit{120000};
};

// Saves the host's image as <QOR_TEST_PNG_DIR>/<suite>.<test>.png when
// that variable is set.
inline void saveImageIfAsked(const PaneHost& host) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
  EXPECT_TRUE(SaveWindowImage(host.window(), name)) << name;
}

}  // namespace panetest
