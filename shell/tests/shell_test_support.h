// Shared pieces of the shell tests: a temporary folder, a private registry
// store per test, and a resource library loaded for a test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/resource.h"
#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

using qor::testing::TempFolder;

inline std::string readAll(const std::string& path) { return qor::testing::contentsOf(path); }

inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A test with its own registry store file and no resource library bound.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    unbindResourceLibrary();
  }
  void TearDown() override {
    unbindResourceLibrary();
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
    // Any change left unsaved goes to this test's file, not the next one's.
    RegFlushKey(HKEY_CURRENT_USER);
  }
  // Loads and binds a test resource library by name (QorShellRes or
  // QorShellNoRes); true when it is bound.
  bool bindTestLibrary(const char* name) {
    std::string path = std::string(QOR_SHELL_TEST_MODULE_DIR) + "/" + name + ".so";
    library_ = LoadLibrary(path.c_str());
    return library_ != nullptr && bindResourceLibrary(library_) == 1;
  }
  HKEY createKey(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                   &disposition);
    return key;
  }
  bool keyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  void setString(HKEY key, const char* name, const std::string& text) {
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
  }
  void setDword(HKEY key, const char* name, DWORD value) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  std::string getString(HKEY key, const char* name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != 0)
      return "<missing>";
    return buffer;
  }

  TempFolder folder_;
  HMODULE library_ = nullptr;
};
