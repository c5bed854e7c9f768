// A fresh folder per test, made the current folder, with helpers to run
// the tool and to set file times.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"
#include "zrp_test_util.h"

class ZrpFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the tool with `args`; its texts land in console_.
  int run(const std::vector<std::string>& args);
  // Sets the last-write time of `name` to the given UTC time.
  static void setTime(const std::string& name, int year, int month, int day, int hour, int minute,
                      int second, int milliseconds);
  static std::string timeText(const std::string& name);  // as stored in an entry
  // Names in the folder, sorted.
  std::vector<std::string> names() const;

  std::unique_ptr<qor::testing::TempFolder> folder_;
  std::string dir_;
  std::string previous_;
  RecordingConsole console_;
};
