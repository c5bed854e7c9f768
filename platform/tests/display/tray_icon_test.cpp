// Tray icons: refused where no tray host runs, kept and modified where
// one does, clicks routed to the window as its callback message.
#include <cstdlib>
#include <cstring>

#include "display_test_support.h"

namespace {

using qor::test::Recorder;

// Exercises Shell_NotifyIcon with the tray host simulated as present or absent. A test chooses the
// host first, adds an icon, then simulates clicks; these are posted, so they reach the window only
// when the queue is pumped. The fixture's handler collects them in clicks, which the tests compare
// with the expected mouse messages.
constexpr UINT kTrayMessage = 0x1806;
// The same value as the message number, but it comes back in wParam, where the handler picks it up
// as the icon's id.
constexpr UINT kTrayId = 0x1806;

// The callback message is filled in whatever the flags say, so a test decides with NIF_MESSAGE
// alone whether it counts. The structure starts zeroed and the copy stops one byte short, so the
// tip stays terminated even when it is too long.
NOTIFYICONDATA iconData(HWND hwnd, UINT flags, const std::string& tip) {
  NOTIFYICONDATA data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = kTrayId;
  data.uFlags = flags;
  data.uCallbackMessage = kTrayMessage;
  std::strncpy(data.szTip, tip.c_str(), sizeof data.szTip - 1);
  return data;
}

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    // The handler captures the fixture, so it must not outlive it; the reset in TearDown removes
    // it. The pair stored is the icon's id and the mouse message.
    Recorder::instance().handler = [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
      if (msg == kTrayMessage) clicks.push_back({wParam, static_cast<UINT>(lParam)});
      return false;
    };
    window = qor::test::makeWindow("tray", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  }
  void TearDown() override {
    // No flags are needed, since window and id identify the icon. The result is ignored because
    // several tests have no icon left by now.
    NOTIFYICONDATA data = iconData(window, 0, "");
    Shell_NotifyIcon(NIM_DELETE, &data);
    DestroyWindow(window);
    SimulateTrayHost(-1);
    Recorder::instance().reset();
  }
  HWND window = nullptr;
  std::vector<std::pair<WPARAM, UINT>> clicks;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(TrayIconTest, WithoutATrayHostAddingFails) {
  SimulateTrayHost(0);
  NOTIFYICONDATA data = iconData(window, NIF_MESSAGE | NIF_ICON | NIF_TIP, "QOR");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_FALSE(SimulateTrayClick(window, kTrayId, WM_LBUTTONDOWN));
}

TEST_F(TrayIconTest, OffscreenDesktopHasNoTrayHost) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // The null check comes first because a std::string cannot be built from a null pointer. Without
  // the offscreen platform the test still runs if neither display variable is set.
  if (!(platform && std::string(platform) == "offscreen") &&
      (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) {
    GTEST_SKIP()
        << "SKIPPED: a real display is in use; whether it has a tray host is up to the desktop";
  }
  NOTIFYICONDATA data = iconData(window, NIF_MESSAGE | NIF_ICON | NIF_TIP, "QOR");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_TRUE(TrayIcons().empty());
}

TEST_F(TrayIconTest, IconIsKeptModifiedAndItsClicksArePosted) {
  SimulateTrayHost(1);
  NOTIFYICONDATA data = iconData(window, NIF_MESSAGE | NIF_ICON | NIF_TIP, "QOR");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));  // one icon per window and id
  std::vector<TrayIconRecord> icons = TrayIcons();
  // An ASSERT rather than an EXPECT, because the lines below read icons[0] and an empty vector
  // must stop the test here.
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, window);
  EXPECT_EQ(icons[0].callbackMessage, kTrayMessage);
  EXPECT_EQ(icons[0].tip, "QOR");

  // Only the flagged fields change; the tip is cut at the array's end.
  NOTIFYICONDATA tip = iconData(window, NIF_TIP, std::string(80, 'x'));
  // NIF_MESSAGE is not flagged, so this zero has to be ignored; were it taken over, the stored
  // callback message would read 0 instead of kTrayMessage.
  tip.uCallbackMessage = 0;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip));
  // The vector is a copy made earlier, so it must be fetched again to show the change.
  icons = TrayIcons();
  // Of the 80 characters, 63 remain, with the last byte of the array left for the terminator.
  EXPECT_EQ(icons[0].tip, std::string(63, 'x'));
  EXPECT_EQ(icons[0].callbackMessage, kTrayMessage);

  const struct {
    UINT click;
    // A single press is followed by its release, while a double click posts just itself.
    std::vector<UINT> posted;
  } cases[] = {
      {WM_LBUTTONDOWN, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {WM_RBUTTONDOWN, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {WM_LBUTTONDBLCLK, {WM_LBUTTONDBLCLK}},
  };
  for (const auto& c : cases) {
    // The handler only appends, so the messages of the previous case have to go first.
    clicks.clear();
    ASSERT_TRUE(SimulateTrayClick(window, kTrayId, c.click));
    qor::test::pumpPending();
    std::vector<UINT> got;
    for (auto [id, message] : clicks) {
      EXPECT_EQ(id, kTrayId);
      got.push_back(message);
    }
    EXPECT_EQ(got, c.posted) << c.click;
  }

  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_FALSE(SimulateTrayClick(window, kTrayId, WM_LBUTTONDOWN));
}

TEST_F(TrayIconTest, RefusesBadRequests) {
  SimulateTrayHost(1);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));
  NOTIFYICONDATA data = iconData(window, NIF_TIP, "QOR");
  // 7 is none of the add, modify and delete requests.
  EXPECT_FALSE(Shell_NotifyIcon(7, &data));
  // A made-up handle that was not obtained from any window creation.
  data.hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5555));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  // Without a callback message a click posts nothing.
  NOTIFYICONDATA quiet = iconData(window, NIF_TIP, "quiet");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &quiet));
  // The click succeeds because the icon exists, even though nothing is posted for it.
  EXPECT_TRUE(SimulateTrayClick(window, kTrayId, WM_LBUTTONDOWN));
  qor::test::pumpPending();
  EXPECT_TRUE(clicks.empty());
}

TEST_F(TrayIconTest, ShellModuleExportsTheCallByName) {
  // The module is found in the install folder of this build.
  char folder[8];
  // A result of 0 means the variable is unset, and only then is the build's folder filled in. The
  // tiny buffer is enough: for a longer value the call returns the size needed, which is not 0
  // either.
  if (GetEnvironmentVariable("QOR_BIN_DIR", folder, sizeof(folder)) == 0)
    SetEnvironmentVariable("QOR_BIN_DIR", QOR_BIN_DIR);
  HMODULE shell = LoadLibrary("SHELL32");
  ASSERT_NE(shell, nullptr);
  using NotifyIcon = BOOL (*)(DWORD, PNOTIFYICONDATA);
  auto notify = reinterpret_cast<NotifyIcon>(GetProcAddress(shell, "Shell_NotifyIconA"));
  ASSERT_NE(notify, nullptr);
  SimulateTrayHost(1);
  NOTIFYICONDATA data = iconData(window, NIF_MESSAGE | NIF_TIP, "QOR");
  EXPECT_TRUE(notify(NIM_ADD, &data));
  EXPECT_EQ(TrayIcons().size(), 1u);
  // Done before FreeLibrary, since notify points into the module and must not be called once that
  // is unloaded.
  EXPECT_TRUE(notify(NIM_DELETE, &data));
  FreeLibrary(shell);
}

}  // namespace
