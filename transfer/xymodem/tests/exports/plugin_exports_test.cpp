// Every plug-in as the host sees it: loaded by name, its six exports bound,
// its string table, its records read through GetInfoAddr, the file a start
// takes and the host's file dialog, Cancel; one row per plug-in, then what
// only X/Ymodem does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "xfer_contract.h"
#include "xy_context.h"

namespace {

namespace fs = std::filesystem;

// What a send does with its file.
enum class SendFile {
  kIgnored,  // takes none: the other side chooses (the status stays zero)
  kGiven,    // the name given; without one, none
  kAsked,    // the name given; without one, the host's open-file dialog
};

struct Plugin {
  const char* library;
  const char* protocol;
  const char* iniFile;
  uint16_t pluginNumber;
  int32_t receiveIndex;  // a protocol index whose receiver takes no file
  int32_t sendIndex;
  SendFile sendFile;
};

const Plugin kPlugins[] = {
    {"QORBPL32", "BPlus", "QORBPL.INI", 4, 6, 6, SendFile::kIgnored},
    {"QORMLK32", "MLink", "QORMLK.INI", 2, 9, 9, SendFile::kAsked},
    {"QORQV32", "Quick-VAN", "QORQV.INI", 4, 7, 8, SendFile::kAsked},
    {"QORTRSIT32", "TransIt", "QORTRSIT.INI", 3, 8, 8, SendFile::kAsked},
    {"QORXY32", "X/Ymodem", "QORXY.INI", 3, 3, 10, SendFile::kAsked},
    {"QORZ32", "Zmodem", "QORZ.INI", 4, 16, 5, SendFile::kGiven},
};

void PrintTo(const Plugin& plugin, std::ostream* out) { *out << plugin.library; }

// The host window's answer to the file dialogs, and the requests it was sent.
struct HostAnswers {
  LRESULT choose = 0;
  const char* chosen = "";
  std::vector<UINT> requests;
};
HostAnswers* answers = nullptr;

LRESULT hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && answers) {
    const UINT id = LOWORD(wParam);
    answers->requests.push_back(id);
    if (id == XFER_CHOOSE_SEND || id == XFER_CHOOSE_SAVE) {
      auto* status = reinterpret_cast<TransferStatus*>(lParam);
      if (answers->choose) lstrcpyn(status->localPath, answers->chosen, 257);
      return answers->choose;
    }
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

bool isZero(const TransferStatus* status) {
  const TransferStatus zero{};
  return std::memcmp(status, &zero, sizeof zero) == 0;
}

// A plug-in loaded as the host loads it, and a host window.
class PluginHost {
 protected:
  void load(const char* library) {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/" + library + ".so").c_str());
    ASSERT_NE(module, nullptr) << library;
    initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
    cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
    getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
    ASSERT_TRUE(initialize && cancel && getInfoAddr);
    ASSERT_TRUE(GetProcAddress(module, "Download") && GetProcAddress(module, "Upload") &&
                GetProcAddress(module, "LibMain"));
  }
  void openHost() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.lpszClassName = "PluginTestHost";
    RegisterClass(&windowClass);
    window = CreateWindowEx(0, "PluginTestHost", "host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    answers = &host;
  }
  // The host frees the context after the library, as the transfer window does.
  void release(void* context) {
    FreeLibrary(module);
    module = nullptr;
    GlobalUnlock(GlobalHandle(context));
    EXPECT_EQ(GlobalFree(GlobalHandle(context)), nullptr);
  }
  void close() {
    answers = nullptr;
    if (window) DestroyWindow(window);
    if (module) FreeLibrary(module);
  }
  const TransferStatus* statusOf(void* context) {
    return static_cast<const TransferStatus*>(getInfoAddr(context, 0));
  }

  HMODULE module = nullptr;
  XferInitializeProc initialize = nullptr;
  XferCancelProc cancel = nullptr;
  XferGetInfoAddrProc getInfoAddr = nullptr;
  HWND window = nullptr;
  HostAnswers host;
};

class PluginExports : public PluginHost, public ::testing::TestWithParam<Plugin> {
 protected:
  void SetUp() override {
    load(GetParam().library);
    openHost();
  }
  void TearDown() override { close(); }
};

TEST_P(PluginExports, HasItsStringTable) {
  const Plugin& plugin = GetParam();
  const struct {
    UINT id;
    const char* text;
  } rows[] = {{256, "QOR"}, {257, plugin.protocol}, {258, plugin.iniFile}};
  for (const auto& row : rows) {
    char text[40] = {};
    EXPECT_GT(LoadString(module, row.id, text, sizeof text), 0) << row.id;
    EXPECT_STREQ(text, row.text) << row.id;
  }
}

// With or without a name, a receiver that learns its file on the line asks
// the host nothing and leaves the status zero.
TEST_P(PluginExports, ReceivingAsksNothingAndDescribesItself) {
  const Plugin& plugin = GetParam();
  for (const char* name : {static_cast<const char*>(nullptr), "/tmp/ignored.bin"}) {
    SCOPED_TRACE(name ? name : "no name");
    if (!module) load(plugin.library);
    void* context = initialize(window, 1, plugin.receiveIndex, name);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(isZero(statusOf(context)));
    const auto* info = static_cast<const PluginInfo*>(getInfoAddr(context, 1));
    EXPECT_EQ(uint16_t{info->size}, 50);
    EXPECT_STREQ(info->productName, "QOR");
    EXPECT_STREQ(info->protocolName, plugin.protocol);
    EXPECT_EQ(uint16_t{info->nameStringId}, 257);
    EXPECT_EQ(uint16_t{info->pluginNumber}, plugin.pluginNumber);
    EXPECT_EQ(uint32_t{info->interfaceNumber}, 3u);
    EXPECT_EQ(uint32_t{info->firstRequest}, 0x2000u);
    EXPECT_EQ(uint32_t{info->lastRequest}, 0x2818u);
    // Both records lie in the context, the status before the description.
    const auto* status = reinterpret_cast<const char*>(statusOf(context));
    EXPECT_GT(status, static_cast<const char*>(context));
    EXPECT_LT(status, reinterpret_cast<const char*>(info));
    EXPECT_EQ(getInfoAddr(context, 2), nullptr);
    EXPECT_EQ(getInfoAddr(context, -1), nullptr);
    EXPECT_EQ(static_cast<TransferContextHead*>(context)->hostWindow, window);
    EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 0);
    // Cancel only sets the flag.
    EXPECT_EQ(cancel(context), context);
    EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 1);
    EXPECT_EQ(static_cast<TransferContextHead*>(context)->hostWindow, window);
    EXPECT_TRUE(isZero(statusOf(context)));
    release(context);
  }
}

