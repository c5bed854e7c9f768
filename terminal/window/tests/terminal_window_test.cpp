// The terminal window on the real core with a pty as its serial port: the
// window opens, received text reaches the screen's cells through the
// converter and the decoder, and the window's edge cases.
#include <cstdio>
#include <string>
#include <vector>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"
#include "terminal/screen_session.h"
#include "terminal_test_support.h"
#include "testsupport/loopback.h"
#include "testsupport/programs.h"
#include "win/testing.h"

namespace termtest {
namespace {

using WindowTest = TerminalTest;

TEST_F(WindowTest, OpensOnItsPortAndCountsAsAMainWindow) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(topLevelWindowCount, 1);
  EXPECT_EQ(core.GetPortWindow(1), w->window());
  EXPECT_EQ(w->portOpen, 1);
  EXPECT_NE(w->screenModel(), nullptr);
  char title[80] = "";
  GetWindowText(w->window(), title, sizeof title);
  EXPECT_STREQ(title, "QORWin32 - COM1");
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

// The same Japanese text as each code sends it (made by iconv and nkf)
// shows as the same cells.
TEST_F(WindowTest, ReceivedTextInEachCodeReachesTheCells) {
  QOR_SKIP_WITHOUT_PROGRAM("iconv", "libc-bin");
  QOR_SKIP_WITHOUT_PROGRAM("nkf", "nkf");
  // UTF-8 whatever the execution character set.
  const char8_t kText[] = u8"日本語のテキスト ABC ｶﾅ";
  const std::string text(reinterpret_cast<const char*>(kText), sizeof kText - 1);
  // JIS has no half-width kana.
  const std::string jisText = text.substr(0, text.rfind(' '));
  struct Case {
    const char* name;
    int dbcs;
    const char* converter;
    const std::string& text;
  };
  const Case cases[] = {
      {"Shift-JIS", kCodeShiftJis, "iconv -f UTF-8 -t SHIFT_JIS", text},
      {"EUC", kCodeEuc, "iconv -f UTF-8 -t EUC-JP", text},
      {"JIS", kCodeNewJis, "nkf -j -W", jisText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = convertWith(c.converter, c.text);
    ASSERT_FALSE(bytes.empty()) << "the converter failed: " << c.converter;
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    Settings.Port[0].DBCS = c.dbcs;
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    // In pieces: a pair or a shift sequence split over two reads waits.
    const size_t half = bytes.size() / 2 + 1;
    pty->send(bytes.substr(0, half), 2000);
    ASSERT_TRUE(pumpUntil([&] { return !row(w, 0).empty(); }));
    EXPECT_EQ(showOn(w, 1, bytes.substr(half) + "\r\n", 0, c.text), c.text);
    closeWindow(w);
    ASSERT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
    // The last window ended the services: bring them up for the next code.
    TearDown();
    SetUp();
  }
}

TEST_F(WindowTest, ByteFFIsDroppedAndControlBytesShowAsTwoCells) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(showOn(w, 1,
                   std::string("A\xFF"
                               "B\r\n",
                               5),
                   0, "AB"),
            "AB");
  // A control byte the decoder does not act on is shown as two cells.
  showOn(w, 1,
         std::string("C\x01"
                     "D",
                     3),
         1, "C^AD");
  const ScreenLine line = w->screenModel()->line(1);
  EXPECT_EQ(line.used(), 4);
  EXPECT_EQ(line.kind(1), SCREEN_KIND_CONTROL_FIRST);
  EXPECT_EQ(line.kind(2), SCREEN_KIND_CONTROL_SECOND);
}

// The window hands the decoder's colours to the pane exactly as the
// windowless session does.
TEST_F(WindowTest, ColoursOfTheDecoderReachTheCells) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  const std::string stream = "\033[31mR\033[44mB\033[7mV\033[0mN";
  EXPECT_EQ(showOn(w, 1, stream, 0, "RBVN"), "RBVN");
  ScreenSession reference;
  ScreenSessionOptions options;
  options.rows = w->screenModel()->rowCount();
  options.columns = w->screenModel()->columnCount();
  ASSERT_TRUE(reference.open(options));
  reference.feed(stream);
  // SGR 31 gives text colour 4.
  EXPECT_EQ(reference.attributeRows()[0].substr(0, 4), "0004");
  const ScreenLine line = w->screenModel()->line(0);
  std::string cells;
  for (int c = 0; c < line.used(); ++c) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%s%02X%02X", c == 0 ? "" : " ", line.background(c),
                  line.foreground(c));
    cells += cell;
  }
  EXPECT_EQ(cells, reference.attributeRows()[0]);
}

