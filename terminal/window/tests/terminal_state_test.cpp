// Session state of the terminal window over the real core on a pty, with
// recording stand-ins for the panes and services that are absent: the
// activities and their cancelling, going online and offline, dialling and
// starting transfers.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"
#include "terminal_sender.h"
#include "terminal_session_fixture.h"
#include "win/testing.h"

namespace termtest {
namespace {

// Adds to the installed panes a dialler, a transfer window and a selector that a test attaches by
// hand. They are built with a null window, because w_ exists only after SetUp(); a test whose path
// calls back into the window sets their window field first.
class StateTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Settings is global, so the values these tests depend on are fixed here, after the base
    // set-up, and each test changes only what it examines.
    Settings.Startup.OneKeyCancel = 0;
    Settings.Startup.OneKeyBacklog = 0;
    Settings.Startup.BacklogFilter = 0;
    Settings.Sound.Connect = 0;
  }
  // Makes exactly the activities of `bits` run.
  void setRunning(uint16_t bits) {
    // Each bit is put where the window looks for that activity: a field of a fake, a pane pointer,
    // its own transfer flag or the sender's path. Plain assignments send no command, so the
    // transcript stays empty. Bits that are absent are switched off, which makes setRunning(0) the
    // clean-up.
    fakes_.macro.running = (bits & ACTIVITY_MACRO) != 0;
    w_->dialerWindow = (bits & ACTIVITY_DIAL) != 0 ? &dialer_ : nullptr;
    fakes_.backlog.shown = (bits & ACTIVITY_BACKLOG) != 0;
    w_->activity.transfer = (bits & ACTIVITY_TRANSFER) != 0 ? 1 : 0;
    w_->transferWindow = (bits & ACTIVITY_TRANSFER) != 0 ? &transfer_ : nullptr;
    fakes_.scripts.active = (bits & ACTIVITY_LOGIN) != 0;
    w_->sender->path.textSending = (bits & ACTIVITY_TEXT_SEND) != 0 ? 1 : 0;
  }
  // The lParam is a mask; 0xFF lets through all the bits used here, which lie within 0x3F.
  uint16_t running() { return static_cast<uint16_t>(command(CMD_QUERY_ACTIVITY, 0xFF)); }

  // These bind to fakes_.log, which is safe to do here because the base class's members are
  // constructed before them.
  FakeDialer dialer_{fakes_.log, nullptr, nullptr};
  FakeTransfer transfer_{fakes_.log, nullptr};
  FakeSelector selector_{fakes_.log, nullptr};
};

// Checks that the command and activityBits() agree, first with each activity alone, then with all
// of them and with a pair.
TEST_F(StateTest, QueryActivityAnswersTheRunningBitsUnderTheMask) {
  const uint16_t cases[] = {0,
                            ACTIVITY_MACRO,
                            ACTIVITY_DIAL,
                            ACTIVITY_BACKLOG,
                            ACTIVITY_TRANSFER,
                            ACTIVITY_LOGIN,
                            ACTIVITY_TEXT_SEND,
                            0x3F,
                            ACTIVITY_MACRO | ACTIVITY_TEXT_SEND};
  for (uint16_t bits : cases) {
    SCOPED_TRACE(bits);
    setRunning(bits);
    EXPECT_EQ(running(), bits);
    // The mask selects from the running bits: with 0x3F running only the macro bit comes back,
    // with a dial alone the answer is 0.
    EXPECT_EQ(command(CMD_QUERY_ACTIVITY, ACTIVITY_MACRO), bits & ACTIVITY_MACRO);
    EXPECT_EQ(command(CMD_QUERY_ACTIVITY, 0), 0);
    int count = -1;
    EXPECT_EQ(w_->activityBits(&count), bits);
    // The count must equal the number of set bits, for example 6 for 0x3F. It starts at -1 so that
    // a count left unwritten is noticed.
    EXPECT_EQ(count, __builtin_popcount(bits));
  }
  // Without the panes only what the window itself knows runs.
  setRunning(0x3F);
  // Takes away the macro, dialler, backlog and scripts, and the transfer window pointer as well.
  // The transfer still counts through the window's flag, and the text send through the sender,
  // which remove() does not touch.
  StandIns::remove(w_);
  w_->activity.transfer = 1;
  EXPECT_EQ(running(), ACTIVITY_TRANSFER | ACTIVITY_TEXT_SEND);
  setRunning(0);
}

