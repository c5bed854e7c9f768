// Every plug-in, sending and receiving, through the transfer window while
// the line drops: the peer on the far side of the socat pty ends once the
// plug-in has started, socat closes the pty and the port hangs up.  The
// window tells the plug-in at once, so the run ends with a failure in a
// few seconds instead of waiting out the protocol's retries.
#include <string>
#include <vector>

#include "shell/core_driver.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/programs.h"
#include "testsupport/time_limit.h"
#include "transfer_window_support.h"

namespace termtest {
namespace {

constexpr int kNameField = 1152;  // the file choosers' name field

// The run ends this soon after the peer went (socat itself lingers a
// second before it closes the pty).  Before, the window noticed only when
// the protocol ran out of retries: 20 seconds to over three minutes.
constexpr double kDroppedLineSeconds = 10;

std::string text(UINT id) {
  char buffer[256] = "";
  loadText(id, buffer, sizeof buffer);
  return buffer;
}

struct Protocol {
  const char* name;
  const char* library;
  UINT index;
};

const Protocol kProtocols[] = {
    {"Zmodem", "QORZ32", 5},  {"Xmodem", "QORXY32", 0},   {"Ymodem", "QORXY32", 3},
    {"Bplus", "QORBPL32", 6}, {"QuickVan", "QORQV32", 7}, {"TransIt", "QORTRSIT32", 8},
    {"MLink", "QORMLK32", 9},
};

struct LostLineCase {
  Protocol protocol;
  bool download;
};

void PrintTo(const LostLineCase& c, std::ostream* os) {
  *os << c.protocol.name << (c.download ? "Download" : "Upload");
}

std::vector<LostLineCase> allCases() {
  std::vector<LostLineCase> cases;
  for (const Protocol& p : kProtocols) {
    for (const bool download : {true, false}) cases.push_back({p, download});
  }
  return cases;
}

class LostLineTest : public TransferWindowTest,
                     public ::testing::WithParamInterface<LostLineCase> {};

// The peer says nothing and, once the plug-in runs, goes: the command's
// result is a failure, the window and the transfer are gone well within
// the bound, and the terminal window has its port back.
TEST_P(LostLineTest, ADroppedLineEndsTheTransferAtOnce) {
  const LostLineCase& c = GetParam();
  if (!haveLibrary(c.protocol.library)) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the plug-in " << c.protocol.library << " is not built";
  }
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  const std::string source = uploadFolder_ + "/outgoing.bin";
  writeFile(source, randomBytes(200000, 5));
  // The peer waits at the second gate, then ends: socat hangs the pty up.
  TerminalWindow* w = openWithPeer("read go < gate2");
  ASSERT_NE(w, nullptr);
  DWORD dropped = 0;
  bool started = false;
  int32_t lastStatus = -1;
  const std::string chooserTitle = text(IDS_TRANSFER_SAVE_TITLE);
  Watcher watch([&] {
    // Xmodem's download asks for the name to save under.
    if (HWND chooser = FindWindow(nullptr, chooserTitle.c_str())) {
      SetDlgItemText(chooser, kNameField, "received.bin");
      PostMessage(chooser, WM_COMMAND, IDOK, 0);
      return false;
    }
    PluginTransferWindow* t = running(w);
    const TransferStatus* s = t != nullptr ? t->status() : nullptr;
    if (s == nullptr) return false;
    lastStatus = s->statusCode;
    if (!started) {
      started = true;
      dropped = GetTickCount();
      peer_.openGate("gate2");
    }
    return false;
  });
  peer_.openGate();
  // A run that never ends fails the test program rather than hanging it.
  qor::testing::TimeLimit limit(400000);
  const LRESULT result =
      c.download
          ? SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol.index, 0)
          : SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD_FILE_FIRST + c.protocol.index,
                        reinterpret_cast<LPARAM>(source.c_str()));
  const double seconds = (GetTickCount() - dropped) / 1000.0;
  ASSERT_TRUE(started) << "the plug-in never showed its status";
  EXPECT_EQ(result, 0);
  EXPECT_LT(seconds, kDroppedLineSeconds) << "status " << lastStatus;
  EXPECT_EQ(w->transferWindow, nullptr);
  EXPECT_EQ(w->activity.transfer, 0);
  EXPECT_EQ(w->pumpNesting, 0);
  EXPECT_EQ(peer_.finish(), 0) << readFile(peerFolder_ + "/peer.log");
}

INSTANTIATE_TEST_SUITE_P(Plugins, LostLineTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                           return std::string(info.param.protocol.name) +
                                  (info.param.download ? "Download" : "Upload");
                         });

}  // namespace
}  // namespace termtest
