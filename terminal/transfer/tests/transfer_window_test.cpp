// The transfer window with real peers: Zmodem downloads and uploads that
// lrzsz starts on the line, cancels by closing either window, a plug-in
// that will not load, the requests the window serves itself, and its face.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstring>
#include <vector>

#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/home.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"
#include "testsupport/loopback.h"
#include "testsupport/programs.h"
#include "transfer_window_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

const UINT kZmodem = 5;
constexpr int kNameField = 1152;  // the file choosers' name field
constexpr COLORREF kBarColour = RGB(0, 128, 255);
constexpr COLORREF kAbortedBar = RGB(255, 0, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

std::string text(UINT id) {
  char buffer[256] = "";
  loadText(id, buffer, sizeof buffer);
  return buffer;
}

// Where the window's rows lie, from its binary font.
struct Face {
  int a;        // row pitch
  RECT client;  // client rectangle
};

Face faceOf(HWND hwnd) {
  TEXTMETRIC tm{};
  measureFont(Settings.Fonts.BinaryFont, &tm);
  Face f{tm.tmHeight + 4, {}};
  GetClientRect(hwnd, &f.client);
  return f;
}

// The first pixel of the colour in the rectangle, if any.
bool hasPixel(HWND hwnd, const RECT& r, COLORREF colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (WindowImagePixel(hwnd, x, y) == colour) return true;
  return false;
}

COLORREF barStart(HWND hwnd) {
  const Face f = faceOf(hwnd);
  return WindowImagePixel(hwnd, f.client.left + 6, f.client.top + 6 * f.a + 3);
}

RECT statusRow(HWND hwnd) {
  const Face f = faceOf(hwnd);
  return RECT{f.client.left + 1, f.client.top + 1 + 5 * f.a, f.client.right - 5,
              f.client.top + 1 + 6 * f.a};
}

#define SKIP_WITHOUT_LRZSZ()                  \
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat"); \
  QOR_SKIP_WITHOUT_PROGRAM("sz", "lrzsz");    \
  QOR_SKIP_WITHOUT_PROGRAM("rz", "lrzsz")

// sz on the line starts the download by itself; the file lands in the
// download folder, the window shows the transfer (its bar in blue, the
// status line in cyan) and goes; the port's flow control and telnet mode
// come back.
TEST_F(TransferWindowTest, SzStartsAZmodemDownloadIntoTheDownloadFolder) {
  SKIP_WITHOUT_LRZSZ();
  const std::string data = randomBytes(8 << 20, 7);
  writeFile(peerFolder_ + "/data.bin", data);
  Settings.Port[0].ZmodemAuto = 1;
  Settings.Port[0].Flow = CORE_FLOW_XONXOFF;
  // The request to receive comes first; sz starts only when the window
  // has shown itself waiting, with no size yet.
  TerminalWindow* w = openWithPeer(
      "printf 'rz\\r**\\030B00000000000000\\r\\212\\021'; read go < gate2; sz data.bin");
  ASSERT_NE(w, nullptr);
  const int flowBefore = core.GetFlow(w->port);
  const int binaryBefore = core.GetBinary(w->port);
  EXPECT_EQ(flowBefore & CORE_FLOW_XONXOFF, CORE_FLOW_XONXOFF);
  HWND transfer = nullptr;
  int flowDuring = -1;
  int nestingDuring = 0;
  std::string title;
  bool sawUnknownSize = false, sawBar = false, sawCyan = false;
  bool menusGreyed = true;
  int activityDuring = 0;
  Watcher watch([&] {
    PluginTransferWindow* t = running(w);
    const TransferStatus* s = t != nullptr ? t->status() : nullptr;
    if (s == nullptr) return false;
    transfer = t->window();
    flowDuring = core.GetFlow(w->port);
    for (UINT item : {2u, 3u}) {
      const UINT state = GetMenuState(GetMenu(w->window()), item, MF_BYPOSITION);
      menusGreyed = menusGreyed && state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
    }
    activityDuring = w->activityBits() & ACTIVITY_TRANSFER;
    nestingDuring = std::max(nestingDuring, w->pumpNesting);
    char buffer[128] = "";
    GetWindowText(transfer, buffer, sizeof buffer);
    title = buffer;
    UpdateWindow(transfer);
    if (s->fileSize == 0 && !sawUnknownSize) {
      sawUnknownSize = true;
      InvalidateRect(transfer, nullptr, TRUE);
      UpdateWindow(transfer);
      savePicture(transfer, "transfer_window_size_unknown");
      EXPECT_NE(barStart(transfer), kBarColour);
      peer_.openGate("gate2");
    }
    if (s->fileSize != 0 && s->bytesDone * 100ull / s->fileSize >= 2 &&
        s->statusCode == XST_PROGRESS && !(sawBar && sawCyan)) {
      InvalidateRect(transfer, nullptr, FALSE);
      UpdateWindow(transfer);
      sawBar = barStart(transfer) == kBarColour;
      sawCyan = hasPixel(transfer, statusRow(transfer), kCyan);
      savePicture(transfer, "transfer_window_receiving");
    }
    return sawBar && sawCyan;
  });
  peer_.openGate();
  ASSERT_TRUE(pumpUntil([&] { return transfer != nullptr && w->activity.transfer == 0; }, 60000));
  EXPECT_EQ(peer_.finish(), 0);
  EXPECT_EQ(readFile(downloadFolder_ + "/data.bin"), data);
  EXPECT_EQ(title, text(IDS_TRANSFER_RECEIVING) + text(IDS_PROTOCOL + 1 + kZmodem));
  EXPECT_EQ(flowDuring & CORE_FLOW_XONXOFF, 0);
  EXPECT_GT(nestingDuring, 0);
  EXPECT_TRUE(menusGreyed);
  EXPECT_EQ(activityDuring, ACTIVITY_TRANSFER);
  for (UINT item : {2u, 3u}) {
    EXPECT_EQ(GetMenuState(GetMenu(w->window()), item, MF_BYPOSITION) & MF_GRAYED, 0u);
  }
  EXPECT_TRUE(sawUnknownSize);
  EXPECT_TRUE(sawBar);
  EXPECT_TRUE(sawCyan);
  EXPECT_EQ(core.GetFlow(w->port), flowBefore);
  EXPECT_EQ(core.GetBinary(w->port), binaryBefore);
  EXPECT_FALSE(IsWindow(transfer));
  EXPECT_EQ(w->transferWindow, nullptr);
  EXPECT_EQ(w->pumpNesting, 0);
}

// What the host sends as soon as sz has ended (a shell's next words, with
// or without sz's closing "OO" before them: on a terminal sz often leaves
// them out) reaches the screen, after each of three downloads in a row.
TEST_F(TransferWindowTest, TheHostsTextAfterSzReachesTheScreen) {
  SKIP_WITHOUT_LRZSZ();
  std::string script;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    writeFile(peerFolder_ + "/f" + n + ".txt", "file " + n + "\n");
    // The next sz starts once the text of this one is on the screen.
    script += std::string(i > 1 ? "; read go < gate" + n : "") + "; sz f" + n +
              ".txt; printf 'sent-" + n + "\\r\\n$ '";
  }
  Settings.Port[0].ZmodemAuto = 1;
  TerminalWindow* w = openWithPeer(script.substr(2), true);
  ASSERT_NE(w, nullptr);
  auto screenHas = [&](const std::string& text) {
    const ScreenPane* pane = w->screenModel();
    for (int r = 0; pane != nullptr && r < pane->rowCount(); ++r) {
      if (row(w, r).find(text) != std::string::npos) return true;
    }
    return false;
  };
  peer_.openGate();
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("download " + n);
    EXPECT_TRUE(pumpUntil([&] { return screenHas("sent-" + n) && w->activity.transfer == 0; }));
    EXPECT_EQ(readFile(downloadFolder_ + "/f" + n + ".txt"), "file " + n + "\n");
    if (i < 3) peer_.openGate(("gate" + std::to_string(i + 1)).c_str());
  }
  EXPECT_EQ(peer_.finish(), 0);
}