// chooseCancel() answers 1 when it cancelled something or got a selector, and 0 when there was
// nothing to do or no selector could be had. Each row gives the settings, the expected calls and
// the activities left afterwards.
TEST_F(StateTest, CancelChoiceFollowsTheThreeSettings) {
  struct Case {
    const char* name;
    uint16_t running;
    int oneKeyCancel, oneKeyBacklog, backlogFilter;
    int popupAllowed;
    bool selectorOpen;
    bool selectorMade;
    int result;
    Transcript log;
    // The activities that must still run afterwards. It catches a wrong cancel that leaves no
    // line, such as that of a text send.
    uint16_t left;
  };
  // With the filter on, the backlog does not count: backlog plus dial leaves the dial as the only
  // candidate, so one key aborts it and the backlog stays. Macro plus text send are still two, so
  // the selector is asked for. With OneKeyBacklog the shown backlog is hidden and the macro beside
  // it runs on.
  const Case cases[] = {
      {"nothing runs", 0, 1, 1, 1, 1, false, true, 0, {}, 0},
      {"the selector is already open",
       ACTIVITY_MACRO,
       0,
       0,
       0,
       0,
       true,
       true,
       0,
       {},
       ACTIVITY_MACRO},
      {"one key: the only text send stops at the right button",
       ACTIVITY_TEXT_SEND,
       1,
       0,
       0,
       1,
       false,
       true,
       1,
       {},
       0},
      {"one key: the only macro stops",
       ACTIVITY_MACRO,
       1,
       0,
       0,
       0,
       false,
       true,
       1,
       {"macro stop", "bar letters"},
       0},
      {"one-key backlog hides the shown backlog first",
       ACTIVITY_BACKLOG | ACTIVITY_MACRO,
       0,
       1,
       0,
       0,
       false,
       true,
       1,
       {"backlog hide"},
       ACTIVITY_MACRO},
      {"backlog filter: the dial goes, the backlog stays",
       ACTIVITY_BACKLOG | ACTIVITY_DIAL,
       1,
       0,
       1,
       0,
       false,
       true,
       1,
       {"dialer abort", "bar letters", "bar letters"},
       ACTIVITY_BACKLOG},
      {"backlog filter without the backlog: the selector",
       ACTIVITY_MACRO | ACTIVITY_TEXT_SEND,
       1,
       0,
       1,
       0,
       false,
       true,
       1,
       {"selector made"},
       ACTIVITY_MACRO | ACTIVITY_TEXT_SEND},
      {"escape with a macro and a dial: the selector",
       ACTIVITY_MACRO | ACTIVITY_DIAL,
       0,
       0,
       0,
       0,
       false,
       true,
       1,
       {"selector made"},
       ACTIVITY_MACRO | ACTIVITY_DIAL},
      {"escape when no selector can be had",
       ACTIVITY_MACRO,
       0,
       0,
       0,
       0,
       false,
       false,
       0,
       {"selector made"},
       ACTIVITY_MACRO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRunning(c.running);
    Settings.Startup.OneKeyCancel = c.oneKeyCancel;
    Settings.Startup.OneKeyBacklog = c.oneKeyBacklog;
    Settings.Startup.BacklogFilter = c.backlogFilter;
    selector_.window = w_;
    dialer_.window = w_;
    w_->cancelSelector = c.selectorOpen ? &selector_ : nullptr;
    // A null here makes the maker fail, yet "selector made" is still recorded because the maker
    // logs before it answers.
    fakes_.nextSelector = c.selectorMade ? &selector_ : nullptr;
    fakes_.take();
    EXPECT_EQ(w_->chooseCancel(c.popupAllowed), c.result);
    EXPECT_EQ(fakes_.take(), c.log);
    EXPECT_EQ(running(), c.left);
    // A selector left from this case would count as already open in the next one, and
    // chooseCancel() would then answer 0 at once.
    w_->cancelSelector = nullptr;
  }
  setRunning(0);
}

// Sends each cancel command with its own activity running and checks the calls, the flags and
// whether the port's settings came back.
TEST_F(StateTest, CancelCommandsCancelTheirActivity) {
  struct Case {
    UINT id;
    uint16_t running;
    Transcript log;
    bool restores;  // the port's settings were put back
  };
  // The dial row has one "bar letters" more than the row without a dialler; the extra one comes
  // from the messages FakeDialer::abort() sends. Stopping a text send calls no recorded pane, so
  // only running() shows it.
  const Case cases[] = {
      {CMD_POPUP_CANCEL_LOGIN, ACTIVITY_LOGIN, {"scripts cancel", "bar letters"}, false},
      {CMD_CANCEL_LOGIN, ACTIVITY_LOGIN, {"scripts cancel", "bar letters"}, false},
      {CMD_POPUP_CANCEL_BACKLOG, ACTIVITY_BACKLOG, {"backlog hide"}, false},
      {CMD_POPUP_CANCEL_MACRO, ACTIVITY_MACRO, {"macro stop", "bar letters"}, false},
      {CMD_POPUP_CANCEL_DIAL, ACTIVITY_DIAL, {"dialer abort", "bar letters", "bar letters"}, true},
      // Without a dialler the port is still reset and its settings restored.
      {CMD_CANCEL_DIAL, 0, {"bar letters"}, true},
      {CMD_POPUP_CANCEL_TRANSFER, ACTIVITY_TRANSFER, {"transfer cancel"}, false},
      {CMD_POPUP_CANCEL_TEXT_SEND, ACTIVITY_TEXT_SEND, {}, false},
      {CMD_CANCEL_TEXT_SEND, ACTIVITY_TEXT_SEND, {}, false},
  };
  // Session 1 uses Port[0]. The delay of 33 differs from the 0 put into crDelay before each case,
  // so a restore is visible as 33.
  Settings.Port[0].SendDelay = 33;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    dialer_.window = w_;
    setRunning(c.running);
    // Both flags and clickTaken are raised in every case, so that a cleared one can only be the
    // work of the command.
    w_->activity.autoLogin = 1;
    w_->activity.macro = 1;
    w_->crDelay = 0;
    w_->clickTaken = 1;
    fakes_.take();
    EXPECT_EQ(command(c.id), 0);
    EXPECT_EQ(fakes_.take(), c.log);
    // The transfer ends by itself when its window returns.
    EXPECT_EQ(running(), c.running & ACTIVITY_TRANSFER);
    // The popup's ids have the high byte 0x1B. Only those clear clickTaken; the other cancel ids
    // leave it at 1.
    const bool popup = (c.id & 0xFF00) == 0x1B00;
    EXPECT_EQ(w_->clickTaken, popup ? 0 : 1);
    EXPECT_EQ(w_->crDelay, c.restores ? 33 : 0);
    if (c.running == ACTIVITY_LOGIN) {
      EXPECT_EQ(w_->activity.autoLogin, 0);
    }
    if (c.running == ACTIVITY_MACRO) {
      EXPECT_EQ(w_->activity.macro, 0);
    }
  }
  setRunning(0);
}

