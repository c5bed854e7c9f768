// The plug-in as the host sees it: loaded by name, its exports bound, its
// records read through GetInfoAddr.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "xy_context.h"

namespace {

namespace fs = std::filesystem;

// Runs each test against the real shared library: SetUp loads it and binds its exports, the test
// gets a context from initialize and reads it through getInfoAddr or a cast, and release unloads
// the library and then frees the context. The bound pointers are dead after release, so a test
// that goes on must call SetUp again first.
class XymodemPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORXY32.so").c_str());
    ASSERT_NE(module, nullptr);
    initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
    getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
    ASSERT_TRUE(initialize && getInfoAddr);
    ASSERT_TRUE(GetProcAddress(module, "Download") && GetProcAddress(module, "Upload") &&
                GetProcAddress(module, "Cancel") && GetProcAddress(module, "LibMain"));
  }
  // The host frees the context after the library, as the transfer window does.
  void release(void* context) {
    FreeLibrary(module);
    // Null tells TearDown that the library is already unloaded, so it is not freed twice.
    module = nullptr;
    GlobalUnlock(GlobalHandle(context));
    // GlobalFree returns null on success, so this also shows that the context is global memory
    // that outlives the library.
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  XferInitializeProc initialize = nullptr;
  XferGetInfoAddrProc getInfoAddr = nullptr;
  // Not a real window, just a non-null value to pass as the host's handle.
  HWND window = reinterpret_cast<HWND>(1);
};

TEST_F(XymodemPlugin, YmodemReceiverTakesNoFileAndDescribesItself) {
  void* context = initialize(window, 1, 3, "ignored");
  ASSERT_NE(context, nullptr);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  const TransferStatus zero{};
  // Comparing the whole record catches the name "ignored" if a receiver ever stored it in
  // localPath.
  EXPECT_EQ(std::memcmp(status, &zero, sizeof zero), 0);
  EXPECT_EQ(static_cast<xymodem::XymodemContext*>(context)->mode, 0x09);
  const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
  EXPECT_EQ(info->size, 50);
  EXPECT_STREQ(info->productName, "QOR");
  EXPECT_STREQ(info->protocolName, "X/Ymodem");
  EXPECT_EQ(info->nameStringId, 257);
  EXPECT_EQ(info->pluginNumber, 3);
  EXPECT_EQ(info->interfaceNumber, 3u);
  EXPECT_EQ(getInfoAddr(context, 2), nullptr);
  EXPECT_EQ(getInfoAddr(context, -1), nullptr);
  release(context);
}

TEST_F(XymodemPlugin, SenderTakesTheFileAndUnknownTypesStartNothing) {
  void* context = initialize(window, 0, 10, "/some/file.bin");
  ASSERT_NE(context, nullptr);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  EXPECT_STREQ(status->localPath, "/some/file.bin");
  release(context);
  SetUp();
  // A null result leaves no context to free, so TearDown alone unloads the library here.
  EXPECT_EQ(initialize(window, 0, 5, "/some/file.bin"), nullptr);
  EXPECT_EQ(initialize(window, 1, 16, "/some/file.bin"), nullptr);
}

TEST_F(XymodemPlugin, FlyingBurstComesFromTheIniFileInTheConfigurationFolder) {
  std::string pattern = (fs::temp_directory_path() / "xyini-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const char* before = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv; before then serves only as a
  // was-it-set flag.
  const std::string saved = before ? before : "";
  setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  fs::create_directories(fs::path(pattern) / "qor");
  // No file: the default.
  void* context = initialize(window, 1, 14, "/x");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(static_cast<xymodem::XymodemContext*>(context)->flyingBurst, 10);
  release(context);
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // initialize runs.
  std::ofstream(fs::path(pattern) / "qor" / "QORXY.INI") << "[Option]\r\nFlying=4\r\n";
  SetUp();
  context = initialize(window, 1, 15, "/x");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(static_cast<xymodem::XymodemContext*>(context)->flyingBurst, 4);
  release(context);
  if (before) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(pattern);
}

}  // namespace