TEST_F(WindowTest, ApplicationCursorModeFollowsTheHost) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  showOn(w, 1, "\033[?1hX", 0, "X");
  EXPECT_EQ(w->applicationCursorKeys, 1);
  showOn(w, 1, "\033[?1lY", 0, "XY");
  EXPECT_EQ(w->applicationCursorKeys, 0);
}

// Which modes switch the cursor keys, by terminal type: a VT100 host only
// with ESC [ ? 1 h / l, so hiding the cursor or vim's alternate screen
// leaves them; "pc98" and "ansi" with every mode.
TEST_F(WindowTest, CursorKeyModeByTerminalType) {
  struct Step {
    const char* host;  // sent before a visible marker
    int applicationKeys;
  };
  struct Case {
    int type;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {ESCAPE_TYPE_VT100,
       {{"\033[?1h", 1},
        {"\033[?25l", 1},
        {"\033[?1049l", 1},
        {"\033[?2004h\033[?25h", 1},
        {"\033[?1l", 0},
        {"\033[?1049h\033[?25l\033[4h", 0},
        {"\033[?25;1h", 1},
        {"\033[1l", 1}}},
      {ESCAPE_TYPE_ANSI, {{"\033[?25l", 0}, {"\033[?1049h", 1}, {"\033[?1l", 0}, {"\033[4h", 1}}},
      {ESCAPE_TYPE_PC98, {{"\033[?1049h", 1}, {"\033[?25l", 0}, {"\033[?1h", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("terminal type " + std::to_string(c.type));
    ASSERT_NE(ptyFor(1), nullptr);
    Settings.Port[0].Escape = c.type;
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    std::string shown;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string("after ") + (step.host + 1));
      shown += '.';
      ASSERT_EQ(showOn(w, 1, std::string(step.host) + ".", 0, shown), shown);
      EXPECT_EQ(w->applicationCursorKeys, step.applicationKeys);
    }
    closeWindow(w);
    ASSERT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
    TearDown();
    SetUp();
  }
}

// A VT100 host that dropped the line inside the line-drawing set and with
// colours set leaves neither to the next call.
TEST_F(WindowTest, GoingOfflineForgetsTheHostsCharacterSetsAndColours) {
  ASSERT_NE(ptyFor(1), nullptr);
  Settings.Port[0].Escape = ESCAPE_TYPE_VT100;
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(showOn(w, 1, "\033)0\016\033[31;44mq", 0, "-"), "-");
  w->online = 1;
  w->goOffline();
  ASSERT_EQ(showOn(w, 1, "\033[1mq", 0, "-q"), "-q");
  const ScreenLine line = w->screenModel()->line(0);
  EXPECT_EQ(line.background(0), 3);
  EXPECT_EQ(line.foreground(0) & 0x0F, 4);
  EXPECT_EQ(line.background(1), 0);
  EXPECT_EQ(line.foreground(1) & 0x0F, 1);
}

// The status request 6 is answered with the screen size wherever the
// cursor is.
TEST_F(WindowTest, StatusRequestSixAnswersTheScreenSize) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  const int rows = w->screenModel()->rowCount();
  const int columns = w->screenModel()->columnCount();
  const std::string expected = "\033[" + std::to_string(rows) + ";" + std::to_string(columns) + "R";
  pty->send("\033[5;10H\033[6n\033[5n", 2000);
  std::string answer;
  pumpUntil([&] {
    answer += pty->receive(64, 1);
    return answer.size() >= expected.size();
  });
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(w->screenModel()->row(), 4);
  EXPECT_EQ(w->screenModel()->column(), 9);
}