// rz on the line (after the host echoed its command) starts an upload;
// the file chosen in the upload folder reaches the peer.
TEST_F(TransferWindowTest, RzStartsAZmodemUploadOfTheChosenFile) {
  SKIP_WITHOUT_LRZSZ();
  const std::string data = randomBytes(300000, 9);
  writeFile(uploadFolder_ + "/up.bin", data);
  Settings.Port[0].ZmodemAuto = 1;
  Settings.Sound.Binary = 1;
  Settings.Sound.Wave = 1;
  lstrcpyn(Settings.Sound.WaveName[3], "transferred.wav", sizeof Settings.Sound.WaveName[3]);
  TerminalWindow* w = openWithPeer("printf 'rz\\r\\n'; rz -y");
  ASSERT_NE(w, nullptr);
  const std::string chooserTitle = text(IDS_TRANSFER_OPEN_TITLE);
  bool chose = false;
  Watcher watch([&] {
    HWND chooser = FindWindow(nullptr, chooserTitle.c_str());
    if (chooser == nullptr) return false;
    SetDlgItemText(chooser, kNameField, "up.bin");
    PostMessage(chooser, WM_COMMAND, IDOK, 0);
    chose = true;
    return true;
  });
  peer_.openGate();
  ASSERT_TRUE(pumpUntil([&] { return chose && w->activity.transfer == 0; }, 60000));
  EXPECT_EQ(peer_.finish(), 0);
  EXPECT_EQ(readFile(peerFolder_ + "/up.bin"), data);
  // The end of the transfer is heard.
  bool heard = false;
  for (const SoundRecord& r : TakeSoundRecords()) heard = heard || r.name == "transferred.wav";
  EXPECT_TRUE(heard);
}

