// The plug-in as the host sees it: loaded by name, its exports bound, its
// records read through GetInfoAddr.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xfer_contract.h"

namespace {

TEST(BplusPlugin, InitializeResetsTheStatusWhateverTheArgumentsAndDescribesItself) {
  HMODULE module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORBPL32.so").c_str());
  ASSERT_NE(module, nullptr);
  auto initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
  auto cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
  auto getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
  // Download, Upload and LibMain are only looked up, not called, so no session runs here.
  ASSERT_TRUE(initialize && cancel && getInfoAddr && GetProcAddress(module, "Download") &&
              GetProcAddress(module, "Upload") && GetProcAddress(module, "LibMain"));
  char buffer[16];
  // LoadString returns the number of characters copied, 0 when the string is missing; the text
  // must match the INI name in kPlugin.
  EXPECT_GT(LoadString(module, 258, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "QORBPL.INI");
  const TransferStatus zero{};
  for (int receiving = 0; receiving < 2; ++receiving) {
    void* context = initialize(reinterpret_cast<HWND>(1), receiving, 6, "/tmp/ignored.bin");
    ASSERT_NE(context, nullptr);
    // Index 0 gives the status record, compared byte for byte, so a single nonzero byte fails.
    EXPECT_EQ(std::memcmp(getInfoAddr(context, 0), &zero, sizeof zero), 0);
    const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
    // The braces pass a copy, because EXPECT_EQ takes references and a packed field cannot be
    // bound to one.
    EXPECT_EQ(uint16_t{info->size}, 50);
    EXPECT_STREQ(info->productName, "QOR");
    EXPECT_STREQ(info->protocolName, "BPlus");
    EXPECT_EQ(uint16_t{info->pluginNumber}, 4);
    EXPECT_EQ(uint32_t{info->interfaceNumber}, 3u);
    EXPECT_EQ(uint32_t{info->firstRequest}, 0x2000u);
    EXPECT_EQ(uint32_t{info->lastRequest}, 0x2818u);
    // Only 0 and 1 name a record; the nearest index on either side must give null.
    EXPECT_EQ(getInfoAddr(context, 2), nullptr);
    EXPECT_EQ(getInfoAddr(context, -1), nullptr);
    EXPECT_EQ(cancel(context), context);
    EXPECT_EQ(static_cast<const TransferContextHead*>(context)->cancelFlag, 1);
    // The context is locked global memory: unlock it first, then free it by handle. GlobalFree
    // returns null on success.
    GlobalUnlock(GlobalHandle(context));
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  FreeLibrary(module);
}

}  // namespace
