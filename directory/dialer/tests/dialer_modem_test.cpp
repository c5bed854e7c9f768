// The dialler against a modem: what the modem is sent for each script of
// answers, how many notices each step takes, the end of the dial.
#include <cstring>

#include "core.h"
#include "dialer_test_support.h"
#include "records/net_entry.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"

namespace dialtest {
namespace {

using Lines = std::vector<std::string>;

constexpr int kClosed = -1;

struct ModemCase {
  const char* name;
  std::vector<EntryRow> entries;
  Lines modem;     // qormodem's arguments
  Lines expected;  // the command lines the modem got
  bool online;     // the session went online
  int endState;    // the dialler's state at the end, kClosed when it closed
  const char* init = "AT";
};

TEST_F(DialerTest, ModemScriptsGiveTheseCommandsAndEnds) {
  const ModemCase cases[] = {
      {"one number connects", {{"A", "123"}}, {}, {"AT", "ATD123"}, true, kClosed},
      {"two alternatives, two busy answers, then a connection",
       {{"A", "111|222"}},
       {"--dial", "111=BUSY,CONNECT 9600", "--dial", "222=BUSY"},
       {"AT", "ATD111", "ATD222", "ATD111"},
       true,
       kClosed},
      {"the retry digit counts 1 to 9, then none again",
       {{"A", "5", 1}},
       {"--dial", "5=BUSY,CONNECT", "--dial", "*=BUSY"},
       {"AT", "ATD5", "ATD51", "ATD52", "ATD53", "ATD54", "ATD55", "ATD56", "ATD57", "ATD58",
        "ATD59", "ATD5"},
       true,
       kClosed},
      {"an empty initialisation dials at once", {{"A", "7"}}, {}, {"ATD7"}, true, kClosed, ""},
      {"an empty number on a serial session goes online without a dial",
       {{"A", ""}},
       {},
       {},
       true,
       kClosed},
      {"ERROR to the initialisation starts the attempt again",
       {{"A", "1"}},
       {"--reply", "ERROR,OK"},
       {"AT", "AT", "ATD1"},
       true,
       kClosed},
      {"no dial tone, no answer, an error and no carrier are failed attempts",
       {{"A", "1"}},
       {"--dial", "1=NO DIALTONE,NO ANSWER,ERROR,NO CARRIER,CONNECT"},
       {"AT", "ATD1", "ATD1", "ATD1", "ATD1", "ATD1"},
       true,
       kClosed},
      {"a busy entry of two gives way to the next, which connects with one left",
       {{"A", "1"}, {"B", "2"}},
       {"--dial", "1=BUSY", "--dial", "2=CONNECT"},
       {"AT", "ATD1", "AT", "ATD2"},
       true,
       DIAL_CONNECTED_MORE},
      {"an initialisation number beyond 0-4 takes the first string",
       {{"A", "9", 0, 1, 7}},
       {},
       {"ATZ", "ATD9"},
       true,
       kClosed,
       "ATZ"},
  };
  for (const ModemCase& c : cases) {
    SCOPED_TRACE(c.name);
    copyBounded(Settings.Modems.Init[0], c.init, sizeof Settings.Modems.Init[0]);
    ASSERT_TRUE(startModem(c.modem));
    ASSERT_NE(dial(c.entries), nullptr);
    const bool ended = drive([&] {
      DialerWindow* d = live();
      return c.endState == kClosed ? d == nullptr : d != nullptr && d->state() == c.endState;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(modemCommands(), c.expected);
    EXPECT_EQ(w_->online != 0, c.online);
    if (c.endState == kClosed) {
      // The terminal window forgot the dialler and stopped showing it.
      EXPECT_EQ(w_->dialerWindow, nullptr);
      EXPECT_EQ(w_->activity.dialling, 0);
    } else {
      tick();  // waiting for the next entry, minimised
      EXPECT_TRUE(IsIconic(dialHwnd_));
    }
    endSession();
  }
}

// Notices from one event to the next, as the dialler counts them.
TEST_F(DialerTest, NoticesBetweenTheModemAnswerAndTheNextDial) {
  struct Case {
    int redialTime;
    int toFirstDial;  // notices after the modem's OK
    int toRedial;     // notices after the busy answer
  } cases[] = {{0, 3, 1}, {1, 3, 3}, {4, 3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redialTime);
    Settings.Dial.RedialTime = c.redialTime;
    ASSERT_TRUE(startModem({"--dial", "1=BUSY,CONNECT"}));
    DialerWindow* d = dial({{"A", "1"}});
    ASSERT_NE(d, nullptr);
    tick();  // the initialisation
    ASSERT_EQ(d->state(), DIAL_INIT_SENT);
    ASSERT_TRUE(pumpUntil([&] { return d->waitMode() == DIAL_WAIT_NONE; }, 20000));
    int notices = 0;
    while (d->waitMode() != DIAL_WAIT_ANSWER && notices < 20) {
      notice();
      ++notices;
    }
    EXPECT_EQ(notices, c.toFirstDial);
    ASSERT_TRUE(pumpUntil([&] { return d->waitMode() == DIAL_WAIT_NONE; }, 20000));
    EXPECT_EQ(d->state(), DIAL_REDIAL);
    notices = 0;
    while (d->waitMode() != DIAL_WAIT_ANSWER && notices < 20) {
      notice();
      ++notices;
    }
    EXPECT_EQ(notices, c.toRedial);
    EXPECT_TRUE(drive([&] { return live() == nullptr; }));
    EXPECT_EQ(modemCommands(), (Lines{"AT", "ATD1", "ATD1"}));
    endSession();
  }
}

// A TAPI report that comes while the redial pause counts down ends the
// pause: the next notice finds the connection, not a state past the last.
TEST_F(DialerTest, ATapiReportDuringTheRedialPauseEndsThePause) {
  Settings.Dial.RedialTime = 3;
  ASSERT_TRUE(startModem({"--dial", "1=BUSY"}));
  DialerWindow* d = dial({{"A", "1"}});
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(drive([&] { return d->state() == DIAL_PAUSE && d->countdown() > 0; }));
  SendMessage(dialHwnd_, CORE_TAPI_CONNECTED, 0, 0);
  EXPECT_EQ(d->state(), DIAL_TAPI_DONE);
  EXPECT_EQ(d->countdown(), 0);
  notice();  // before the close the connection posted
  EXPECT_EQ(d->state(), DIAL_TAPI_DONE);
  pumpQueued();
  EXPECT_EQ(live(), nullptr);
  EXPECT_TRUE(w_->online);
}

// After the connect the host's text reaches the session's screen.
TEST_F(DialerTest, HostTextAfterTheConnectIsOnTheScreen) {
  ASSERT_TRUE(startModem({"--dial", "1=CONNECT 9600", "--host", "exec", "--", "/bin/sh", "-c",
                          "echo welcome from the host; cat"}));
  DialerWindow* d = dial({{"Host", "1"}});
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(drive([&] { return live() == nullptr; }));
  EXPECT_TRUE(w_->online);
  const auto shows = [&] {
    for (int r = 0; r < w_->screenModel()->rowCount(); ++r) {
      if (row(w_, r) == "welcome from the host") return true;
    }
    return false;
  };
  const bool found = pumpUntil(shows);
  std::string shown;
  for (int r = 0; r < w_->screenModel()->rowCount(); ++r) shown += row(w_, r) + "\n";
  EXPECT_TRUE(found) << shown;
}

TEST_F(DialerTest, ConnectedEntryIsStampedAndTheNextFollowsTheCarrierLoss) {
  ASSERT_TRUE(startModem({}));
  DialerWindow* d = dial({{"First", "1"}, {"Second", "2"}, {"Third", "3"}});
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(drive([&] { return d->state() == DIAL_CONNECTED_MORE; }));
  tick();  // state 6 minimises the window
  EXPECT_TRUE(IsIconic(dialHwnd_));
  EXPECT_TRUE(w_->online);
  EXPECT_EQ(d->request()->remaining, 2);
  EXPECT_EQ(d->request()->entries()[0].connected, 1);
  const NetEntry& record = sessionRecords[0];
  EXPECT_STREQ(record.Name, "First");
  EXPECT_NE(record.LastAccess, 0);
  EXPECT_EQ(modemCommands(), (Lines{"AT", "ATD1"}));
  // The far end hangs up: the window hears the carrier go and the dialler
  // starts on the next entry.
  modem_.reset();
  ASSERT_TRUE(pumpUntil([&] { return d->state() == DIAL_START && d->current() == 1; }, 20000));
  EXPECT_FALSE(w_->online);
  EXPECT_FALSE(IsIconic(dialHwnd_));
  EXPECT_EQ(w_->dialerWindow, d);
  // Cancelled from the window: the dialler goes.
  SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
  EXPECT_EQ(live(), nullptr);
  EXPECT_EQ(w_->dialerWindow, nullptr);
}

}  // namespace
}  // namespace dialtest