// The macro interpreter's upload id names the file: no chooser, and the
// transfer waits for the other side's start.
TEST_F(TransferWindowTest, AnUploadOfANamedFile) {
  SKIP_WITHOUT_LRZSZ();
  const std::string data = randomBytes(200000, 21);
  const std::string file = *folder_ / "named.bin";
  writeFile(file, data);
  TerminalWindow* w = openWithPeer("rz -y");
  ASSERT_NE(w, nullptr);
  peer_.openGate();
  EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD_FILE_FIRST + kZmodem,
                        reinterpret_cast<LPARAM>(file.c_str())),
            1);
  EXPECT_EQ(peer_.finish(), 0);
  EXPECT_EQ(readFile(peerFolder_ + "/named.bin"), data);
}

// Closing the transfer window or the terminal window while data moves
// cancels the transfer: the peer sees the cancel, no transfer window is
// left, and the port is as it was.  The aborted transfer draws its bar red
// and its status line yellow.
class TransferCancelTest : public TransferWindowTest {
 protected:
  enum Way { kCloseTransfer, kCloseTerminal, kCancelCommand };
  void run(Way way) {
    const bool closeTerminal = way == kCloseTerminal;
    const std::string data = randomBytes(16 << 20, 3);
    writeFile(peerFolder_ + "/big.bin", data);
    Settings.Port[0].ZmodemAuto = 1;
    Settings.Port[0].Flow = CORE_FLOW_XONXOFF;
    TerminalWindow* w = openWithPeer("sz big.bin");
    ASSERT_NE(w, nullptr);
    HWND terminal = w->window();
    const int flowBefore = core.GetFlow(w->port);
    HWND transfer = nullptr;
    bool sawAborted = false, redBar = false, yellow = false;
    int cancels = 0;
    Watcher watch([&] {
      PluginTransferWindow* t = IsWindow(terminal) ? running(w) : nullptr;
      const TransferStatus* s = t != nullptr ? t->status() : nullptr;
      if (s == nullptr) return false;
      if (transfer == nullptr && s->fileSize != 0 && s->bytesDone * 100ull / s->fileSize >= 1) {
        transfer = t->window();
        if (way == kCancelCommand) {
          PostMessage(terminal, WM_COMMAND, CMD_POPUP_CANCEL_TRANSFER, 0);
        } else {
          PostMessage(closeTerminal ? terminal : transfer, WM_CLOSE, 0, 0);
        }
        return false;
      }
      cancels = t->cancelCount();
      if (transfer != nullptr && s->statusCode == XST_ABORTED && !sawAborted) {
        sawAborted = true;
        InvalidateRect(transfer, nullptr, FALSE);
        UpdateWindow(transfer);
        redBar = barStart(transfer) == kAbortedBar;
        yellow = hasPixel(transfer, statusRow(transfer), kYellow);
        if (way == kCloseTransfer) savePicture(transfer, "transfer_window_aborted");
        return true;
      }
      return false;
    });
    peer_.openGate();
    if (closeTerminal) {
      ASSERT_TRUE(pumpUntil([&] { return transfer != nullptr && !IsWindow(terminal); }, 60000));
    } else {
      ASSERT_TRUE(
          pumpUntil([&] { return transfer != nullptr && w->activity.transfer == 0; }, 60000));
      EXPECT_EQ(core.GetFlow(w->port), flowBefore);
      EXPECT_EQ(w->transferWindow, nullptr);
      EXPECT_TRUE(IsWindow(terminal));
    }
    EXPECT_NE(peer_.finish(), 0);  // sz saw the cancel
    EXPECT_FALSE(IsWindow(transfer));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sawAborted);
    EXPECT_TRUE(redBar);
    EXPECT_TRUE(yellow);
    EXPECT_LT(readFile(downloadFolder_ + "/big.bin").size(), data.size());
  }
};

TEST_F(TransferCancelTest, ClosingTheTransferWindowCancels) {
  SKIP_WITHOUT_LRZSZ();
  run(kCloseTransfer);
}

TEST_F(TransferCancelTest, ClosingTheTerminalWindowCancelsThenCloses) {
  SKIP_WITHOUT_LRZSZ();
  run(kCloseTerminal);
}

TEST_F(TransferCancelTest, TheCancelCommandCancels) {
  SKIP_WITHOUT_LRZSZ();
  run(kCancelCommand);
}