TEST_F(WindowTest, ExistingSessionComesToTheTopAndYieldsZero) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* first = open(1);
  ASSERT_NE(first, nullptr);
  TerminalWindow second;
  bool deleted = true;
  EXPECT_EQ(second.create(1, SW_SHOWNORMAL, &deleted), 0);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(second.window(), nullptr);
  EXPECT_EQ(core.GetPortWindow(1), first->window());
  EXPECT_EQ(topLevelWindowCount, 1);
}

TEST_F(WindowTest, UnopenablePortOfAnotherSessionReportsAndOpensNoWindow) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* first = open(1);
  ASSERT_NE(first, nullptr);
  setenv("QOR_COM2", (folder_->path() + "/no-such-device").c_str(), 1);
  Settings.Startup.Port = 1;
  TakeBeepRecords();
  EXPECT_EQ(TerminalWindow::open(2, SW_SHOWNORMAL), nullptr);
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  char text[128];
  loadText(IDS_FAILURE_INIT_SERIAL_PORT, text, sizeof text);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(TakeBeepRecords(), std::vector<UINT>{MB_ICONHAND});
  EXPECT_EQ(core.GetPortWindow(2), nullptr);
  // The failed window is no longer counted; the first one still runs.
  EXPECT_EQ(topLevelWindowCount, 1);
  EXPECT_NE(core.GetPortWindow(1), nullptr);
}

// Without the port dialog, the default port that does not open is
// reported as well: the program must not end without a word.
TEST_F(WindowTest, UnopenableDefaultPortReportsAndOpensNoWindow) {
  setenv("QOR_COM2", (folder_->path() + "/no-such-device").c_str(), 1);
  Settings.Startup.Port = 2;
  EXPECT_EQ(TerminalWindow::open(2, SW_SHOWNORMAL), nullptr);
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  char text[128];
  loadText(IDS_FAILURE_INIT_SERIAL_PORT, text, sizeof text);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(core.GetPortWindow(2), nullptr);
  EXPECT_EQ(topLevelWindowCount, 0);
}

// With the port dialog, the default port that does not open brings it up
// on that port, each time after a box that names the port, its device and
// the system's reason, and the start-up port it leaves is tried, for as
// long as the user confirms; Cancel opens no window (with another main
// window open, without a word more).  A session already open applies what
// the dialog stored for it.
TEST_F(WindowTest, UnopenableDefaultPortRunsThePortDialogWhileConfirmed) {
  struct StandIn : SettingsDialogs {
    std::vector<int> answers;  // per run: the start-up port OK leaves, 0 Cancel
    std::vector<int> runs;     // the record index of each run
    bool runPortDialog(HWND, int portIndex) override {
      runs.push_back(portIndex);
      const size_t n = runs.size() - 1;
      if (n >= answers.size() || answers[n] == 0) return false;
      Settings.Startup.Port = answers[n];
      Settings.Port[3].Baudrate = 4800;
      portApplyPending[3] = 1;
      return true;
    }
  };
  struct Case {
    const char* name;
    std::vector<int> answers;
    int opened;  // the session whose window opened, 0 none
    std::vector<int> runs;
  } cases[] = {
      {"cancelled", {0}, 0, {1}},
      {"the same port, then cancelled", {2, 0}, 0, {1, 1}},
      {"the same port, then COM3", {2, 3}, 3, {1, 1}},
      {"COM3 at once", {3}, 3, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(ptyFor(3), nullptr);
    ASSERT_NE(ptyFor(4), nullptr);
    Settings.Task.ResetDelay = 0;
    TerminalWindow* fourth = open(4);
    ASSERT_NE(fourth, nullptr);
    setenv("QOR_COM2", (folder_->path() + "/no-such-device").c_str(), 1);
    Settings.Startup.Port = 2;
    StandIn dialogs;
    dialogs.answers = c.answers;
    settingsDialogs = &dialogs;
    portWindowLookup = [](int session) { return core.GetPortWindow(session); };
    HWND window = TerminalWindow::open(2, SW_SHOWNORMAL);
    settingsDialogs = nullptr;
    portWindowLookup = nullptr;
    EXPECT_EQ(dialogs.runs, c.runs);
    const auto boxes = TakeMessageBoxRecords();
    EXPECT_EQ(boxes.size(), c.runs.size()) << "a box before each run of the dialog";
    for (const MessageBoxRecord& box : boxes) {
      for (const std::string& part : {std::string("COM2"), folder_->path() + "/no-such-device",
                                      std::string("No such file or directory")})
        EXPECT_NE(box.text.find(part), std::string::npos) << part << " not in " << box.text;
    }
    EXPECT_EQ(core.GetPortWindow(2), nullptr);
    EXPECT_EQ(fourth->lineBaud, c.answers[0] != 0 ? 4800 : 2400);
    if (c.opened == 0) {
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(topLevelWindowCount, 1);
    } else {
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(core.GetPortWindow(c.opened), window);
      TerminalWindow* w = terminalWindowOf(window);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->sessionIndex(), c.opened);
      char title[80] = "";
      GetWindowText(window, title, sizeof title);
      EXPECT_EQ(std::string(title), "QORWin32 - COM" + std::to_string(c.opened));
      closeWindow(w);
    }
    closeWindow(fourth);
    ASSERT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
    TearDown();
    SetUp();
  }
}

