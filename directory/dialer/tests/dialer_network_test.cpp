// The dialler on a network session: the call through the core to a
// loopback peer, a refused call, an unknown host, the host prompt.
#include <cstdint>
#include <string>

#include "dialer_test_support.h"
#include "shell/dialog_support.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/loopback.h"
#include "core.h"
#include "win/winsock.h"

namespace dialtest {
namespace {

// Answers the host prompt that opens over the dialler: with a host name,
// or Cancel when there is none.  It is looked for on a short timer, as the
// prompt runs its own modal loop.
class PromptAnswer {
 public:
  PromptAnswer(HWND dialer, HWND terminal, std::string host)
      : dialer_(dialer), terminal_(terminal), host_(std::move(host)) {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 20, tick);
  }
  ~PromptAnswer() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  bool answered() const { return answered_; }

 private:
  static PromptAnswer*& current() {
    static PromptAnswer* answer = nullptr;
    return answer;
  }
  static void tick(HWND, UINT, UINT_PTR, DWORD) {
    PromptAnswer* a = current();
    if (a == nullptr || a->answered_) return;
    HWND prompt = GetActiveWindow();
    if (prompt == nullptr || prompt == a->dialer_ || prompt == a->terminal_) return;
    if (GetDlgItem(prompt, kTextInputEdit) == nullptr) return;
    a->answered_ = true;
    if (a->host_.empty()) {
      PostMessage(prompt, WM_COMMAND, IDCANCEL, 0);
    } else {
      SetDlgItemText(prompt, kTextInputEdit, a->host_.c_str());
      PostMessage(prompt, WM_COMMAND, IDOK, 0);
    }
  }

  HWND dialer_, terminal_;
  std::string host_;
  UINT_PTR timer_ = 0;
  bool answered_ = false;
};

class DialerNetworkTest : public DialerTest {
 protected:
  void SetUp() override {
    DialerTest::SetUp();
    session_ = serialPortCount + 1;
    net_ = open(session_);
    ASSERT_NE(net_, nullptr);
  }
  EntryRow entry(const std::string& host, uint16_t service) const {
    EntryRow e{"Host", host};
    e.port = session_;
    e.service = std::to_string(service);
    return e;
  }

  int session_ = 0;
  TerminalWindow* net_ = nullptr;
};

TEST_F(DialerNetworkTest, ACallToALoopbackPeerGoesOnline) {
  uint16_t service = 0;
  const int listener = qor::testing::listenLoopback(4, &service);
  ASSERT_GE(listener, 0);
  DialerWindow* d = dial({entry("127.0.0.1", service)}, net_);
  ASSERT_NE(d, nullptr);
  tick();
  EXPECT_EQ(d->state(), DIAL_DIAL);
  // No call is being started: a request to call its entry is not honoured.
  const NetEntry* first = &d->request()->entries()[0];
  EXPECT_FALSE(d->holdsEntry(first));
  notice();  // the call is posted to the window, which asks for it once
  EXPECT_EQ(d->state(), DIAL_WAIT_HOST);
  ASSERT_TRUE(pumpUntil([&] { return live() == nullptr; }, 20000));
  EXPECT_TRUE(net_->online);
  EXPECT_EQ(networkSlots[session_ - serialPortCount - 1].busy, 1);
  EXPECT_EQ(net_->dialerWindow, nullptr);
  const int peer = qor::testing::acceptWithin(listener, 20000);
  EXPECT_GE(peer, 0);
  qor::testing::closeFd(peer);
  qor::testing::closeFd(listener);
}

TEST_F(DialerNetworkTest, RefusedAndUnknownHostsAreRedialled) {
  uint16_t closedService = 0;
  const int gone = qor::testing::listenLoopback(4, &closedService);
  ASSERT_GE(gone, 0);
  qor::testing::closeFd(gone);
  struct Case {
    const char* name;
    EntryRow row;
  } cases[] = {{"refused", entry("127.0.0.1", closedService)},
               {"unknown host", entry("no-such-host.invalid", 23)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialerWindow* d = dial({c.row}, net_);
    ASSERT_NE(d, nullptr);
    // Two failed calls, each followed by the redial.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Notices alone (nothing else handled) up to the call.
      for (int k = 0; k < 5 && d->waitMode() != DIAL_WAIT_NETWORK; ++k) {
        notice();
      }
      ASSERT_EQ(d->waitMode(), DIAL_WAIT_NETWORK);
      ASSERT_TRUE(pumpUntil([&] { return d->waitMode() == DIAL_WAIT_NONE; }, 30000));
      EXPECT_EQ(d->state(), DIAL_REDIAL);
      EXPECT_FALSE(net_->online);
      // The call was taken; a stale request to call is not honoured.
      EXPECT_FALSE(d->holdsEntry(&d->request()->entries()[0]));
      // A late notice of a success, while no call is awaited, does not count.
      SendMessage(dialHwnd_, CORE_CONNECT_RESULT, 0, MAKELPARAM(FD_CONNECT, 0));
      EXPECT_EQ(d->state(), DIAL_REDIAL);
      EXPECT_FALSE(net_->online);
    }
    SendMessage(net_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
    EXPECT_EQ(live(), nullptr);
  }
}

TEST_F(DialerNetworkTest, TheHostPromptOfAnEntryWithoutAHost) {
  uint16_t service = 0;
  const int listener = qor::testing::listenLoopback(4, &service);
  ASSERT_GE(listener, 0);
  struct Case {
    const char* answer;  // empty: Cancel
    bool online;
  } cases[] = {{"", false}, {"127.0.0.1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    DialerWindow* d = dial({entry("", service)}, net_);
    ASSERT_NE(d, nullptr);
    PromptAnswer answer(dialHwnd_, net_->window(), c.answer);
    tick();  // the prompt runs inside this notice
    EXPECT_TRUE(answer.answered());
    if (c.online) {
      ASSERT_NE(live(), nullptr);
      EXPECT_EQ(d->state(), DIAL_DIAL);
      EXPECT_STREQ(d->request()->entries()[0].TelNo, c.answer);
      EXPECT_TRUE(drive([&] { return live() == nullptr; }));
    } else {
      // Cancel closes the dialler; the window heard that it closed.
      EXPECT_EQ(live(), nullptr);
    }
    EXPECT_EQ(net_->dialerWindow, nullptr);
    EXPECT_EQ(net_->online != 0, c.online);
  }
  qor::testing::closeFd(listener);
}

// A serial session passes over network entries when it moves on; a
// network session takes serial entries as its own.
TEST_F(DialerNetworkTest, NextEntryOnEachKindOfSession) {
  uint16_t service = 0;
  const int listener = qor::testing::listenLoopback(4, &service);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(startModem({"--dial", "1=BUSY"}));
  DialerWindow* d = dial({{"Serial", "1"}, entry("127.0.0.1", service), {"Other", "2"}});
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(drive([&] { return d->current() == 2; }));
  EXPECT_EQ(modemCommands(), (std::vector<std::string>{"AT", "ATD1"}));
  SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
  EXPECT_EQ(live(), nullptr);
  qor::testing::closeFd(listener);
}

}  // namespace
}  // namespace dialtest
