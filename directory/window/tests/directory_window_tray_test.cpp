// The directory window in the tray (with the platform's simulated tray
// host, and without a host), its popup, the watch thread and its reloads,
// and reloads held back while the window's own modal loops run.
#include <QtCore/qnamespace.h>

#include <stdio.h>
#include <utime.h>

#include <string>
#include <vector>

#include "directory/net_file.h"
#include "directory_window_support.h"
#include "shell/main_windows.h"
#include "shell/settings.h"
#include "win/testing.h"

namespace netselecttest {
namespace {

// Finds the shown popup menu from a timer of the menu's loop and hands it
// to `act` once.
struct PopupWatch {
  static std::function<void(HWND)>& act() {
    static std::function<void(HWND)> f;
    return f;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!act()) return;
    HWND found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM out) {
          char name[64] = "";
          GetClassName(hwnd, name, sizeof name);
          if (std::string(name) == "QorMenuPopup" && IsWindowVisible(hwnd)) {
            *reinterpret_cast<HWND*>(out) = hwnd;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found == nullptr) return;
    auto f = act();
    act() = nullptr;
    f(found);
  }
};

// The popup's item at this position chosen (position 0 the first item;
// the separator is skipped by the keys).
void chooseItem(HWND popup, int downs) {
  for (int i = 0; i < downs; ++i) {
    SimulateKey(popup, Qt::Key_Down, 0, "", true);
    SimulateKey(popup, Qt::Key_Down, 0, "", false);
  }
  SimulateKey(popup, Qt::Key_Return, 0, "\r", true);
  SimulateKey(popup, Qt::Key_Return, 0, "", false);
}

TEST_F(NetSelectTest, TrayModeHidesOnCloseConnectsFromThePopupAndExits) {
  SimulateTrayHost(1);
  writeEntries({"東京", "Osaka", "名古屋"});
  HWND window = openNetSelectInTray();
  ASSERT_NE(window, nullptr);
  pumpPending();
  const auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, window);
  EXPECT_EQ(icons[0].id, static_cast<UINT>(MSG_TRAY_NOTIFY));
  EXPECT_EQ(icons[0].callbackMessage, static_cast<UINT>(MSG_TRAY_NOTIFY));
  EXPECT_EQ(icons[0].tip, "QOR");
  EXPECT_EQ(netSelectInTray, 1);
  // A later start asks the window found by class and title.
  EXPECT_EQ(SendMessage(findNetSelect(), WM_COMMAND, CMD_NETSEL_QUERY_HIDDEN, 0), 1);
  // Closing only hides it.
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  // The icon's click opens the popup; the second entry is chosen.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, PopupWatch::tick);
  PopupWatch::act() = [this](HWND popup) {
    saveImage(popup, "popup");
    chooseItem(popup, 4);  // restore, exit, then the entries
  };
  ASSERT_TRUE(SimulateTrayClick(window, MSG_TRAY_NOTIFY, WM_LBUTTONDOWN));
  ASSERT_TRUE(pumpUntil([] { return !dials.empty(); }));
  EXPECT_EQ(dials[0].names, std::vector<std::string>{"Osaka"});
  EXPECT_TRUE(IsWindow(window)) << "a tray window only hides after a connect";
  EXPECT_FALSE(IsWindowVisible(window));
  // Exit from the popup ends the window, and with no other main window
  // the program.
  PopupWatch::act() = [](HWND popup) { chooseItem(popup, 2); };
  SendMessage(window, WM_COMMAND, CMD_NETSEL_POPUP, 0);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(window); }));
  KillTimer(nullptr, timer);
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_EQ(netSelectInTray, 0);
  EXPECT_EQ(programEnds, 1);
  EXPECT_EQ(topLevelWindowCount, 0);
}

TEST_F(NetSelectTest, WithoutATrayHostTheWindowStaysMinimised) {
  SimulateTrayHost(0);
  writeEntries({"a"});
  HWND window = openNetSelectInTray();
  ASSERT_NE(window, nullptr);
  pumpPending();
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_EQ(netSelectInTray, 0);
  EXPECT_TRUE(IsIconic(window));
  EXPECT_EQ(SendMessage(window, WM_COMMAND, CMD_NETSEL_QUERY_HIDDEN, 0), 0);
  // An ordinary window: closing ends it.
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(programEnds, 1);
}

TEST_F(NetSelectTest, TheWatchReloadsOnlyWhileMinimised) {
  writeEntries({"one", "two"});
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  HWND window = w->window();
  EXPECT_EQ(SendMessage(window, WM_COMMAND, CMD_NETSEL_QUERY_ICONIC, 0), 0);
  // Each new file is put in place with a write time of its own (writes in
  // the same second would show none).
  auto replace = [&](const std::vector<std::string>& names, time_t when) {
    const std::string real = net_;
    net_ = real + ".new";
    writeFile(net_, "");
    writeEntries(names);
    struct utimbuf times {
      when, when
    };
    ASSERT_EQ(utime(net_.c_str(), &times), 0);
    ASSERT_EQ(rename(net_.c_str(), real.c_str()), 0);
    net_ = real;
  };
  // Shown: a change is not picked up.
  replace({"one", "two", "three"}, 1000000000);
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_NE(SendMessage(window, WM_COMMAND, CMD_NETSEL_QUERY_ICONIC, 0), 0);
  // Minimised: the next change is.
  replace({"one", "two", "three", "four"}, 1000000100);
  ASSERT_TRUE(pumpUntil([&] { return live() != nullptr && live()->count == 4; }));
  EXPECT_STREQ(live()->items[3].Name, "four");
}

TEST_F(NetSelectTest, AReloadWaitsForTheDeleteQuestion) {
  writeEntries({"one", "two", "three"});
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  HWND window = w->window();
  select({1});
  int rowsDuring = -1;
  duringQuestion = [&] {
    // The file changes and the watch asks for a reload while the question
    // is up: the rows stay as they were asked about.
    writeEntries({"zero", "one", "two", "three"});
    SendMessage(window, WM_COMMAND, CMD_NETSEL_FREE_LIST, 0);
    SendMessage(window, WM_COMMAND, CMD_NETSEL_RELOAD, 0);
    rowsDuring = live()->count;
  };
  QueueMessageBoxAnswers({IDYES});
  SendMessage(window, WM_COMMAND, CMD_NETSEL_DELETE, 0);
  EXPECT_EQ(rowsDuring, 3);
  // The entry asked about (id 2, "two" before the change, "one" after)
  // went, and the list was then reloaded from the file.
  std::vector<std::string> names;
  for (int i = 0; i < live()->count; ++i) names.push_back(live()->items[i].Name);
  EXPECT_EQ(names, (std::vector<std::string>{"zero", "two", "three"}));
}

}  // namespace
}  // namespace netselecttest
