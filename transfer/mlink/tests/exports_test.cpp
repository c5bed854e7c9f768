// The plug-in as the host sees it: loaded by name, its exports bound, its
// records read through GetInfoAddr, the open-file dialog of a send without
// a name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xfer_contract.h"

namespace {

// What the host window answers to the open-file dialog request.
int chooseAnswer = 0;
// Counts the dialog requests that reach hostProc. It outlives a single test, so SetUp zeroes it;
// chooseAnswer is not reset, so a test that sends without a name sets its own answer before
// calling initialize.
int chooseAsked = 0;

LRESULT hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == XFER_CHOOSE_SEND) {
    ++chooseAsked;
    if (chooseAnswer) {
      // lParam carries the address of the status record, so the name goes straight into it. The
      // limit of 257 counts the terminator: at most 256 characters of a name are copied.
      lstrcpyn(reinterpret_cast<TransferStatus*>(lParam)->localPath, "chosen.bin", 257);
    }
    return chooseAnswer;
  }
  // Messages sent while the window is being created come through here too. Answering them with 0
  // instead would make CreateWindowEx fail.
  return DefWindowProc(window, message, wParam, lParam);
}

class MLinkPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORMLK32.so").c_str());
    ASSERT_NE(module, nullptr);
    initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
    cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
    getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
    // A failed assertion in SetUp skips the test body, so the tests call these pointers without
    // checking them. TearDown still runs, hence its own null checks.
    ASSERT_TRUE(initialize && cancel && getInfoAddr);
    ASSERT_TRUE(GetProcAddress(module, "Download") && GetProcAddress(module, "Upload") &&
                GetProcAddress(module, "LibMain"));
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.lpszClassName = "MLinkTestHost";
    RegisterClass(&windowClass);
    window = CreateWindowEx(0, "MLinkTestHost", "host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    chooseAsked = 0;
  }
  // The host frees the context after the library, as the transfer window does.
  void release(void* context) {
    FreeLibrary(module);
    // Tells TearDown that the library is already gone, so it is not freed twice.
    module = nullptr;
    // The plug-in hands out a plain pointer; GlobalHandle finds the memory handle behind it.
    // GlobalFree returns null on success, and the context must not be read after that.
    GlobalUnlock(GlobalHandle(context));
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
    if (window) DestroyWindow(window);
  }
  HMODULE module = nullptr;
  XferInitializeProc initialize = nullptr;
  XferCancelProc cancel = nullptr;
  XferGetInfoAddrProc getInfoAddr = nullptr;
  HWND window = nullptr;
};

TEST_F(MLinkPlugin, ReceivingLeavesTheStatusZeroAndFillsTheDescription) {
  // The second argument gives the direction: 1 receives, 0 sends. Receiving needs no name, so null
  // here raises no dialog.
  void* context = initialize(window, 1, 9, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(chooseAsked, 0);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  const TransferStatus zero{};
  EXPECT_EQ(std::memcmp(status, &zero, sizeof zero), 0);
  const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
  EXPECT_EQ(info->size, 50);
  EXPECT_STREQ(info->productName, "QOR");
  EXPECT_STREQ(info->protocolName, "MLink");
  EXPECT_EQ(info->nameStringId, 257);
  EXPECT_EQ(info->pluginNumber, 2);
  // The braces copy the field into a temporary, because EXPECT_EQ takes its arguments by
  // reference.
  EXPECT_EQ(uint32_t{info->interfaceNumber}, 3u);
  EXPECT_EQ(uint32_t{info->firstRequest}, 0x2000u);
  EXPECT_EQ(uint32_t{info->lastRequest}, 0x2818u);
  // Only 0 (status) and 1 (description) select a record; the neighbours on both sides, 2 and -1,
  // must give null.
  EXPECT_EQ(getInfoAddr(context, 2), nullptr);
  EXPECT_EQ(getInfoAddr(context, -1), nullptr);
  release(context);
}

TEST_F(MLinkPlugin, StringTableNamesTheProtocolAndItsIniFile) {
  char text[40];
  const struct {
    UINT id;
    const char* text;
  } rows[] = {{256, "QOR"}, {257, "MLink"}, {258, "QORMLK.INI"}};
  for (const auto& row : rows) {
    // LoadString returns the length without the terminator, 5 for "MLink", and 0 when the id is
    // missing.
    ASSERT_GT(LoadString(module, row.id, text, sizeof text), 0) << row.id;
    EXPECT_STREQ(text, row.text);
  }
}

TEST_F(MLinkPlugin, SendingWithANameCopiesIt) {
  void* context = initialize(window, 0, 9, "up/load.bin");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(chooseAsked, 0);
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  EXPECT_STREQ(status->localPath, "up/load.bin");
  EXPECT_EQ(status->fileHandle, 0u);
  release(context);
}

TEST_F(MLinkPlugin, SendingWithoutANameAsksTheHost) {
  // Must be set before initialize, which asks the host during the call.
  chooseAnswer = 1;
  void* context = initialize(window, 0, 9, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(chooseAsked, 1);
  EXPECT_STREQ(static_cast<const TransferStatus*>(getInfoAddr(context, 0))->localPath,
               "chosen.bin");
  release(context);
}

// The context allocated before the dialog is freed again (the leak check
// of the sanitizer build sees it otherwise).
TEST_F(MLinkPlugin, CancellingTheDialogGivesNoContext) {
  chooseAnswer = 0;
  EXPECT_EQ(initialize(window, 0, 9, nullptr), nullptr);
  EXPECT_EQ(chooseAsked, 1);
}

TEST_F(MLinkPlugin, CancelOnlySetsTheFlag) {
  void* context = initialize(window, 1, 9, nullptr);
  ASSERT_NE(context, nullptr);
  // Cancel returns the context it was given and does not free it, so release is still due.
  EXPECT_EQ(cancel(context), context);
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 1);
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->hostWindow, window);
  release(context);
}

}  // namespace
