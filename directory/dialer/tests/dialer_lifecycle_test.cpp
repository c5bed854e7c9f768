// The dialler's end from each of its states: cancelled from the terminal
// window, replaced by a new dial, closed; also when that comes while the
// dialler itself is pumping messages.  Its face in each state colour, TAPI
// that will not dial, and modems that answer badly, flood or stay mute.
#include <cstring>
#include <functional>

#include "dialer_test_support.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/pty_pair.h"
#include "win/testing.h"

namespace dialtest {
namespace {

using Lines = std::vector<std::string>;

enum class End { Cancel, NewDial, Close, PostedClose, PostedCancel, CloseTerminal };

struct Stop {
  const char* name;
  Lines modem;
  std::vector<EntryRow> entries;
  int state;     // where the dialler is stopped
  int waitMode;  // and what it waits for
};

const Stop kStops[] = {
    {"before the first notice", {}, {{"A", "1"}}, DIAL_START, DIAL_WAIT_NONE},
    {"a mute modem after the initialisation",
     {"--reply", "SILENT"},
     {{"A", "1"}},
     DIAL_INIT_SENT,
     DIAL_WAIT_INIT},
    {"in the pause before the dial", {}, {{"A", "1"}}, DIAL_PAUSE, DIAL_WAIT_NONE},
    {"no answer to the dial",
     {"--dial", "1=SILENT"},
     {{"A", "1"}},
     DIAL_WAIT_RESULT,
     DIAL_WAIT_ANSWER},
    {"before the redial", {"--dial", "1=BUSY"}, {{"A", "1"}}, DIAL_REDIAL, DIAL_WAIT_NONE},
    {"connected with another entry to follow",
     {},
     {{"A", "1"}, {"B", "2"}},
     DIAL_CONNECTED_MORE,
     DIAL_WAIT_NONE},
};

class DialerLifecycleTest : public DialerTest {
 protected:
  // Starts the modem and the dial and drives it to the stop.
  DialerWindow* reach(const Stop& stop) {
    if (!startModem(stop.modem)) return nullptr;
    DialerWindow* d = dial(stop.entries);
    if (d == nullptr) return nullptr;
    const bool there = drive([&] {
      DialerWindow* now = live();
      return now != nullptr && now->state() == stop.state && now->waitMode() == stop.waitMode;
    });
    return there ? d : nullptr;
  }
};

TEST_F(DialerLifecycleTest, EveryEndFromEveryStateLeavesNoDialler) {
  const std::pair<End, const char*> ends[] = {{End::Cancel, "cancel"},
                                              {End::NewDial, "new dial"},
                                              {End::Close, "close"},
                                              {End::PostedClose, "close while pumping"},
                                              {End::PostedCancel, "cancel while pumping"},
                                              {End::CloseTerminal, "terminal window closed"}};
  for (const Stop& stop : kStops) {
    for (const auto& [how, label] : ends) {
      SCOPED_TRACE(std::string(stop.name) + ", " + label);
      // The posted ends are handled by the redial's own pump.
      const bool posted = how == End::PostedClose || how == End::PostedCancel;
      if (posted && stop.state != DIAL_REDIAL) continue;
      DialerWindow* d = reach(stop);
      ASSERT_NE(d, nullptr);
      HWND old = dialHwnd_;
      switch (how) {
        case End::Cancel:
          SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
          break;
        case End::NewDial:
          ASSERT_NE(dial({{"C", "3"}}), nullptr);
          break;
        case End::Close:
          SendMessage(old, WM_CLOSE, 0, 0);
          break;
        case End::PostedClose:
          PostMessage(old, WM_CLOSE, 0, 0);
          SendMessage(old, WM_TIMER, 0, 0);
          break;
        case End::PostedCancel:
          PostMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
          SendMessage(old, WM_TIMER, 0, 0);
          break;
        case End::CloseTerminal:
          break;
      }
      if (how == End::CloseTerminal) {
        HWND terminal = w_->window();
        SendMessage(terminal, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(terminal));
        EXPECT_FALSE(IsWindow(old));
        w_ = nullptr;
        endSession();
        continue;
      }
      EXPECT_FALSE(IsWindow(old));
      if (how == End::NewDial) {
        ASSERT_NE(w_->dialerWindow, nullptr);
        auto* fresh = static_cast<DialerWindow*>(w_->dialerWindow);
        EXPECT_NE(fresh->window(), old);
        EXPECT_EQ(fresh->state(), DIAL_START);
        EXPECT_EQ(w_->activity.dialling, 1);
        EXPECT_FALSE(w_->online);
      } else {
        EXPECT_EQ(w_->dialerWindow, nullptr);
        EXPECT_EQ(w_->activity.dialling, 0);
      }
      endSession();
    }
  }
}

TEST_F(DialerLifecycleTest, FaceInEachStateColour) {
  struct Face {
    int stop;  // index into kStops
    const char* name;
    COLORREF text;  // the state line's colour
  } faces[] = {{0, "yellow-start", RGB(255, 255, 0)},
               {1, "white-initialisation", RGB(255, 255, 255)},
               {5, "green-connected", RGB(0, 255, 0)}};
  TEXTMETRIC tm{};
  ASSERT_EQ(measureFont(Settings.Fonts.DialFont, &tm), 1);
  // The state line, the third: its text has pixels of the state's colour
  // (the frame's white lines lie outside it).
  auto stateLineHas = [&](const RECT& client, COLORREF colour) {
    const int top = 12 + 2 * (tm.tmHeight + 2);
    for (int y = top; y < top + tm.tmHeight && y < client.bottom - 8; ++y) {
      for (int x = 12; x < client.right - 9; ++x) {
        if (WindowImagePixel(dialHwnd_, x, y) == colour) return true;
      }
    }
    return false;
  };
  for (const Face& f : faces) {
    SCOPED_TRACE(f.name);
    Settings.Color.DialBack = RGB(0, 0, 128);
    DialerWindow* d = reach(kStops[f.stop]);
    ASSERT_NE(d, nullptr);
    if (d->state() == DIAL_CONNECTED_MORE) {
      // Shown again (it minimises itself) to be seen.
      ShowWindow(dialHwnd_, SW_SHOWNOACTIVATE);
    }
    InvalidateRect(dialHwnd_, nullptr, TRUE);
    UpdateWindow(dialHwnd_);
    RECT client{};
    GetClientRect(dialHwnd_, &client);
    // Fixed size: three lines of the dialler's font inside the frame.
    EXPECT_GT(client.right, 30);
    EXPECT_GT(client.bottom, 28);
    EXPECT_EQ(WindowImagePixel(dialHwnd_, client.right / 2, client.bottom - 3), RGB(0, 0, 128));
    EXPECT_EQ(WindowImagePixel(dialHwnd_, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(WindowImagePixel(dialHwnd_, client.right - 1, client.bottom / 2), RGB(128, 128, 128));
    EXPECT_EQ(WindowImagePixel(dialHwnd_, client.right / 2, client.bottom - 1), RGB(128, 128, 128));
    EXPECT_TRUE(stateLineHas(client, f.text));
    saveImage(f.name);
    endSession();
  }
}

TEST_F(DialerLifecycleTest, SizeIsFixedPlaceKeptAndTopmostAsSet) {
  for (int topLevel : {1, 0}) {
    SCOPED_TRACE(topLevel);
    Settings.Startup.WindowTopLevel = topLevel;
    Settings.WindowPosition.RectDial[0] = {40, 50, 0, 0, 0};
    ASSERT_TRUE(startModem({}));
    ASSERT_NE(dial({{"A", "1"}}), nullptr);
    RECT r{};
    GetWindowRect(dialHwnd_, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ((GetWindowLongPtr(dialHwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, topLevel != 0);
    // Not to be sized; moving it is kept for the session.
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    MoveWindow(dialHwnd_, 70, 80, w + 100, h + 100, TRUE);
    GetWindowRect(dialHwnd_, &r);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    const WindowRect& kept = Settings.WindowPosition.RectDial[0];
    EXPECT_EQ(kept.x, 70);
    EXPECT_EQ(kept.y, 80);
    EXPECT_EQ(kept.changed, 1);
    // A larger font: the size follows it, the place stays.
    const LOGFONT font = Settings.Fonts.DialFont;
    Settings.Fonts.DialFont.lfHeight = -40;
    static_cast<DialerWindow*>(w_->dialerWindow)->applyFont();
    GetWindowRect(dialHwnd_, &r);
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, 80);
    EXPECT_GT(r.bottom - r.top, h);
    Settings.Fonts.DialFont = font;
    // A press anywhere is on the caption, which drags it.
    EXPECT_EQ(SendMessage(dialHwnd_, WM_NCHITTEST, 0, MAKELPARAM(75, 85)), HTCAPTION);
    endSession();
  }
}

TEST_F(DialerLifecycleTest, TapiThatWillNotDialEndsTheDialWithItsText) {
  struct Level {
    int saved = shellLevel;
    ~Level() { shellLevel = saved; }
  } level;
  shellLevel = 2;
  ASSERT_TRUE(startModem({}));
  // TAPI's modem for port 1 cannot be reached: its tty name leads nowhere
  // (the port's own device is already open).
  setenv("QOR_COM1", "/nonexistent/qor-no-modem", 1);
  DialerWindow* d = dial({{"A", "1", 0, 1, 0, 1}});
  ASSERT_NE(d, nullptr);
  tick();
  EXPECT_EQ(d->state(), DIAL_DIAL);
  tick();
  EXPECT_EQ(d->state(), DIAL_TAPI_REFUSED);
  EXPECT_EQ(d->waitMode(), DIAL_WAIT_NONE);
  for (int k = 0; k < 5; ++k) tick();
  EXPECT_EQ(d->state(), DIAL_TAPI_REFUSED);
  saveImage("tapi-refused");
  // The modem was never used; the user ends the dial.
  EXPECT_EQ(modemCommands(), Lines{});
  SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
  EXPECT_EQ(live(), nullptr);
}

// The far end played by the test on a pty of its own.
TEST_F(DialerLifecycleTest, BinaryAndEndlessLinesDoNotStopTheOkFromCounting) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  w_ = open(1);
  ASSERT_NE(w_, nullptr);
  DialerWindow* d = dial({{"A", "1"}});
  ASSERT_NE(d, nullptr);
  tick();
  ASSERT_EQ(d->waitMode(), DIAL_WAIT_INIT);
  EXPECT_EQ(pty->receive(3, 20000), "AT\r");
  std::string junk;
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 256; ++c) {
      if (c != '\r') junk += static_cast<char>(c);
    }
  }
  junk += std::string(5000, 'X');  // a line far past the dialler's 128 bytes
  junk += "\r\nOKAY? no\rERRAND\r";
  pty->send(junk, 20000);
  // "OKAY? no" begins with OK: the initialisation counts as answered.
  ASSERT_TRUE(pumpUntil([&] { return d->waitMode() == DIAL_WAIT_NONE; }, 20000));
  EXPECT_EQ(d->state(), DIAL_INIT_SENT);
  SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
  EXPECT_EQ(live(), nullptr);
}

TEST_F(DialerLifecycleTest, AFloodingModemCanBeCancelled) {
  ASSERT_TRUE(startModem({"--flood", "--reply", "SILENT"}));
  DialerWindow* d = dial({{"A", "1"}});
  ASSERT_NE(d, nullptr);
  tick();
  ASSERT_EQ(d->waitMode(), DIAL_WAIT_INIT);
  // The flood has begun once the screen shows it.
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (int r = 0; r < 25; ++r) {
          if (row(w_, r).find("NO DIALTONE") != std::string::npos) return true;
        }
        return false;
      },
      20000));
  EXPECT_EQ(d->waitMode(), DIAL_WAIT_INIT);
  SendMessage(w_->window(), WM_COMMAND, CMD_CANCEL_DIAL, 0);
  EXPECT_EQ(live(), nullptr);
  EXPECT_EQ(w_->dialerWindow, nullptr);
  // The window goes on reading the flood.
  pumpQueued();
  EXPECT_TRUE(IsWindow(w_->window()));
}

}  // namespace
}  // namespace dialtest
