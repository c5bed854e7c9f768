// Shared set-up of the directory tests: a temporary home folder with its
// own registry store, the settings at their defaults with the global
// blocks, five serial ports and the Japanese resource library bound.
#pragma once

#include <ctime>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "shell/home.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

// The time of a local clock reading (summer time as the zone says).
inline time_t localAt(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    computeHomeDirectory();
    ASSERT_EQ(allocGlobalBlocks(), 1);
    setDefaultSettings();
    serialPortCount = 5;
    library_ = LoadLibrary(QOR_DIRECTORY_RESJP);
    ASSERT_NE(library_, nullptr);
    ASSERT_EQ(bindResourceLibrary(library_), 1);
    net_ = folder_ / "QOR.NET";
  }
  void TearDown() override {
    unbindResourceLibrary();
    if (library_ != nullptr) FreeLibrary(library_);
    freeGlobalBlocks();
    if (!savedZone_.empty()) setZone(savedZone_ == "-" ? nullptr : savedZone_.c_str());
  }

  // Whether the system has the zone's rules (Debian package tzdata).
  static bool haveZone(const char* zone) {
    return access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK) == 0;
  }
  // Local time follows this zone until the test ends (null: the system's).
  void setZone(const char* zone) {
    if (savedZone_.empty()) {
      const char* old = getenv("TZ");
      savedZone_ = old != nullptr ? old : "-";
    }
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string contents(const std::string& path) { return qor::testing::contentsOf(path); }

  qor::testing::TempFolder folder_{"qordir"};
  std::string net_;
  HMODULE library_ = nullptr;
  std::string savedZone_;
};

// In a test body: skips the test, loudly, without the zone's rules.
#define QOR_SKIP_WITHOUT_ZONE(zone)                        \
  if (DirectoryTest::haveZone(zone)) {                     \
  } else                                                   \
    GTEST_SKIP() << "SKIPPED LOUDLY: time zone " << (zone) \
                 << " is not installed (Debian package tzdata)"