// On a network session the transfer asks the peer for binary mode both
// ways (seen on the wire of a loopback telnet peer) and gives it back when
// it ends, here by a close of the transfer window.
std::vector<UINT> connectNotices;
LRESULT CALLBACK connectNoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CORE_CONNECT_RESULT) connectNotices.push_back(message);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(TransferWindowTest, ANetworkTransferRunsInTelnetBinaryModeAndGivesItBack) {
  uint16_t listenPort = 0;
  const int listener = qor::testing::listenLoopback(4, &listenPort);
  ASSERT_GE(listener, 0);
  TerminalWindow* w = open(serialPortCount + 1);
  ASSERT_NE(w, nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = connectNoticeProc;
  wc.lpszClassName = "QorTransferConnectNotices";
  RegisterClass(&wc);
  HWND notices =
      CreateWindow(wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(notices, nullptr);
  connectNotices.clear();
  ASSERT_TRUE(core.CallHost(notices, w->port, "127.0.0.1", std::to_string(listenPort).c_str()));
  const int peer = qor::testing::acceptWithin(listener, 30000);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(pumpUntil([&] { return !connectNotices.empty(); }));
  core.DoneCallHost(notices, w->port, TRUE);
  const int binaryBefore = core.GetBinary(w->port);
  const std::string willBinary("\xff\xfb\x00", 3), doBinary("\xff\xfd\x00", 3);
  const std::string wontBinary("\xff\xfc\x00", 3), dontBinary("\xff\xfe\x00", 3);
  std::string wire;
  bool answered = false;
  HWND transfer = nullptr;
  Watcher watch([&] {
    PluginTransferWindow* t = running(w);
    if (t == nullptr) return false;
    transfer = t->window();
    wire += qor::testing::readWithin(peer, 4096, 1);
    if (!answered && wire.find(willBinary) != std::string::npos &&
        wire.find(doBinary) != std::string::npos) {
      // The peer agrees, then the user closes the window.
      qor::testing::writeAll(peer, doBinary + willBinary);
      answered = true;
      PostMessage(transfer, WM_CLOSE, 0, 0);
      return true;
    }
    return false;
  });
  EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + kZmodem, 0), 0);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(IsWindow(transfer));
  // Binary mode is given back: the peer is told, agrees, and the port's
  // state is what it was.
  wire += qor::testing::readUntil(peer, dontBinary, 10000);
  EXPECT_NE(wire.find(wontBinary), std::string::npos);
  EXPECT_NE(wire.find(dontBinary), std::string::npos);
  qor::testing::writeAll(peer, dontBinary + wontBinary);
  EXPECT_TRUE(pumpUntil([&] { return core.GetBinary(w->port) == binaryBefore; }));
  qor::testing::closeFd(peer);
  qor::testing::closeFd(listener);
  DestroyWindow(notices);
}

// X/Ymodem from the menus' commands, against lrzsz's Ymodem: a batch
// download names its file, an upload sends the file the command names.
struct XyCase {
  const char* name;
  bool download;
  UINT protocol;  // Ymodem batch
  const char* peer;
};

void PrintTo(const XyCase& c, std::ostream* os) { *os << c.name; }

class XyModemTest : public TransferWindowTest, public ::testing::WithParamInterface<XyCase> {};

TEST_P(XyModemTest, RunsFromTheMenuCommand) {
  const XyCase& c = GetParam();
  if (!haveLibrary("QORXY32"))
    GTEST_SKIP() << "SKIPPED LOUDLY: the X/Ymodem plug-in QORXY32 is not built";
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("sb", "lrzsz");
  QOR_SKIP_WITHOUT_PROGRAM("rb", "lrzsz");
  const std::string data = randomBytes(100000, 11);
  const std::string source = (c.download ? peerFolder_ : uploadFolder_) + "/xy.bin";
  writeFile(source, data);
  TerminalWindow* w = openWithPeer(c.peer);
  ASSERT_NE(w, nullptr);
  peer_.openGate();
  const LRESULT result =
      c.download ? SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol, 0)
                 : SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD_FILE_FIRST + c.protocol,
                               reinterpret_cast<LPARAM>(source.c_str()));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(peer_.finish(), 0);
  const std::string target = (c.download ? downloadFolder_ : peerFolder_) + "/xy.bin";
  EXPECT_EQ(readFile(target), data);
  EXPECT_EQ(w->transferWindow, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, XyModemTest,
                         ::testing::Values(XyCase{"YmodemBatchDownload", true, 3, "sb xy.bin"},
                                           XyCase{"YmodemBatchUpload", false, 3, "rb"}),
                         [](const auto& info) { return std::string(info.param.name); });