// Cancel in the port dialog of the only main window (the program's first
// start): after the explanation, a box says that nothing was kept.
TEST_F(WindowTest, CancelledDefaultPortOfTheOnlyWindowSaysNothingWasKept) {
  struct StandIn : SettingsDialogs {
    bool runPortDialog(HWND, int) override { return false; }
  } dialogs;
  setenv("QOR_COM2", (folder_->path() + "/no-such-device").c_str(), 1);
  Settings.Startup.Port = 2;
  settingsDialogs = &dialogs;
  EXPECT_EQ(TerminalWindow::open(2, SW_SHOWNORMAL), nullptr);
  settingsDialogs = nullptr;
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("No such file or directory"), std::string::npos) << boxes[0].text;
  char format[512];
  char text[600];
  loadText(IDS_PORT_NOT_OPENED_END, format, sizeof format);
  ASSERT_NE(format[0], '\0');
  wsprintf(text, format, "COM2");
  EXPECT_EQ(boxes[1].text, text);
  EXPECT_EQ(topLevelWindowCount, 0);
}

// A window whose creation fails after its port opened gives the port
// back and is deleted once, by itself.
class LateFailingWindow : public TerminalWindow {
 public:
  int onCreated() override {
    TerminalWindow::onCreated();
    return -1;
  }
};

TEST_F(WindowTest, FailedCreationClosesThePortAndDeletesOnce) {
  ASSERT_NE(ptyFor(1), nullptr);
  ASSERT_NE(ptyFor(2), nullptr);
  // Another window keeps the program running.
  ASSERT_NE(open(2), nullptr);
  auto* failing = new LateFailingWindow;
  bool deleted = false;
  EXPECT_EQ(failing->create(1, SW_SHOWNORMAL, &deleted), 0);
  EXPECT_TRUE(deleted);  // the caller must not delete it again
  EXPECT_EQ(core.GetPortWindow(1), nullptr);
  EXPECT_EQ(topLevelWindowCount, 1);
  // The port was closed: the session opens again.
  EXPECT_NE(open(1), nullptr);
  EXPECT_EQ(topLevelWindowCount, 2);
}

TEST_F(WindowTest, TerminalRectangleIsAtLeastOnePixelHigh) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  RECT client;
  GetClientRect(hwnd, &client);
  RECT r{};
  SendMessage(hwnd, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, client.right);
  EXPECT_EQ(r.bottom, client.bottom);
  SendMessage(hwnd, WM_COMMAND, CMD_RESERVE_TOP, 20);
  SendMessage(hwnd, WM_COMMAND, CMD_RESERVE_BOTTOM, client.bottom);
  SendMessage(hwnd, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 21);
  SendMessage(hwnd, WM_COMMAND, CMD_RELEASE_BOTTOM, client.bottom);
  SendMessage(hwnd, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.bottom, client.bottom);
}

