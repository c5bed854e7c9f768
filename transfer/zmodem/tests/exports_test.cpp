// The plug-in as the host sees it: loaded by name, its exports bound, its
// records read through GetInfoAddr.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xfer_contract.h"

namespace {

// Gives each test its own load of the library: SetUp resolves the exports into typed pointers, and
// the test creates a context with initialize and examines it. The test then hands the context to
// release, which unloads the library and frees the context, so after that neither the context nor
// an export may be used. TearDown unloads only when a test stopped before reaching release.
class ZmodemPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORZ32.so").c_str());
    ASSERT_NE(module, nullptr);
    initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
    cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
    getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
    ASSERT_TRUE(initialize && cancel && getInfoAddr);
    ASSERT_TRUE(GetProcAddress(module, "Download") && GetProcAddress(module, "Upload") &&
                GetProcAddress(module, "LibMain"));
  }
  // The host frees the context after the library, as the transfer window does.
  void release(void* context) {
    FreeLibrary(module);
    // Null tells TearDown that the library is already unloaded, so it is not freed twice.
    module = nullptr;
    // The handle is looked up from the bare pointer, so the context must be a global memory block.
    // GlobalFree returns null on success.
    GlobalUnlock(GlobalHandle(context));
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  XferInitializeProc initialize = nullptr;
  XferCancelProc cancel = nullptr;
  XferGetInfoAddrProc getInfoAddr = nullptr;
  HWND window = reinterpret_cast<HWND>(1);
};

TEST_F(ZmodemPlugin, ReceivingLeavesTheStatusZeroAndFillsTheDescription) {
  void* context = initialize(window, 1, 16, nullptr);
  ASSERT_NE(context, nullptr);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  const TransferStatus zero{};
  // Compares every byte, so any field that initialize sets for a receiving context fails here.
  EXPECT_EQ(std::memcmp(status, &zero, sizeof zero), 0);
  const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
  EXPECT_EQ(info->size, 50);
  EXPECT_STREQ(info->productName, "QOR");
  EXPECT_STREQ(info->protocolName, "Zmodem");
  EXPECT_EQ(info->nameStringId, 257);
  EXPECT_EQ(info->pluginNumber, 4);
  EXPECT_EQ(info->interfaceNumber, 3u);
  EXPECT_EQ(info->firstRequest, 0x2000u);
  EXPECT_EQ(info->lastRequest, 0x2818u);
  // Only 0 and 1 select a record; an index on either side of them gives null.
  EXPECT_EQ(getInfoAddr(context, 2), nullptr);
  EXPECT_EQ(getInfoAddr(context, -1), nullptr);
  release(context);
}

TEST_F(ZmodemPlugin, SendingCopiesTheNameOnly) {
  void* context = initialize(window, 0, 5, "up/load.bin");
  ASSERT_NE(context, nullptr);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  EXPECT_STREQ(status->localPath, "up/load.bin");
  // Initialize neither derives a display name from the path nor opens the file.
  EXPECT_EQ(status->displayName[0], 0);
  EXPECT_EQ(status->fileHandle, 0u);
  release(context);
}

TEST_F(ZmodemPlugin, CancelOnlySetsTheFlag) {
  void* context = initialize(window, 1, 5, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(cancel(context), context);
  // The cast works only while the head lies at the very start of the context.
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 1);
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->hostWindow, window);
  release(context);
}

}  // namespace