// B Plus started by the host's opening ENQ after a line end.
TEST_F(TransferWindowTest, BplusStartedByTheHost) {
  if (!haveLibrary("QORBPL32"))
    GTEST_SKIP() << "SKIPPED LOUDLY: the B Plus plug-in QORBPL32 is not built";
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  const char* other = getenv("QOR_HOSTEMU");  // another build's emulator
  const std::string emulator = other != nullptr ? other : QOR_HOSTEMU_PATH;
  std::string usage;
  if (FILE* p = popen(("'" + emulator + "' bplus 2>&1").c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p) != nullptr) usage += buffer;
    pclose(p);
  }
  if (usage.find("not available") != std::string::npos || usage.empty()) {
    GTEST_SKIP() << "SKIPPED LOUDLY: qorhostemu has no B Plus host yet";
  }
  const std::string data = randomBytes(100000, 13);
  writeFile(peerFolder_ + "/bp.bin", data);
  Settings.Port[0].BplusAuto = 1;
  TerminalWindow* w = openWithPeer("printf 'ready\\r\\n'; '" + emulator + "' bplus send bp.bin");
  ASSERT_NE(w, nullptr);
  HWND transfer = nullptr;
  Watcher watch([&] {
    if (PluginTransferWindow* t = running(w)) transfer = t->window();
    return transfer != nullptr;
  });
  peer_.openGate();
  ASSERT_TRUE(pumpUntil([&] { return transfer != nullptr && w->activity.transfer == 0; }, 60000));
  EXPECT_EQ(peer_.finish(), 0);
  EXPECT_EQ(readFile(downloadFolder_ + "/bp.bin"), data);
  EXPECT_FALSE(IsWindow(transfer));
}

// A plug-in that will not load: the failure box names it, the result is
// 0 and no window stays.  An index outside a direction's range starts
// nothing and shows nothing.
TEST_F(TransferWindowTest, APluginThatWillNotLoadShowsTheFailureBox) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  const char* bin = getenv("QOR_BIN_DIR");
  const std::string saved = bin != nullptr ? bin : "";
  const std::string empty = *folder_ / "nolibs";
  mkdir(empty.c_str(), 0700);
  setenv("QOR_BIN_DIR", empty.c_str(), 1);
  struct Case {
    UINT command;
    const char* failure;  // null: nothing starts
  };
  const std::string down = text(IDS_FAILURE_DOWNLOAD) + ": QORZ32";
  const std::string up = text(IDS_FAILURE_UPLOAD) + ": QORZ32";
  const std::string downXy = text(IDS_FAILURE_DOWNLOAD) + ": QORXY32";
  const std::string downQv = text(IDS_FAILURE_DOWNLOAD) + ": QORQV32";
  const std::string upTransit = text(IDS_FAILURE_UPLOAD) + ": QORTRSIT32";
  const std::string downMlink = text(IDS_FAILURE_DOWNLOAD) + ": QORMLK32";
  const Case cases[] = {
      {CMD_DOWNLOAD_FIRST + kZmodem, down.c_str()},
      {CMD_DOWNLOAD_FIRST + 16, down.c_str()},
      {CMD_UPLOAD_FIRST + kZmodem, up.c_str()},
      {CMD_DOWNLOAD_FIRST + 12, downXy.c_str()},
      {CMD_DOWNLOAD_FIRST + 7, downQv.c_str()},
      {CMD_UPLOAD_FIRST + 8, upTransit.c_str()},
      {CMD_DOWNLOAD_FIRST + 9, downMlink.c_str()},
      {CMD_UPLOAD_FIRST + 13, nullptr},  // no such upload protocol
  };
  const std::string windowTitle = text(IDS_TRANSFER_TITLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TakeMessageBoxRecords();
    EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, c.command, 0), 0);
    const auto boxes = TakeMessageBoxRecords();
    if (c.failure == nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.failure);
    }
    EXPECT_EQ(w->transferWindow, nullptr);
    EXPECT_EQ(w->activity.transfer, 0);
    EXPECT_EQ(FindWindow(nullptr, windowTitle.c_str()), nullptr);
  }
  // The default protocols: 0 is none, and the upload list's last names
  // (its ids fall among the download-to-file ids) start nothing either.
  for (int upload : {0, 14, 15, 16}) {
    SCOPED_TRACE(upload);
    w->uploadProtocol = upload;
    w->downloadProtocol = 0;
    TakeMessageBoxRecords();
    EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD, 0), 0);
    EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD, 0), 0);
    EXPECT_TRUE(TakeMessageBoxRecords().empty());
    EXPECT_EQ(w->activity.transfer, 0);
  }
  w->uploadProtocol = kZmodem + 1;
  EXPECT_EQ(SendMessage(w->window(), WM_COMMAND, CMD_UPLOAD, 0), 0);
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, up);
  setenv("QOR_BIN_DIR", saved.c_str(), 1);
}