TEST_F(WindowTest, MovedWindowRemembersItsRectangleUnlessMinimisedOrMaximised) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  WindowRect& stored = Settings.WindowPosition.RectPort[0];
  MoveWindow(hwnd, 30, 40, 500, 300, TRUE);
  EXPECT_EQ(stored.changed, 1);
  EXPECT_EQ(stored.x, 30);
  EXPECT_EQ(stored.y, 40);
  EXPECT_EQ(stored.width, 500);
  EXPECT_EQ(stored.height, 300);
  stored.changed = 0;
  ShowWindow(hwnd, SW_MINIMIZE);
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_EQ(stored.changed, 0);
  EXPECT_EQ(stored.width, 500);
}

TEST_F(WindowTest, CloseEndsTheProgramAtTheLastWindow) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(topLevelWindowCount, 0);
  // The shutdown sequence ran: the core is unloaded and the loop is told
  // to end.
  EXPECT_EQ(coreInstance, nullptr);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// A close that arrives while a loop below processes single messages waits
// until that loop has returned, so the object is never deleted under it.
TEST_F(WindowTest, CloseInsideAPumpingLoopIsDeferred) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  w->pumpNesting = 1;
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(w->portOpen, 1);
  w->pumpNesting = 0;
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(hwnd); }));
}

// Closing while a text file is being sent (its loop processes messages
// between lines) cancels the send; the window closes after the loop.
TEST_F(WindowTest, CloseDuringATextFileSendCancelsItFirst) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  const std::string path = *folder_ / "lines.txt";
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  SendMessage(hwnd, WM_COMMAND, CMD_SEND_TEXT_FILE, reinterpret_cast<LPARAM>(path.c_str()));
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(w->portOpen, 1);
  const std::string sent = pty->receive(text.size(), 200);
  EXPECT_LT(sent.size(), text.size() - 10);
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(hwnd); }));
}

// A network session stands for a line whose carrier can drop: its
// connection to a loopback peer ends.
TEST_F(WindowTest, CarrierLossEndsTheSessionOrItsLog) {
  struct Case {
    const char* name;
    int online;
    int logging;
  };
  const Case cases[] = {{"online", 1, 0}, {"logging offline", 0, 1}, {"neither", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t tcpPort = 0;
    const int listener = qor::testing::listenLoopback(4, &tcpPort);
    ASSERT_GE(listener, 0);
    setenv("QOR_TERMINAL_CALL", ("127.0.0.1 " + std::to_string(tcpPort)).c_str(), 1);
    const int session = serialPortCount + 1;
    TerminalWindow* w = open(session);
    unsetenv("QOR_TERMINAL_CALL");
    ASSERT_NE(w, nullptr);
    const int peer = qor::testing::acceptWithin(listener, 30000);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(pumpUntil([&] { return w->carrier == 1; }));
    w->online = c.online;
    w->activity.logging = c.logging;
    w->applicationCursorKeys = 1;
    qor::testing::closeFd(peer);
    qor::testing::closeFd(listener);
    EXPECT_TRUE(pumpUntil([&] { return w->carrier == 0; }));
    EXPECT_EQ(w->online, 0);
    EXPECT_EQ(w->activity.logging, 0);
    // Going offline (only from online) resets the cursor-key mode.
    EXPECT_EQ(w->applicationCursorKeys, c.online ? 0 : 1);
    EXPECT_EQ(w->portOpen, 1);
    DestroyWindow(w->window());
    TearDown();
    SetUp();
  }
}

TEST_F(WindowTest, FirstMenuListsTheNineSessions) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HMENU sessions = GetSubMenu(GetMenu(w->window()), 0);
  ASSERT_NE(sessions, nullptr);
  const int count = GetMenuItemCount(sessions);
  ASSERT_GE(count, kSessionCount);
  char serial[128];
  char network[128];
  loadText(0x4044, serial, sizeof serial);
  loadText(0x4045, network, sizeof network);
  for (int j = 0; j < kSessionCount; ++j) {
    SCOPED_TRACE(j);
    const int position = count - kSessionCount + j;
    EXPECT_EQ(GetMenuItemID(sessions, position), CMD_SESSION_FIRST + j);
    char expected[128];
    if (j < serialPortCount) {
      wsprintf(expected, serial, j + 1);
    } else {
      wsprintf(expected, network, j - serialPortCount + 1);
    }
    char text[128] = "";
    GetMenuString(sessions, position, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, expected);
  }
  // The placeholder item of the resource is gone.
  EXPECT_NE(GetMenuItemID(sessions, 0), CMD_SESSION_FIRST);
}

