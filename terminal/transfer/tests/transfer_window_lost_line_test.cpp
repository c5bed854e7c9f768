// Every plug-in, sending and receiving, through the transfer window while
// the line drops once the plug-in has started: the peer on the far side of
// a socat pty ends (socat closes the pty, the port hangs up), or the telnet
// peer of a network session closes its side or resets the connection.  The
// window tells the plug-in at once, so the run ends with a failure in a
// few seconds instead of waiting out the protocol's retries.
#include <sys/socket.h>

#include <string>
#include <vector>

#include "shell/core_driver.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/loopback.h"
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

// How the line goes.
enum class Drop { PtyHangsUp, SocketClosed, SocketReset };

const char* dropName(Drop drop) {
  switch (drop) {
    case Drop::PtyHangsUp:
      return "PtyHangsUp";
    case Drop::SocketClosed:
      return "SocketClosed";
    case Drop::SocketReset:
      return "SocketReset";
  }
  return "";
}

struct LostLineCase {
  Protocol protocol;
  bool download;
  Drop drop;
};

std::string caseName(const LostLineCase& c) {
  return std::string(c.protocol.name) + (c.download ? "Download" : "Upload") + "When" +
         dropName(c.drop);
}

void PrintTo(const LostLineCase& c, std::ostream* os) { *os << caseName(c); }

std::vector<LostLineCase> allCases() {
  std::vector<LostLineCase> cases;
  for (const Drop drop : {Drop::PtyHangsUp, Drop::SocketClosed, Drop::SocketReset}) {
    for (const Protocol& p : kProtocols) {
      for (const bool download : {true, false}) cases.push_back({p, download, drop});
    }
  }
  return cases;
}

std::vector<UINT> connectNotices;
LRESULT CALLBACK connectNoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CORE_CONNECT_RESULT) connectNotices.push_back(message);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class LostLineTest : public TransferWindowTest, public ::testing::WithParamInterface<LostLineCase> {
 protected:
  void TearDown() override {
    if (notices_ != nullptr) DestroyWindow(notices_);
    if (peerSocket_ >= 0) qor::testing::closeFd(peerSocket_);
    if (listener_ >= 0) qor::testing::closeFd(listener_);
    TransferWindowTest::TearDown();
  }

  // The session on a line whose other side is still there, saying nothing.
  TerminalWindow* openLine(Drop drop) {
    if (drop == Drop::PtyHangsUp) {
      // The peer waits at the second gate, then ends.
      TerminalWindow* w = openWithPeer("read go < gate2");
      peer_.openGate();
      return w;
    }
    uint16_t listenPort = 0;
    listener_ = qor::testing::listenLoopback(4, &listenPort);
    if (listener_ < 0) return nullptr;
    TerminalWindow* w = open(serialPortCount + 1);
    if (w == nullptr) return nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = connectNoticeProc;
    wc.lpszClassName = "QorLostLineConnectNotices";
    RegisterClass(&wc);
    notices_ =
        CreateWindow(wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    connectNotices.clear();
    if (notices_ == nullptr ||
        !core.CallHost(notices_, w->port, "127.0.0.1", std::to_string(listenPort).c_str())) {
      return nullptr;
    }
    peerSocket_ = qor::testing::acceptWithin(listener_, 30000);
    if (peerSocket_ < 0 || !pumpUntil([&] { return !connectNotices.empty(); })) return nullptr;
    core.DoneCallHost(notices_, w->port, TRUE);
    return w;
  }

  void dropLine(Drop drop) {
    switch (drop) {
      case Drop::PtyHangsUp:
        peer_.openGate("gate2");
        break;
      case Drop::SocketClosed:
        shutdown(peerSocket_, SHUT_WR);
        break;
      case Drop::SocketReset:
        qor::testing::resetFd(peerSocket_);
        peerSocket_ = -1;
        break;
    }
  }

  int listener_ = -1;
  int peerSocket_ = -1;
  HWND notices_ = nullptr;
};

// The command's result is a failure, the window and the transfer are gone
// well within the bound, and the terminal window has its port back.
TEST_P(LostLineTest, ADroppedLineEndsTheTransferAtOnce) {
  const LostLineCase& c = GetParam();
  if (!haveLibrary(c.protocol.library)) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the plug-in " << c.protocol.library << " is not built";
  }
  if (c.drop == Drop::PtyHangsUp) {
    QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  }
  const std::string source = uploadFolder_ + "/outgoing.bin";
  writeFile(source, randomBytes(200000, 5));
  TerminalWindow* w = openLine(c.drop);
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
      dropLine(c.drop);
    }
    return false;
  });
  // A run that never ends fails the test program rather than hanging it.
  qor::testing::TimeLimit limit(400000);
  const LRESULT result =
      c.download ? SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol.index, 0)
                 : SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD_FILE_FIRST + c.protocol.index,
                               reinterpret_cast<LPARAM>(source.c_str()));
  const double seconds = (GetTickCount() - dropped) / 1000.0;
  ASSERT_TRUE(started) << "the plug-in never showed its status";
  EXPECT_EQ(result, 0);
  EXPECT_LT(seconds, kDroppedLineSeconds) << "status " << lastStatus;
  EXPECT_EQ(w->transferWindow, nullptr);
  EXPECT_EQ(w->activity.transfer, 0);
  EXPECT_EQ(w->pumpNesting, 0);
  if (c.drop == Drop::PtyHangsUp) {
    EXPECT_EQ(peer_.finish(), 0) << readFile(peerFolder_ + "/peer.log");
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, LostLineTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace termtest