TEST_P(PluginExports, SendingWithANameCopiesItWithoutADialog) {
  const Plugin& plugin = GetParam();
  void* context = initialize(window, 0, plugin.sendIndex, "up/load.bin");
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(host.requests.empty());
  const TransferStatus* status = statusOf(context);
  if (plugin.sendFile == SendFile::kIgnored) {
    EXPECT_TRUE(isZero(status));
  } else {
    EXPECT_STREQ(status->localPath, "up/load.bin");
    EXPECT_EQ(status->displayName[0], 0);
    EXPECT_EQ(uint32_t{status->fileHandle}, 0u);
  }
  EXPECT_EQ(cancel(context), context);
  EXPECT_EQ(static_cast<TransferContextHead*>(context)->cancelFlag, 1);
  release(context);
}

// The host's open-file dialog chooses the file, or, cancelled, leaves no
// context (the leak check of the sanitizer build sees whether it was freed).
TEST_P(PluginExports, SendingWithoutANameAsksTheHostIfItMust) {
  const Plugin& plugin = GetParam();
  const bool asks = plugin.sendFile == SendFile::kAsked;
  const std::vector<UINT> expected =
      asks ? std::vector<UINT>{XFER_CHOOSE_SEND} : std::vector<UINT>{};
  host.chosen = "chosen/file.bin";
  for (LRESULT choose : {1, 0}) {
    SCOPED_TRACE(choose ? "chosen" : "cancelled");
    if (!module) load(plugin.library);
    host.choose = choose;
    host.requests.clear();
    void* context = initialize(window, 0, plugin.sendIndex, nullptr);
    EXPECT_EQ(host.requests, expected);
    if (asks && !choose) {
      EXPECT_EQ(context, nullptr);
      continue;
    }
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(statusOf(context)->localPath, asks ? "chosen/file.bin" : "");
    release(context);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginExports, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<Plugin>& info) {
                           return std::string(info.param.library);
                         });

// X/Ymodem: the protocol index is the type, and its mode.
class XymodemPlugin : public PluginHost, public ::testing::Test {
 protected:
  void SetUp() override {
    load("QORXY32");
    openHost();
  }
  void TearDown() override { close(); }
  static const xymodem::XymodemContext* contextOf(void* context) {
    return static_cast<const xymodem::XymodemContext*>(context);
  }
};

TEST_F(XymodemPlugin, TheTypeGivesTheModeAndUnknownTypesStartNothing) {
  void* context = initialize(window, 1, 3, "ignored");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(contextOf(context)->mode, 0x09);
  release(context);
  load("QORXY32");
  EXPECT_EQ(initialize(window, 0, 5, "/some/file.bin"), nullptr);
  EXPECT_EQ(initialize(window, 1, 16, "/some/file.bin"), nullptr);
  EXPECT_EQ(initialize(window, 0, 5, nullptr), nullptr);
  EXPECT_TRUE(host.requests.empty());
}

// An Xmodem receiver without a name asks for the file to save to.
TEST_F(XymodemPlugin, XmodemReceiverWithoutANameAsksWhereToSave) {
  host.choose = 1;
  host.chosen = "saved.bin";
  void* context = initialize(window, 1, 0, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(host.requests, std::vector<UINT>{XFER_CHOOSE_SAVE});
  EXPECT_STREQ(statusOf(context)->localPath, "saved.bin");
  release(context);
}

TEST_F(XymodemPlugin, FlyingBurstComesFromTheIniFileInTheConfigurationFolder) {
  std::string pattern = (fs::temp_directory_path() / "xyini-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  fs::create_directories(fs::path(pattern) / "qor");
  // No file: the default.
  void* context = initialize(window, 1, 14, "/x");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(contextOf(context)->flyingBurst, 10);
  release(context);
  std::ofstream(fs::path(pattern) / "qor" / "QORXY.INI") << "[Option]\r\nFlying=4\r\n";
  load("QORXY32");
  context = initialize(window, 1, 15, "/x");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(contextOf(context)->flyingBurst, 4);
  release(context);
  if (before) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(pattern);
}

}  // namespace
