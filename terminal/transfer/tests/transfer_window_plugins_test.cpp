// The transfer window with each protocol plug-in against the host's side
// of its protocol (qorhostemu) on a socat pty: a download and an upload of
// Quick-VAN, TransIt and MLink from the menu commands, B Plus started by
// the host through the terminal's detector, a cancel in the middle of a
// file, and the plug-in file each protocol index names.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/core_driver.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/programs.h"
#include "transfer_window_support.h"

namespace termtest {
namespace {

std::string text(UINT id) {
  char buffer[256] = "";
  loadText(id, buffer, sizeof buffer);
  return buffer;
}

std::string emulatorPath() {
  const char* other = getenv("QOR_HOSTEMU");  // another build's emulator
  return other != nullptr ? other : QOR_HOSTEMU_PATH;
}

// The plug-in's file is mapped into this process.
bool libraryLoaded(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/" + library + ".so") != std::string::npos ||
        line.find("/lib" + library + ".so") != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct PluginCase {
  const char* name;
  UINT protocol;
  const char* library;
  const char* host;  // qorhostemu's protocol and options
  bool download;
  bool autoStart;  // the host starts it through the terminal's detector
};

void PrintTo(const PluginCase& c, std::ostream* os) { *os << c.name; }

class PluginTransferTest : public TransferWindowTest,
                           public ::testing::WithParamInterface<PluginCase> {};

// The file goes through in the direction asked: a download lands in the
// download folder under the host's name for it, an upload's copy on the
// host equals the source.  While it runs the window carries the
// protocol's title, the plug-in the resource library names for the index
// is loaded and XON/XOFF is off; afterwards no window is left and the
// port's flow is as it was.
TEST_P(PluginTransferTest, AFileGoesThroughTheWindow) {
  const PluginCase& c = GetParam();
  if (!haveLibrary(c.library)) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the plug-in " << c.library << " is not built";
  }
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  const std::string data = randomBytes(150000, c.protocol * 2 + (c.download ? 1 : 0));
  const std::string name = std::string(c.name) + ".bin";
  const std::string source = (c.download ? peerFolder_ : uploadFolder_) + "/" + name;
  writeFile(source, data);
  Settings.Port[0].Flow = CORE_FLOW_XONXOFF;
  Settings.Port[0].BplusAuto = c.autoStart ? 1 : 0;
  // Started from the menu, the host waits until the window shows itself
  // (its second gate); started by the host, the window comes on its own.
  const std::string host =
      std::string(c.autoStart ? "" : "read go < gate2; ") + "'" + emulatorPath() + "' " + c.host;
  TerminalWindow* w =
      openWithPeer(c.download ? host + " send '" + name + "'" : host + " receive .");
  ASSERT_NE(w, nullptr);
  const int flowBefore = core.GetFlow(w->port);
  HWND transfer = nullptr;
  std::string title;
  bool loaded = false;
  int flowDuring = -1;
  Watcher watch([&] {
    PluginTransferWindow* t = running(w);
    if (t == nullptr || t->status() == nullptr) return false;
    transfer = t->window();
    char buffer[128] = "";
    GetWindowText(transfer, buffer, sizeof buffer);
    title = buffer;
    loaded = libraryLoaded(c.library);
    flowDuring = core.GetFlow(w->port);
    if (!c.autoStart) peer_.openGate("gate2");
    return true;
  });
  peer_.openGate();
  if (c.autoStart) {
    ASSERT_TRUE(pumpUntil([&] { return transfer != nullptr && w->activity.transfer == 0; }, 90000));
  } else {
    const LRESULT result =
        c.download ? SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol, 0)
                   : SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD_FILE_FIRST + c.protocol,
                                 reinterpret_cast<LPARAM>(source.c_str()));
    EXPECT_EQ(result, 1);
  }
  EXPECT_EQ(peer_.finish(), 0) << readFile(peerFolder_ + "/peer.log");
  const std::string target = (c.download ? downloadFolder_ : peerFolder_) + "/" + name;
  EXPECT_EQ(readFile(target), data);
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(title, text(c.download ? IDS_TRANSFER_RECEIVING : IDS_TRANSFER_SENDING) +
                       text(IDS_PROTOCOL + 1 + c.protocol));
  EXPECT_TRUE(loaded) << c.library;
  EXPECT_EQ(flowDuring & CORE_FLOW_XONXOFF, 0);
  EXPECT_EQ(core.GetFlow(w->port), flowBefore);
  EXPECT_FALSE(IsWindow(transfer));
  EXPECT_EQ(w->transferWindow, nullptr);
  EXPECT_EQ(w->activity.transfer, 0);
  EXPECT_EQ(w->pumpNesting, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PluginTransferTest,
    ::testing::Values(PluginCase{"QuickVanDownload", 7, "QORQV32", "quickvan", true, false},
                      PluginCase{"QuickVanUpload", 7, "QORQV32", "quickvan", false, false},
                      PluginCase{"TransItDownload", 8, "QORTRSIT32", "transit", true, false},
                      PluginCase{"TransItUpload", 8, "QORTRSIT32", "transit", false, false},
                      PluginCase{"MLinkDownload", 9, "QORMLK32", "mlink", true, false},
                      PluginCase{"MLinkUpload", 9, "QORMLK32", "mlink", false, false},
                      PluginCase{"BplusAutoStarted", 6, "QORBPL32", "bplus --autostart", true,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the transfer window in the middle of a download: the host sees
// the protocol's abort and gives up, the command's result is 0, no window
// is left and the port's flow is as it was.
struct CancelCase {
  const char* name;
  UINT protocol;
  const char* library;
  const char* host;
  const char* hostSaw;  // the host's line on seeing the abort
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class PluginCancelTest : public TransferWindowTest,
                         public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PluginCancelTest, ClosingTheWindowMidFileAbortsTheHost) {
  const CancelCase& c = GetParam();
  if (!haveLibrary(c.library)) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the plug-in " << c.library << " is not built";
  }
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  const std::string data = randomBytes(8 << 20, 17);
  writeFile(peerFolder_ + "/big.bin", data);
  Settings.Port[0].Flow = CORE_FLOW_XONXOFF;
  TerminalWindow* w = openWithPeer("'" + emulatorPath() + "' " + c.host + " send big.bin");
  ASSERT_NE(w, nullptr);
  const int flowBefore = core.GetFlow(w->port);
  HWND transfer = nullptr;
  uint32_t doneAtClose = 0;
  Watcher watch([&] {
    PluginTransferWindow* t = running(w);
    const TransferStatus* s = t != nullptr ? t->status() : nullptr;
    if (s == nullptr) return false;
    const uint32_t size = s->fileSize, done = s->bytesDone;  // packed fields
    if (size == 0 || done == 0) return false;
    transfer = t->window();
    doneAtClose = done;
    PostMessage(transfer, WM_CLOSE, 0, 0);
    return true;
  });
  peer_.openGate();
  EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol, 0), 0);
  ASSERT_NE(transfer, nullptr);
  EXPECT_LT(doneAtClose, data.size());
  EXPECT_FALSE(IsWindow(transfer));
  EXPECT_EQ(w->transferWindow, nullptr);
  EXPECT_EQ(w->activity.transfer, 0);
  EXPECT_EQ(core.GetFlow(w->port), flowBefore);
  EXPECT_NE(peer_.finish(), 0);
  const std::string log = readFile(peerFolder_ + "/peer.log");
  EXPECT_NE(log.find(c.hostSaw), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginCancelTest,
                         ::testing::Values(CancelCase{"TransIt", 8, "QORTRSIT32", "transit",
                                                      "emu: terminated by the other side"},
                                           CancelCase{
                                               "QuickVan", 7, "QORQV32", "quickvan",
                                               "FAILED sent big.bin: cancelled by the other side"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace termtest