// The requests the window answers without the line's other side: path
// building, backups, file times and sizes, the send and receive of
// blocks through the port, and an id that is no request, which reaches
// the terminal window.
TEST_F(TransferWindowTest, RequestsAreServedInTheWindow) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  int32_t nesting = 0;
  PluginTransferWindow* t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  HWND h = t->window();
  auto request = [&](UINT id, const void* p) {
    return SendMessage(h, WM_COMMAND, id, reinterpret_cast<LPARAM>(p));
  };
  TransferStatus s{};
  char remote[] = "dir1\\dir2/na<me*.txt";
  s.remoteName = remote;
  request(XFER_MODE_DOWNLOAD, nullptr);
  request(XFER_MAKE_PATH, &s);
  EXPECT_EQ(std::string(s.localPath), downloadFolder_ + "/name.txt");
  EXPECT_STREQ(s.displayName, "name.txt");
  request(XFER_MODE_UPLOAD, nullptr);
  request(XFER_MAKE_PATH, &s);
  EXPECT_EQ(std::string(s.localPath), uploadFolder_ + "/name.txt");

  // Backups answer what happened.
  const std::string file = downloadFolder_ + "/kept.bin";
  EXPECT_EQ(request(XFER_BACKUP_FILE, file.c_str()), 0);
  writeFile(file, "12345");
  EXPECT_EQ(request(XFER_BACKUP_FILE, file.c_str()), 1);
  struct stat st;
  EXPECT_EQ(stat((downloadFolder_ + "/kept.000").c_str(), &st), 0);

  // The file time is set to the second; the size and time read back.
  writeFile(file, "1234567");
  OFSTRUCT of{};
  const HFILE handle = OpenFile(file.c_str(), &of, OF_READWRITE);
  ASSERT_NE(handle, HFILE_ERROR);
  TransferStatus timed{};
  timed.fileHandle = static_cast<uint32_t>(handle);
  timed.fileTime = 1000000001;
  request(XFER_SET_FILE_TIME, &timed);
  _lclose(handle);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000001);
  TransferStatus info{};
  lstrcpyn(info.localPath, file.c_str(), sizeof info.localPath);
  EXPECT_EQ(request(XFER_FILE_INFO, &info), 1);
  EXPECT_STREQ(info.displayName, "kept.bin");
  const uint32_t size = info.fileSize;  // packed fields, copied out
  const int32_t written = info.fileTime;
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(written, 1000000001);

  // Blocks out and in through the port.  As while a transfer runs, the
  // terminal window keeps away from the port (the requests pump its
  // messages, its own receive would take the bytes).
  w->activity.transfer = 1;
  EXPECT_EQ(request(XFER_SEND_BLOCK, nullptr), 1);
  EXPECT_EQ(request(XFER_SEND_BLOCK + 5, "hello"), 1);
  request(XFER_PUT_CHAR, reinterpret_cast<const void*>(static_cast<uintptr_t>('!')));
  EXPECT_EQ(pty->receive(6, 5000), "hello!");
  const std::string block = randomBytes(128, 5);
  pty->send("z" + block, 2000);
  // The byte just read can be put back, once, and is read again.
  EXPECT_EQ(request(XFER_RECV_CHAR, reinterpret_cast<const void*>(uintptr_t{0})), 0x10000 | 'z');
  EXPECT_EQ(request(XFER_UNREAD_CHAR, nullptr), 1);
  EXPECT_EQ(request(XFER_UNREAD_CHAR, nullptr), 0);
  EXPECT_EQ(request(XFER_RECV_CHAR, reinterpret_cast<const void*>(uintptr_t{0})), 0x10000 | 'z');
  char got[128];
  EXPECT_EQ(request(XFER_RECV_128, got), 1);
  EXPECT_EQ(std::string(got, sizeof got), block);
  EXPECT_EQ(request(XFER_UNREAD_CHAR, nullptr), 0);
  EXPECT_EQ(request(XFER_RECV_COUNT, nullptr), 0);
  EXPECT_EQ(request(XFER_DATA_NOTIFY, nullptr), 1);
  w->activity.transfer = 0;

  // Not a request: the terminal window answers it.
  const auto swap = [&](intptr_t v) {
    return SendMessage(h, WM_COMMAND, CMD_SWAP_SESSION_VALUE, static_cast<LPARAM>(v));
  };
  swap(1234);
  EXPECT_EQ(swap(5), 1234);
  EXPECT_EQ(nesting, 0);
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
}