// A new size reaches the screen pane (the window's position handler lets
// WM_SIZE through); a maximised or minimised window leaves it alone.
TEST_F(WindowTest, ResizeLaysThePaneOutUnlessMaximisedOrMinimised) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  HWND pane = w->screenWindow();
  ASSERT_NE(pane, nullptr);
  auto paneHeight = [&] {
    RECT r;
    GetWindowRect(pane, &r);
    return r.bottom - r.top;
  };
  auto clientHeight = [&] {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom - r.top;
  };
  MoveWindow(hwnd, 10, 10, 600, 300, TRUE);
  EXPECT_EQ(paneHeight(), clientHeight());
  const int rowsBefore = w->screenModel()->rowCount();
  MoveWindow(hwnd, 10, 10, 600, 500, TRUE);
  EXPECT_EQ(paneHeight(), clientHeight());
  EXPECT_GT(w->screenModel()->rowCount(), rowsBefore);
  const int laidOut = paneHeight();
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_EQ(paneHeight(), laidOut);
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_EQ(paneHeight(), laidOut);
}

// Typed characters go to the line; with local echo they also show.
TEST_F(WindowTest, TypedCharactersGoToTheLineAndEchoWhenAsked) {
  for (int echo : {0, 1}) {
    SCOPED_TRACE(echo);
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    Settings.Port[0].LocalEcho = echo;
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    for (char c : std::string("ls\r")) SendMessage(w->window(), WM_CHAR, static_cast<BYTE>(c), 0);
    std::string sent;
    pumpUntil([&] {
      sent += pty->receive(3, 1);
      return sent.size() >= 3;
    });
    EXPECT_EQ(sent, "ls\r");
    EXPECT_EQ(row(w, 0), echo ? "ls" : "");
    DestroyWindow(w->window());
    TearDown();
    SetUp();
  }
}

// A clock on which a second passes at every look.
DWORD fastClock() {
  static DWORD now = 0;
  return now += 1000;
}

// With user input (a key, the mouse) waiting once a second has passed,
// the pump gives way and shows what it read; the next timer tick reads the
// rest although the core's thread announces only new bytes.
TEST_F(WindowTest, ReceivePumpGivesWayToInputAndReadsOnAtTheNextTick) {
  for (UINT input : {WM_KEYDOWN, WM_MOUSEMOVE}) {
    SCOPED_TRACE(input);
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(core.IsThread(w->port), 0) << "the default core reads on its own thread";
    pumpUntil([] { return false; }, 200);  // the window's start-up messages
    PostMessage(w->window(), input, input == WM_KEYDOWN ? VK_SHIFT : 0, 0);
    pty->send("abcdef", 2000);
    const DWORD start = GetTickCount();  // the line is read without the queue
    while (core.GetRecvSize(w->port) < 6 && GetTickCount() - start < 30000) Sleep(2);
    ASSERT_GE(core.GetRecvSize(w->port), 6);
    TerminalWindow::receiveClock = fastClock;
    w->pollReceive();
    TerminalWindow::receiveClock = GetTickCount;
    EXPECT_EQ(row(w, 0), "a");
    // The user's message is handled; then the tick comes (no notice of
    // the core is handled in between).
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, w->window(), input, input, PM_REMOVE));
    SendMessage(w->window(), WM_TIMER, 0, 0);
    EXPECT_EQ(row(w, 0), "abcdef");
    DestroyWindow(w->window());
    TearDown();
    SetUp();
  }
}

// The core without a receive thread: the timer tick runs the receive pump.
class Core95WindowTest : public TerminalTest {
 protected:
  const char* coreName() const override { return "QORCORE95.DLL"; }
};

TEST_F(Core95WindowTest, TimerTickReadsTheLine) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(core.IsThread(w->port), 0);
  EXPECT_EQ(showOn(w, 1, "polled\r\n", 0, "polled"), "polled");
}

}  // namespace
}  // namespace termtest