TEST_F(StateTest, ActivityDisplayFollowsAndTheSelectorClosesWhenNothingIsLeft) {
  selector_.window = w_;
  setRunning(ACTIVITY_MACRO);
  w_->cancelSelector = &selector_;
  fakes_.take();
  command(CMD_MACRO_STARTED);
  EXPECT_EQ(w_->activity.macro, 1);
  EXPECT_EQ(fakes_.take(), (Transcript{"bar icon down 0522", "selector relayout", "bar letters"}));
  setRunning(0);
  command(CMD_MACRO_ENDED);
  EXPECT_EQ(w_->activity.macro, 0);
  EXPECT_EQ(fakes_.take(), (Transcript{"bar icon up 0522", "selector close", "bar letters"}));
  // The pointer is cleared by the CMD_CANCEL_SELECTOR_CLOSED that FakeSelector::close() sends
  // back.
  EXPECT_EQ(w_->cancelSelector, nullptr);
}

// Runs the same window online twice, first with an empty login text and then with one that becomes
// a one-shot script.
TEST_F(StateTest, GoingOnlineRunsTheEntrysLoginScript) {
  struct Case {
    const char* autoLogin;
    Transcript log;
    int flagA;
  };
  // The script is added before "scripts run", otherwise it would miss that run. The "bar letters"
  // line appears only where the auto-login flag was raised.
  const Case cases[] = {
      // An empty AutoLogin: no A, no script.
      {"", {"bar clock start", "scripts run"}, 0},
      {"login:$u",
       {"bar clock start", "bar letters", "scripts add login:$u once", "scripts run"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoLogin);
    lstrcpyn(sessionRecords[0].AutoLogin, c.autoLogin, kNetTextBytes);
    fakes_.take();
    // Taken before the command and compared with a second reading after it, so the check holds
    // even when the clock moves on a second in between.
    const time_t before = std::time(nullptr);
    command(CMD_ONLINE);
    EXPECT_EQ(fakes_.take(), c.log);
    EXPECT_EQ(w_->online, 1);
    EXPECT_EQ(w_->activity.autoLogin, c.flagA);
    EXPECT_GE(w_->connectTime, before);
    EXPECT_LE(w_->connectTime, std::time(nullptr));
    // A second CMD_ONLINE changes nothing.
    command(CMD_ONLINE);
    EXPECT_TRUE(fakes_.take().empty());
    // Brings the window back offline, as a window already online ignores CMD_ONLINE. The lines
    // this adds are dropped by the take() that opens the next case.
    command(CMD_OFFLINE);
  }
}

TEST_F(StateTest, GoingOfflineTakesItsNineSteps) {
  // The sessions after the serial ports are network sessions, so this is the first of them and
  // uses networkSlots[0].
  const int session = serialPortCount + 1;
  TerminalWindow* net = open(session);
  ASSERT_NE(net, nullptr);
  // The fakes now serve both windows; w_ keeps its pointers to them.
  fakes_.install(net);
  sessionRecords[session - 1].id = 42;
  networkSlots[0].busy = 1;
  net->online = 1;
  net->activity.autoLogin = 1;
  net->activity.logging = 1;
  net->applicationCursorKeys = 1;
  const ScreenPane* pane = net->screenModel();
  ASSERT_NE(pane, nullptr);
  const BYTE background = pane->background();
  const BYTE foreground = pane->foreground();
  // The escape sequence selects a red foreground (31) and a blue background (44), so that going
  // offline has colours to put back.
  SendMessage(net->window(), WM_COMMAND, CMD_SHOW_TEXT, reinterpret_cast<LPARAM>("\033[31;44m"));
  // Without a real change of colour the comparison after CMD_OFFLINE would prove nothing.
  ASSERT_NE(pane->background(), background);
  fakes_.take();
  SendMessage(net->window(), WM_COMMAND, CMD_OFFLINE, 0);
  // The comparison is ordered: the capture log stops before the access log is written, and the
  // clock stops last. The access log gets the slot, which is the session minus one, while the last
  // access gets the entry id 42.
  EXPECT_EQ(fakes_.take(), (Transcript{"bar letters", "log stop", "bar letters", "scripts clear",
                                       "access log " + std::to_string(session - 1),
                                       "last access 42", "bar clock stop"}));
  EXPECT_EQ(net->online, 0);
  EXPECT_EQ(net->activity.autoLogin, 0);
  EXPECT_EQ(net->activity.logging, 0);
  EXPECT_EQ(networkSlots[0].busy, 0);
  EXPECT_EQ(net->applicationCursorKeys, 0);
  EXPECT_EQ(pane->background(), background);
  EXPECT_EQ(pane->foreground(), foreground);
  // Offline already: nothing more happens.
  SendMessage(net->window(), WM_COMMAND, CMD_OFFLINE, 0);
  EXPECT_TRUE(fakes_.take().empty());
  StandIns::remove(net);
  // remove() also reset the global services and makers, so they are installed again for w_, which
  // is still open.
  fakes_.install(w_);
}

TEST_F(StateTest, GoingOfflineStampsNoEntryForASessionNoDialFilled) {
  // The id of no entry, as the blocks start; entry ids start at 0, so a
  // zero id would stamp the directory's first entry.
  sessionRecords[w_->session - 1].id = -1;
  w_->online = 1;
  fakes_.take();
  command(CMD_OFFLINE);
  const Transcript log = fakes_.take();
  // The access log is written even with the id -1; only the last-access stamp is left out.
  EXPECT_NE(std::find(log.begin(), log.end(), "access log " + std::to_string(w_->session - 1)),
            log.end());
  // rfind() with position 0 can match only at the start of the line, so this tests for the prefix.
  for (const std::string& line : log) EXPECT_EQ(line.rfind("last access", 0), std::string::npos);
  // A dialled entry 0 is stamped.
  sessionRecords[w_->session - 1].id = 0;
  w_->online = 1;
  fakes_.take();
  command(CMD_OFFLINE);
  const Transcript dialled = fakes_.take();
  EXPECT_NE(std::find(dialled.begin(), dialled.end(), "last access 0"), dialled.end());
}

TEST_F(StateTest, DialOwnsTheRequestOnlyWhenADiallerRunsOnIt) {
  alignas(8) unsigned char block[64] = {};
  auto* dial = reinterpret_cast<DialRequest*>(block);
  // These have their window from the start, because a dialler that gives way sends its notices
  // there.
  FakeDialer running{fakes_.log, w_, nullptr};
  FakeDialer made{fakes_.log, w_, nullptr};
  struct Case {
    const char* name;
    bool transfer;
    bool nullRequest;
    FakeDialer* before;
    FakeDialer* maker;
    // Also the expected dialling flag: 1 only when a dialler was made and runs on the request.
    LRESULT result;
    Transcript log;
  };
  // In the last row the old dialler is aborted completely, with its two redraws, before the new
  // one is made; the final "bar letters" belongs to the new dial. The first two rows are refused
  // before the scripts are cleared.
  const Case cases[] = {
      {"refused while a transfer runs", true, false, nullptr, &made, 0, {}},
      {"no request", false, true, nullptr, &made, 0, {}},
      {"no dialler can be made",
       false,
       false,
       nullptr,
       nullptr,
       0,
       {"scripts clear", "dialer made"}},
      {"a dialler runs on it",
       false,
       false,
       nullptr,
       &made,
       1,
       {"scripts clear", "dialer made", "bar letters"}},
      {"a running dial gives way",
       false,
       false,
       &running,
       &made,
       1,
       {"scripts clear", "dialer abort", "bar letters", "bar letters", "dialer made",
        "bar letters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_->activity.transfer = c.transfer ? 1 : 0;
    w_->dialerWindow = c.before;
    w_->activity.dialling = c.before != nullptr ? 1 : 0;
    fakes_.nextDialer = c.maker;
    fakes_.dialRequest = nullptr;
    fakes_.take();
    EXPECT_EQ(request(CMD_DIAL, c.nullRequest ? nullptr : dial), c.result);
    EXPECT_EQ(fakes_.take(), c.log);
    EXPECT_EQ(w_->activity.dialling, c.result);
    EXPECT_EQ(w_->dialerWindow, c.result ? c.maker : c.before);
    // The maker, when asked, was given the request.
    EXPECT_EQ(fakes_.dialRequest, c.transfer || c.nullRequest ? nullptr : dial);
    if (c.result) {
      // The dialler closing itself clears D.
      command(CMD_DIALER_CLOSED);
      EXPECT_EQ(w_->dialerWindow, nullptr);
      EXPECT_EQ(w_->activity.dialling, 0);
    }
  }
  w_->activity.transfer = 0;
  // The window must not keep a pointer to the local diallers, which end with this test.
  w_->dialerWindow = nullptr;
}

TEST_F(StateTest, TransferIdsStartTheirProtocol) {
  FakeTransfer transfer{fakes_.log, w_};
  // The number comes back through SendMessage as the answer of the command, and a refused start
  // answers 0 instead.
  transfer.result = 7;
  const std::string down = "bar icon down 0526";
  const std::string up = "bar icon up 0526";
  const std::string upDown = "bar icon down 0527";
  const std::string upUp = "bar icon up 0527";
  // Builds the expected transcript of a complete transfer: the icon goes down and the letters are
  // drawn before the transfer, then the icon comes up and the letters are drawn again.
  auto run = [&](const char* direction, const std::string& line) {
    const bool download = std::string(direction) == "download";
    return Transcript{"transfer made",      download ? down : upDown,
                      "bar letters",        line,
                      download ? up : upUp, "bar letters"};
  };
  struct Case {
    const char* name;
    UINT id;
    const char* fileName;
    // The stored defaults count from 1, with 0 for none: download 1 starts protocol 0 and 17
    // starts protocol 16, while upload 13 starts protocol 12. The offsets in the command ids count
    // from 0, so CMD_DOWNLOAD_FIRST + 5 starts protocol 5.
    int downloadDefault, uploadDefault;
    bool transferRunning;
    LRESULT result;
    Transcript log;
  };
  // The highest valid default and the first one beyond it are both tried: 17 and 18 for downloads,
  // 13 and 14 for uploads. For the file ids the lParam is the file name, and a null one reaches
  // the transfer as "(ask)".
  const Case cases[] = {
      {"default download 0 does nothing", CMD_DOWNLOAD, nullptr, 0, 1, false, 0, {}},
      {"default download 1", CMD_DOWNLOAD, nullptr, 1, 0, false, 7,
       run("download", "download 0 (ask) B greyed held")},
      {"default download 17", CMD_DOWNLOAD, nullptr, 17, 0, false, 7,
       run("download", "download 16 (ask) B greyed held")},
      {"default download 18 is none", CMD_DOWNLOAD, nullptr, 18, 0, false, 0, {}},
      {"default upload 13", CMD_UPLOAD, nullptr, 0, 13, false, 7,
       run("upload", "upload 12 (ask) B greyed held")},
      {"default upload 14 is none", CMD_UPLOAD, nullptr, 0, 14, false, 0, {}},
      {"default upload 17 is none", CMD_UPLOAD, nullptr, 0, 17, false, 0, {}},
      {"menu download 5", CMD_DOWNLOAD_FIRST + 5, nullptr, 0, 0, false, 7,
       run("download", "download 5 (ask) B greyed held")},
      {"menu upload 12", CMD_UPLOAD_FIRST + 12, nullptr, 0, 0, false, 7,
       run("upload", "upload 12 (ask) B greyed held")},
      {"the id between the ranges", CMD_UPLOAD_FIRST + 13, nullptr, 0, 0, false, 0, {}},
      {"macro download into a file", CMD_DOWNLOAD_FILE_FIRST + 2, "in.dat", 0, 0, false, 7,
       run("download", "download 2 in.dat B greyed held")},
      {"macro upload, the protocol asks", CMD_UPLOAD_FILE_FIRST + 12, nullptr, 0, 0, false, 7,
       run("upload", "upload 12 (ask) B greyed held")},
      {"one transfer at a time", CMD_DOWNLOAD_FIRST, nullptr, 0, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_->downloadProtocol = c.downloadDefault;
    w_->uploadProtocol = c.uploadDefault;
    w_->activity.transfer = c.transferRunning ? 1 : 0;
    fakes_.nextTransfer = &transfer;
    fakes_.take();
    EXPECT_EQ(request(c.id, c.fileName), c.result);
    EXPECT_EQ(fakes_.take(), c.log);
    // The line said "held" while the transfer ran; once it has returned the window must have let
    // go of the pointer and enabled the menu again.
    EXPECT_EQ(w_->transferWindow, nullptr);
    EXPECT_EQ(GetMenuState(GetMenu(w_->window()), 2, MF_BYPOSITION) & MF_GRAYED, 0u);
    // In the refused case the flag was set by the test itself and rightly stays at 1.
    if (!c.transferRunning) {
      EXPECT_EQ(w_->activity.transfer, 0);
    }
  }
  w_->activity.transfer = 0;
  // A transfer window that cannot be made leaves the session as it was.
  fakes_.nextTransfer = nullptr;
  EXPECT_EQ(command(CMD_DOWNLOAD_FIRST), 0);
  // The maker is asked before the icon, the letters or the flag change, so a failure leaves
  // nothing to undo.
  EXPECT_EQ(fakes_.take(), Transcript{"transfer made"});
  EXPECT_EQ(w_->activity.transfer, 0);
  // Until the transfer window comes, the start is only noted.
  paneMakers.transferWindow = nullptr;
  EXPECT_EQ(command(CMD_UPLOAD_FIRST + 3), 0);
  EXPECT_EQ(w_->lastTransferRequest(), CMD_UPLOAD_FIRST + 3);
}

TEST_F(StateTest, RightButtonClosesTheSelectorOrCancels) {
  selector_.window = w_;
  w_->cancelSelector = &selector_;
  setRunning(ACTIVITY_MACRO | ACTIVITY_DIAL);
  fakes_.take();
  // An open selector takes the click: it closes, and neither the macro nor the dial is cancelled.
  SendMessage(w_->window(), WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(fakes_.take(), Transcript{"selector close"});
  EXPECT_EQ(w_->cancelSelector, nullptr);
  // With one key: the only text send stops at once.
  Settings.Startup.OneKeyCancel = 1;
  setRunning(ACTIVITY_TEXT_SEND);
  SendMessage(w_->window(), WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(running(), 0);
  // Nothing runs: nothing to offer (the terminal's own popup shows and
  // is dismissed).
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  SendMessage(w_->window(), WM_RBUTTONUP, 0, 0);
  SendMessage(w_->window(), WM_RBUTTONDBLCLK, 0, 0);
  KillTimer(nullptr, timer);
  // Covers the stopped text send as well, since nothing was taken since the selector closed.
  EXPECT_TRUE(fakes_.take().empty());
  setRunning(0);
}

// Compares ids, order and captions of the menu with the cancelEntries table.
TEST_F(StateTest, CancelMenuListsTheRunningActivitiesInTableOrder) {
  struct Case {
    uint16_t bits;
    std::vector<UINT> ids;
  };
  // No activity still gives a menu, only an empty one. The order of the table decides, so the
  // macro comes before the text send.
  const Case cases[] = {
      {0, {}},
      {0x3F,
       {CMD_POPUP_CANCEL_LOGIN, CMD_POPUP_CANCEL_BACKLOG, CMD_POPUP_CANCEL_MACRO,
        CMD_POPUP_CANCEL_DIAL, CMD_POPUP_CANCEL_TRANSFER, CMD_POPUP_CANCEL_TEXT_SEND}},
      {ACTIVITY_TEXT_SEND | ACTIVITY_MACRO, {CMD_POPUP_CANCEL_MACRO, CMD_POPUP_CANCEL_TEXT_SEND}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    HMENU menu = TerminalWindow::cancelMenu(c.bits);
    ASSERT_NE(menu, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT id = GetMenuItemID(menu, i);
      ids.push_back(id);
      char text[kCancelCaptionBytes] = "";
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      // The caption of the entry with that command, from the resources.
      for (const CancelEntry& e : cancelEntries) {
        if (e.command != id) continue;
        char caption[kCancelCaptionBytes] = "";
        loadText(e.caption, caption, sizeof caption);
        // Two captions that both failed to load would compare equal, so an empty one is ruled out
        // first.
        EXPECT_NE(caption[0], '\0') << std::hex << e.caption;
        EXPECT_STREQ(text, caption);
      }
    }
    EXPECT_EQ(ids, c.ids);
    // The menu is attached to no window, so the caller has to destroy it.
    DestroyMenu(menu);
  }
}

// The popup of the right button with two activities: it shows, and the
// click that closes it is taken.
TEST_F(StateTest, RightButtonShowsTheCancelPopup) {
  setRunning(ACTIVITY_MACRO | ACTIVITY_TEXT_SEND);
  // Static because the callbacks capture nothing and could not reach a local; cleared on the next
  // line since it would keep its value when the test is repeated.
  static HWND shown = nullptr;
  shown = nullptr;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
    if (shown != nullptr) return;
    // Looks through the top-level windows for a visible one of the popup's class. If it is not up
    // yet, the menu stays open and the next tick tries again.
    EnumWindows(
        [](HWND hwnd, LPARAM) {
          char name[64] = "";
          GetClassName(hwnd, name, sizeof name);
          if (std::string(name) == "QorMenuPopup" && IsWindowVisible(hwnd)) shown = hwnd;
          return TRUE;
        },
        0);
    if (shown == nullptr) return;
    // An image of the popup is saved only when this variable names a directory, and it must be
    // taken before EndMenu() removes the window.
    if (const char* dir = std::getenv("QOR_TEST_PNG_DIR")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string name =
          std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
      EXPECT_TRUE(SaveWindowImage(shown, name)) << name;
    }
    EndMenu();
  });
  w_->clickTaken = 0;
  // Returns only after the timer has ended the menu, so shown is settled by the checks below.
  SendMessage(w_->window(), WM_RBUTTONUP, 0, 0);
  KillTimer(nullptr, timer);
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(w_->clickTaken, 1);
  // Nothing was chosen: both still run.
  EXPECT_EQ(running(), ACTIVITY_MACRO | ACTIVITY_TEXT_SEND);
  setRunning(0);
}

// Startup\NetSelect: a new terminal window opens the directory too.
TEST_F(StateTest, NewWindowOpensTheDirectoryWhenSetTo) {
  struct Case {
    int netSelect;
    Transcript log;
  };
  const Case cases[] = {{0, {}}, {1, {"directory open"}}};
  // COM1 already belongs to w_, so the cases open COM2 and COM3, each after its pty exists.
  int com = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netSelect);
    Settings.Startup.NetSelect = c.netSelect;
    ASSERT_NE(ptyFor(com), nullptr);
    fakes_.take();
    ASSERT_NE(open(com++), nullptr);
    // The new window was never given the fakes; its call is recorded because the directory is a
    // program-wide service.
    EXPECT_EQ(fakes_.take(), c.log);
  }
  // Settings outlives the test, so the option is switched off again for windows opened later.
  Settings.Startup.NetSelect = 0;
}

}  // namespace
}  // namespace termtest