// Bytes a block receive read ahead come before anything the line still
// holds: the count includes them, single bytes and the next block take
// them in order, a flush drops them.  A single byte reads nothing ahead,
// so what follows a transfer's last byte stays in the core for the
// terminal window; bytes read ahead and left go back to it, before what
// the line gives next.
TEST_F(TransferWindowTest, BytesReadAheadComeFirstAndWhatIsLeftGoesToTheTerminal) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  int32_t nesting = 0;
  PluginTransferWindow* t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  HWND h = t->window();
  auto request = [&](UINT id, const void* p) {
    return SendMessage(h, WM_COMMAND, id, reinterpret_cast<LPARAM>(p));
  };
  auto count = [&] { return request(XFER_RECV_COUNT, nullptr); };
  // Until the line has delivered `n` bytes (each count pumps once).
  auto countReaches = [&](LRESULT n) {
    const DWORD start = GetTickCount();
    while (count() < n) {
      if (GetTickCount() - start > 10000) return false;
    }
    return true;
  };
  auto byte = [&] { return request(XFER_RECV_CHAR, reinterpret_cast<const void*>(uintptr_t{5})); };
  w->activity.transfer = 1;

  const std::string small = randomBytes(128, 7), large = randomBytes(1024, 8);
  pty->send(small + "abc" + large, 2000);
  ASSERT_TRUE(countReaches(128 + 3 + 1024));
  char got[1024];
  EXPECT_EQ(request(XFER_RECV_128, got), 1);
  EXPECT_EQ(std::string(got, 128), small);
  EXPECT_EQ(core.GetRecvSize(w->port), 0);  // the rest was read ahead
  EXPECT_EQ(count(), 3 + 1024);
  EXPECT_EQ(byte(), 0x10000 | 'a');
  EXPECT_EQ(byte(), 0x10000 | 'b');
  EXPECT_EQ(byte(), 0x10000 | 'c');
  EXPECT_EQ(count(), 1024);
  EXPECT_EQ(request(XFER_RECV_1024, got), 1);
  EXPECT_EQ(std::string(got, 1024), large);
  EXPECT_EQ(count(), 0);

  pty->send(small + "tail", 2000);
  ASSERT_TRUE(countReaches(128 + 4));
  EXPECT_EQ(request(XFER_RECV_128, got), 1);
  EXPECT_EQ(count(), 4);
  request(XFER_FLUSH_RECV, nullptr);
  EXPECT_EQ(count(), 0);

  pty->send("xrest", 2000);
  ASSERT_TRUE(countReaches(5));
  EXPECT_EQ(byte(), 0x10000 | 'x');
  BYTE rest[16];
  EXPECT_EQ(core.RecvBlock(w->port, rest, sizeof rest), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 4), "rest");
  EXPECT_EQ(count(), 0);

  pty->send(small + "left over", 2000);
  ASSERT_TRUE(countReaches(128 + 9));
  EXPECT_EQ(request(XFER_RECV_128, got), 1);
  EXPECT_EQ(core.GetRecvSize(w->port), 0);
  EXPECT_EQ(count(), 9);
  t->handBackUnread();
  EXPECT_EQ(count(), 0);
  w->activity.transfer = 0;
  EXPECT_EQ(showOn(w, 1, " and more", 0, "left over and more"), "left over and more");
  EXPECT_EQ(nesting, 0);
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
}

// Names that are no file's, that name a folder or that would be cut give
// no path, whichever the direction: nothing outside the folder, and no
// folder, is ever created, moved aside or read.
TEST_F(TransferWindowTest, NamesThatAreNoFileGiveNoPath) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  int32_t nesting = 0;
  PluginTransferWindow* t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  HWND h = t->window();
  for (const std::string& f : {downloadFolder_, uploadFolder_}) mkdir((f + "/sub").c_str(), 0700);
  struct Case {
    std::string remote;
    std::string name;  // in the folder, or "" for no path
  };
  const Case fixed[] = {
      {"..", ""},  {".", ""},   {"dir/..", ""},  {"", ""},
      {"***", ""}, {"sub", ""}, {"far/sub", ""}, {"../../etc/passwd", "passwd"},
  };
  for (UINT mode : {XFER_MODE_DOWNLOAD, XFER_MODE_UPLOAD}) {
    SendMessage(h, WM_COMMAND, mode, 0);
    const std::string& folder = mode == XFER_MODE_DOWNLOAD ? downloadFolder_ : uploadFolder_;
    // The longest name whose path fits in 256 bytes, and one byte more.
    const std::string longest(256 - folder.size() - 1, 'n');
    std::vector<Case> cases(std::begin(fixed), std::end(fixed));
    cases.push_back({longest, longest});
    cases.push_back({longest + "x", ""});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.remote);
      TransferStatus s{};
      std::string remote = c.remote;
      s.remoteName = remote.data();
      SendMessage(h, WM_COMMAND, XFER_MAKE_PATH, reinterpret_cast<LPARAM>(&s));
      EXPECT_EQ(std::string(s.localPath), c.name.empty() ? "" : folder + "/" + c.name);
    }
  }
  SendMessage(h, WM_CLOSE, 0, 0);
}

