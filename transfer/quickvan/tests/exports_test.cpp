// The plug-in as the host sees it: loaded by name, its exports bound, its
// records read through GetInfoAddr, the file dialog of a send without a
// name answered by a host window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xfer_contract.h"

namespace {

// The host window's answers to the requests Initialize may make.
struct HostAnswers {
  LRESULT chooseSend = 0;
  const char* chosen = "";
  std::vector<UINT> requests;
};
// hostProc gets no user data, so the running test's answers reach it through this pointer. SetUp
// sets it last and TearDown clears it first, so commands outside that span go to DefWindowProc and
// are not recorded.
HostAnswers* answers = nullptr;

LRESULT hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && answers) {
    answers->requests.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == XFER_CHOOSE_SEND) {
      auto* status = reinterpret_cast<TransferStatus*>(lParam);
      // The count of lstrcpyn includes the ending NUL, so at most 256 characters arrive. A zero
      // chooseSend leaves the path untouched, which plays the user cancelling the dialog.
      if (answers->chooseSend) lstrcpyn(status->localPath, answers->chosen, 257);
      return answers->chooseSend;
    }
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class QuickVanPlugin : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body but TearDown still runs, so the members start as
  // null and TearDown tests them before freeing.
  void SetUp() override {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORQV32.so").c_str());
    ASSERT_NE(module, nullptr);
    initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
    cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
    getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
    ASSERT_TRUE(initialize && cancel && getInfoAddr);
    ASSERT_TRUE(GetProcAddress(module, "Download") && GetProcAddress(module, "Upload") &&
                GetProcAddress(module, "LibMain"));
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.lpszClassName = "QuickVanTestHost";
    // The class stays registered from one test to the next in the same process, so a later call
    // may fail. The assertion on the window is what decides.
    RegisterClass(&windowClass);
    window = CreateWindowEx(0, "QuickVanTestHost", "host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    answers = &host;
  }
  // The host frees the context after the library, as the transfer window does.
  void release(void* context) {
    FreeLibrary(module);
    // TearDown frees a module that is not null, so this keeps it from freeing the library twice.
    module = nullptr;
    GlobalUnlock(GlobalHandle(context));
    // GlobalFree returns null on success and the handle on failure.
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  void TearDown() override {
    answers = nullptr;
    if (window) DestroyWindow(window);
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  XferInitializeProc initialize = nullptr;
  XferCancelProc cancel = nullptr;
  XferGetInfoAddrProc getInfoAddr = nullptr;
  HWND window = nullptr;
  HostAnswers host;
};

TEST_F(QuickVanPlugin, DescriptionAndStringTable) {
  void* context = initialize(window, 1, 7, nullptr);
  ASSERT_NE(context, nullptr);
  // With 1 as the second argument, no name is needed and the host is not asked. The sending tests
  // below pass 0.
  EXPECT_TRUE(host.requests.empty());
  const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
  // The braces copy the field, so EXPECT_EQ is handed a plain value and not a reference into the
  // record.
  EXPECT_EQ(uint16_t{info->size}, 50);
  EXPECT_STREQ(info->productName, "QOR");
  EXPECT_STREQ(info->protocolName, "Quick-VAN");
  EXPECT_EQ(uint16_t{info->nameStringId}, 257);
  EXPECT_EQ(uint16_t{info->pluginNumber}, 4);
  EXPECT_EQ(uint32_t{info->interfaceNumber}, 3u);
  EXPECT_EQ(uint32_t{info->firstRequest}, 0x2000u);
  EXPECT_EQ(uint32_t{info->lastRequest}, 0x2818u);
  // Both records lie in the context, the status before the description.
  const auto* status = static_cast<const char*>(getInfoAddr(context, 0));
  EXPECT_GT(status, static_cast<const char*>(context));
  EXPECT_LT(status, reinterpret_cast<const char*>(info));
  // Index 0 is the status and 1 the description; the indexes just outside them must give null.
  EXPECT_EQ(getInfoAddr(context, 2), nullptr);
  EXPECT_EQ(getInfoAddr(context, -1), nullptr);
  const struct {
    UINT id;
    const char* text;
  } strings[] = {{256, "QOR"}, {257, "Quick-VAN"}, {258, "QORQV.INI"}};
  for (const auto& s : strings) {
    char text[40] = {};
    // LoadString returns the number of characters copied, 0 if the string is missing.
    EXPECT_GT(LoadString(module, s.id, text, sizeof text), 0) << s.id;
    EXPECT_STREQ(text, s.text) << s.id;
  }
  release(context);
}

TEST_F(QuickVanPlugin, SendingWithANameCopiesItWithoutADialog) {
  void* context = initialize(window, 0, 8, "up/load.bin");
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(host.requests.empty());
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  EXPECT_STREQ(status->localPath, "up/load.bin");
  // Initialize has taken the name but left the file handle at 0.
  EXPECT_EQ(uint32_t{status->fileHandle}, 0u);
  // Cancel hands back the context it was given and raises its flag. It frees nothing, so release
  // is still due.
  EXPECT_EQ(cancel(context), context);
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 1);
  release(context);
}

TEST_F(QuickVanPlugin, SendingWithoutANameAsksForTheFile) {
  host.chooseSend = 1;
  host.chosen = "chosen/file.bin";
  void* context = initialize(window, 0, 7, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(host.requests, std::vector<UINT>{XFER_CHOOSE_SEND});
  const auto* status = static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  EXPECT_STREQ(status->localPath, "chosen/file.bin");
  release(context);
}

// The leak check of the sanitizer build tells whether the context was
// freed again.
TEST_F(QuickVanPlugin, CancellingTheFileDialogGivesNoContext) {
  host.chooseSend = 0;
  // Without a context there is nothing to release; TearDown unloads the library.
  EXPECT_EQ(initialize(window, 0, 7, nullptr), nullptr);
  EXPECT_EQ(host.requests, std::vector<UINT>{XFER_CHOOSE_SEND});
}

}  // namespace
