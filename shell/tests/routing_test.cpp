// Routing commands to a session's terminal window, with stand-in windows
// for the terminal windows and a stand-in port table for the core.
#include <map>
#include <vector>

#include <cstring>

#include "records/net_entry.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "shell_test_support.h"

namespace {

// An entry of the connection directory for a session index; its connected
// flag is set, which routing must leave alone.
NetEntry entryFor(int port) {
  NetEntry entry;
  // Clears the whole record, so fields not set below hold zero and not stack leftovers.
  std::memset(&entry, 0, sizeof entry);
  entry.connected = 1;
  entry.Port = port;
  std::strcpy(entry.Name, "host");
  return entry;
}

constexpr WPARAM kCommand = 2561;

struct World {
  std::map<int, HWND> portWindows;  // what GetPortWindow answers
  std::vector<int> created;         // sessions a window was created for
  std::vector<std::pair<HWND, WPARAM>> received;
  bool failCreation = false;
} world;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    world.received.push_back({hwnd, wParam});
    // 77 marks an answer that came from the window itself; a command that reached no window yields
    // 0.
    return 77;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND lookup(int index) {
  auto it = world.portWindows.find(index);
  return it != world.portWindows.end() ? it->second : nullptr;
}

HWND create(int index) {
  if (world.failCreation) return nullptr;
  // Records the session and enters the window in the table, so the next lookup finds it and no
  // second one is created.
  world.created.push_back(index);
  HWND window = CreateWindowEx(0, "ShellRoutingTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  world.portWindows[index] = window;
  return window;
}

class ShellRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window class stays registered for the life of the process and cannot be registered twice,
    // so this is done once for all tests.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = recordingProc;
      wc.lpszClassName = "ShellRoutingTest";
      registered = RegisterClass(&wc) != 0;
    }
    world = World{};
    portWindowLookup = lookup;
    terminalWindowCreator = create;
    // With five serial ports the network sessions start at 6: networkSlots[0] is session 6,
    // networkSlots[2] is session 8.
    serialPortCount = 5;
    // Tests change these slots, so they are all put back to the same start.
    for (NetworkSlot& slot : networkSlots) slot = {0, 1};
  }
  void TearDown() override {
    // Done here because the next SetUp throws the table away, and the window handles with it.
    for (auto& [index, window] : world.portWindows) DestroyWindow(window);
    portWindowLookup = nullptr;
    terminalWindowCreator = nullptr;
  }
};

TEST_F(ShellRouting, SerialEntryGoesToItsWindowCreatedWhenAbsent) {
  NetEntry entry = entryFor(3);
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 77);
  EXPECT_EQ(world.created, std::vector<int>{3});
  ASSERT_EQ(world.received.size(), 1u);
  EXPECT_EQ(world.received[0].first, world.portWindows[3]);
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 77);
  EXPECT_EQ(world.created.size(), 1u);  // the existing window is used
}

TEST_F(ShellRouting, NetworkEntryTakesTheFirstFreeSlot) {
  networkSlots[0].busy = 0;  // session 6 is free
  NetEntry entry = entryFor(7);
  // The 7 in the entry only says that it is a network entry. The session comes from the first free
  // slot and is written back to the entry, so Port becomes 6.
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 77);
  EXPECT_EQ(entry.Port, 6);
  EXPECT_EQ(entry.connected, 1);
  EXPECT_EQ(world.created, std::vector<int>{6});
  networkSlots[0].busy = 1;
  networkSlots[1].busy = 1;
  // With sessions 6 and 7 busy the search ends at the third slot, so Port becomes 8.
  entry.Port = 7;
  sendToEntryPort(&entry, kCommand, 0);
  EXPECT_EQ(entry.Port, 8);
}

TEST_F(ShellRouting, AllSlotsBusyCreatesNothing) {
  for (NetworkSlot& slot : networkSlots) slot.busy = 1;
  NetEntry entry = entryFor(7);
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 0);
  EXPECT_TRUE(world.created.empty());
  // A failed search leaves the entry as it was.
  EXPECT_EQ(entry.Port, 7);
}

TEST_F(ShellRouting, FreeSlotWithItsWindowReusesIt) {
  create(6);
  world.created.clear();
  networkSlots[0].noWindow = 0;
  NetEntry entry = entryFor(6);
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 77);
  EXPECT_TRUE(world.created.empty());
  EXPECT_EQ(world.received.at(0).first, world.portWindows[6]);
}

TEST_F(ShellRouting, WithoutCreateFlagNothingIsCreated) {
  // The last argument is the create flag: without it a session that has no window gets 0 and
  // nothing is created.
  EXPECT_EQ(sendToPortWindow(4, kCommand, 0, 0), 0);
  EXPECT_TRUE(world.created.empty());
  EXPECT_EQ(sendToPortWindow(4, kCommand, 0, 1), 77);
  EXPECT_EQ(world.created, std::vector<int>{4});
  // 0 and 10 lie outside the sessions 1 to 9 and are refused even with the flag set. The entry
  // route clamps such numbers instead.
  EXPECT_EQ(sendToPortWindow(0, kCommand, 0, 1), 0);
  EXPECT_EQ(sendToPortWindow(10, kCommand, 0, 1), 0);
}

TEST_F(ShellRouting, PostedCommandArrivesThroughTheQueue) {
  create(2);
  // A nonzero result means only that the command was queued; the window sees it when the loop
  // below dispatches it.
  EXPECT_NE(postToPortWindow(2, kCommand, 0, 0), 0);
  EXPECT_TRUE(world.received.empty());
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  ASSERT_EQ(world.received.size(), 1u);
  EXPECT_EQ(world.received[0].second, kCommand);
}

TEST_F(ShellRouting, OutOfRangeEntryIndexIsClamped) {
  world.failCreation = false;
  NetEntry entry = entryFor(-4);
  // -4 is raised to 1, the lowest session.
  EXPECT_EQ(sendToEntryPort(&entry, kCommand, 0), 77);
  EXPECT_EQ(world.created, std::vector<int>{1});
  world.failCreation = true;
  // Session 2 has no window yet, so the routing has to try the creation that now fails.
  NetEntry failing = entryFor(2);
  EXPECT_EQ(sendToEntryPort(&failing, kCommand, 0), 0);
}

}  // namespace