// A finished file is written to the transfer log with the window's
// direction: its name (as the log writes names, in lower case), the bytes,
// D* or U* and the protocol's name.
TEST_F(TransferWindowTest, AFinishedFileGoesToTheTransferLog) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  Settings.Startup.BinaryLog = 1;
  const std::string logFolder = *folder_ / "log";
  mkdir(logFolder.c_str(), 0700);
  lstrcpyn(Settings.Directory.BinaryLog, (logFolder + "/").c_str(),
           sizeof Settings.Directory.BinaryLog);
  lstrcpyn(Settings.FileName.BinaryLog, "XFER.LOG", sizeof Settings.FileName.BinaryLog);
  int32_t nesting = 0;
  PluginTransferWindow* t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  HWND h = t->window();
  struct Case {
    UINT mode;
    const char* name;
    const char* direction;
  };
  const Case cases[] = {{XFER_MODE_DOWNLOAD, "Got.Bin", " D*("},
                        {XFER_MODE_UPLOAD, "Sent.Bin", " U*("}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessage(h, WM_COMMAND, c.mode, 0);
    TransferStatus s{};
    lstrcpyn(s.displayName, c.name, sizeof s.displayName);
    s.startTime = static_cast<uint32_t>(time(nullptr) - 5);
    s.bytesDone = 12345;
    EXPECT_EQ(SendMessage(h, WM_COMMAND, XFER_FILE_DONE, reinterpret_cast<LPARAM>(&s)), 0);
    const std::string log = readFile(logFolder + "/XFER.LOG");
    std::string lower = c.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // (No assertion leaves the window open: the test goes on to close it.)
    const size_t at = log.find(" " + lower + "     12,345" + c.direction);
    const size_t end = at != std::string::npos ? log.find("\r\n", at) : std::string::npos;
    if (end == std::string::npos) {
      ADD_FAILURE() << "no line of " << c.name << " in the log:\n" << log;
      continue;
    }
    EXPECT_NE(log.substr(at, end - at).find(text(IDS_PROTOCOL + 1)), std::string::npos) << log;
  }
  const std::string log = readFile(logFolder + "/XFER.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  Settings.Startup.BinaryLog = 0;
  SendMessage(h, WM_CLOSE, 0, 0);
}

// The window has a fixed size from the binary font, follows a font
// change, and remembers where it stood for its session.
TEST_F(TransferWindowTest, SizeFollowsTheBinaryFontAndThePositionIsRemembered) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  int32_t nesting = 0;
  auto outer = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  };
  PluginTransferWindow* t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  HWND h = t->window();
  // Shown above the other windows with the top-level setting, and the
  // keyboard stays with the terminal window.
  EXPECT_TRUE(HasShownSurface(h));
  EXPECT_EQ(SurfaceStaysOnTop(h), Settings.Startup.WindowTopLevel != 0);
  EXPECT_NE(GetFocus(), h);
  LONG width = 0, height = 0;
  PluginTransferWindow::fixedSize(&width, &height);
  RECT r = outer(h);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  Settings.Fonts.BinaryFont.lfHeight = Settings.Fonts.BinaryFont.lfHeight * 2;
  t->applyFont();
  LONG bigWidth = 0, bigHeight = 0;
  PluginTransferWindow::fixedSize(&bigWidth, &bigHeight);
  EXPECT_GT(bigHeight, height);
  r = outer(h);
  EXPECT_EQ(r.right - r.left, bigWidth);
  EXPECT_EQ(r.bottom - r.top, bigHeight);
  Settings.WindowPosition.RectBinary[0].changed = 0;
  SetWindowPos(h, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  r = outer(h);
  const WindowRect stored = Settings.WindowPosition.RectBinary[0];
  EXPECT_EQ(stored.x, r.left);
  EXPECT_EQ(stored.y, r.top);
  EXPECT_EQ(stored.changed, 1);
  SendMessage(h, WM_CLOSE, 0, 0);
  Settings.Startup.WindowTopLevel = 0;
  t = PluginTransferWindow::create(w->window(), 1, w->port, &nesting);
  ASSERT_NE(t, nullptr);
  h = t->window();
  r = outer(h);
  EXPECT_EQ(r.left, stored.x);
  EXPECT_EQ(r.top, stored.y);
  EXPECT_FALSE(SurfaceStaysOnTop(h));
  SendMessage(h, WM_CLOSE, 0, 0);
}

// The default folders (the data folder itself) become folders of their
// own inside it, made when first used; a folder the user set stays.
TEST_F(TransferWindowTest, DefaultFoldersAreSubfoldersOfTheDataFolder) {
  char folder[300];
  PluginTransferWindow::transferFolder(true, folder, sizeof folder);
  EXPECT_EQ(std::string(folder), downloadFolder_ + "/");
  lstrcpyn(Settings.Directory.Download, homeDirectory, sizeof Settings.Directory.Download);
  lstrcpyn(Settings.Directory.Upload, homeDirectory, sizeof Settings.Directory.Upload);
  PluginTransferWindow::transferFolder(true, folder, sizeof folder);
  EXPECT_EQ(std::string(folder), std::string(homeDirectory) + "Download/");
  PluginTransferWindow::transferFolder(false, folder, sizeof folder);
  EXPECT_EQ(std::string(folder), std::string(homeDirectory) + "Upload/");
  struct stat st;
  EXPECT_EQ(stat((std::string(homeDirectory) + "Download").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace termtest
