// Start-up tests: a home folder (QORDIR) with its QOR.INI, a private
// registry store and instance folder, an install folder with the fake
// cores beside the real libraries, and a time limit for each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "shell_test_support.h"
#include "testsupport/time_limit.h"
#include "win.h"
#include "win/testing.h"

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_BIN_DIR", QOR_STARTUP_MODULE_DIR, 1);
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    std::string run = folder_ / "run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QOR_FAKE_CORE_LOG", (folder_ / "core.log").c_str(), 1);
    TakeMessageBoxRecords();
    TakeBeepRecords();
  }
  void TearDown() override { RegFlushKey(HKEY_CURRENT_USER); }

  void writeIni(const std::string& core) {
    writeAll(folder_ / "QOR.INI", "[Driver]\r\nCOMM=" + core + "\r\n");
  }
  void setStartupValue(const char* name, const char* value) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Startup", 0, nullptr,
                             0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                  static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    RegFlushKey(HKEY_CURRENT_USER);
  }
  std::string coreLog() { return readAll(folder_ / "core.log"); }

  TempFolder folder_;
  qor::testing::TimeLimit limit_{120000};
};
