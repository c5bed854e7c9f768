// Popup menus tracked in their own loop: keys, access keys, cascading
// submenus, the mouse, dismissal, and the owner's notifications, with a
// window timer ticking behind the loop.
#include "menu_display_fixture.h"

namespace {

using qor::test::MenuDisplayTest;

// A row's middle is its top plus 9. A spans 2 to 21 and the separator 21 to 29, so B starts at 29
// and its middle is 38.
constexpr int kRowA = 11;  // middles of the rows: 2 + 19 per item, 8 per separator
constexpr int kRowB = 38;
constexpr int kRowC = 57;
constexpr int kRowD = 76;

// A(1), a separator, B(2) greyed, C(3), D: a submenu of E(41) and F(42).
HMENU samplePopup() {
  HMENU popup = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 41, "&E item");
  AppendMenu(sub, MF_STRING, 42, "&F item");
  AppendMenu(popup, MF_STRING, 1, "&A item");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING | MF_GRAYED, 2, "&B item");
  AppendMenu(popup, MF_STRING, 3, "&C item\tCtrl+C");
  AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&D more");
  return popup;
}

// Gives each test a shown owner and a fresh sample menu. A test hands its steps to script() before
// it calls track(), which blocks until the menu ends. The thread timer fires inside the tracking
// loop, so the steps act on the open menu, and locals they capture by reference are still alive.
// The steps must end in a choice or a dismissal.
class PopupMenuTest : public MenuDisplayTest {
 protected:
  void SetUp() override {
    MenuDisplayTest::SetUp();
    makeOwner();
    menu = samplePopup();
  }
  void TearDown() override {
    DestroyMenu(menu);
    MenuDisplayTest::TearDown();
  }
  BOOL track(UINT flags) { return TrackPopupMenu(menu, flags, 100, 100, 0, owner, nullptr); }
  // Builds a step that clicks in the deepest open level: popups() lists the first level first, so
  // back() is the submenu when one is open. With no popup yet the step answers false and is tried
  // again at the next tick.
  std::function<bool()> click(int row, int button = 1) {
    return [row, button] {
      std::vector<HWND> open = popups();
      if (open.empty()) return false;
      HWND level = open.back();
      SimulateMouse(level, 0, 0, 20, row, 0);
      SimulateMouse(level, 1, button, 20, row, 0);
      SimulateMouse(level, 2, button, 20, row, 0);
      return true;
    };
  }
  HMENU menu = nullptr;
};

TEST_F(PopupMenuTest, KeysChooseWhileATimerTicks) {
  // Down skips the separator but stops on the greyed item; Enter on it does nothing.
  script({waitTicks(2), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Return), waitTicks(4),
          key(Qt::Key_Down), key(Qt::Key_Return)});
  EXPECT_EQ(track(TPM_RETURNCMD), 3);
  EXPECT_GE(ticks, 4);
  EXPECT_TRUE(popups().empty());
  // Comparing the whole list also shows that no WM_COMMAND reached the owner during tracking; the
  // id 3 comes back as the result.
  EXPECT_EQ(events, (std::vector<std::string>{"ENTERMENULOOP 1", "INITMENU 5",
                                              "INITMENUPOPUP 5 at 0", "EXITMENULOOP 1"}));
}

TEST_F(PopupMenuTest, AccessKeysOpenTheSubmenuAndChoose) {
  // The access key opens D with E already selected, so a single Down reaches F, whose id is 42.
  script({key(Qt::Key_D, 0, "d"), key(Qt::Key_Down), key(Qt::Key_Return)});
  EXPECT_EQ(track(TPM_RETURNCMD | TPM_NONOTIFY), 42);
  EXPECT_TRUE(events.empty());  // no notifications asked for
}

TEST_F(PopupMenuTest, ArrowsMoveIntoAndOutOfTheSubmenu) {
  // Up wraps to D, Right opens it with E selected, Left closes it again,
  // Escape then ends the menu.
  std::vector<size_t> open;
  script({key(Qt::Key_Up), key(Qt::Key_Right),
          [&] {
            open.push_back(popups().size());
            return true;
          },
          key(Qt::Key_Left),
          [&] {
            open.push_back(popups().size());
            return true;
          },
          key(Qt::Key_Escape)});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  EXPECT_EQ(open, (std::vector<size_t>{2, 1}));
  // Positions count the separator: A is 0, the separator 1, B 2, C 3 and D 4.
  EXPECT_EQ(events,
            (std::vector<std::string>{"ENTERMENULOOP 1", "INITMENU 5", "INITMENUPOPUP 5 at 0",
                                      "INITMENUPOPUP 2 at 4", "EXITMENULOOP 1"}));
}

TEST_F(PopupMenuTest, ChoicePostsCommandWithoutReturnCmd) {
  script({click(kRowC)});
  EXPECT_EQ(track(TPM_LEFTBUTTON), TRUE);
  EXPECT_TRUE(commands.empty());  // posted, not yet handled
  pumpUntil([&] { return !commands.empty(); });
  EXPECT_EQ(commands, (std::vector<WPARAM>{3}));
}

// The size checks are also waits: each is repeated until it holds, so the last click comes only
// after the submenu is open. That click lands at 11 + 19 = 30, the middle of the submenu's second
// row, F.
TEST_F(PopupMenuTest, MouseChoosesItemsAndSubmenuItems) {
  // The greyed item does not choose; hovering D opens the submenu.
  script({click(kRowB), [&] { return popups().size() == 1; }, click(kRowD),
          [&] { return popups().size() == 2; }, click(kRowA + 19)});
  EXPECT_EQ(track(TPM_RETURNCMD), 42);
}

TEST_F(PopupMenuTest, RightButtonChoosesOnlyWhenAsked) {
  script({click(kRowA, 2), key(Qt::Key_Escape)});
  EXPECT_EQ(track(TPM_RETURNCMD | TPM_LEFTBUTTON), 0);
  script({click(kRowA, 2)});
  EXPECT_EQ(track(TPM_RETURNCMD | TPM_RIGHTBUTTON), 1);
}

TEST_F(PopupMenuTest, ClickOutsideOrEscapeDismisses) {
  script({[&] {
    SimulateMouse(owner, 1, 1, 10, 150, 0);
    SimulateMouse(owner, 2, 1, 10, 150, 0);
    return true;
  }});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  script({key(Qt::Key_Escape)});
  // Without TPM_RETURNCMD the result is TRUE even if nothing was chosen, so only the empty command
  // list after pumping shows that no item was taken.
  EXPECT_EQ(track(0), TRUE);
  qor::test::pumpPending();
  EXPECT_TRUE(commands.empty());
}

TEST_F(PopupMenuTest, OwnerDestroyedEndsTheMenu) {
  script({[&] {
    DestroyWindow(owner);
    return true;
  }});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  EXPECT_TRUE(popups().empty());
}

TEST_F(PopupMenuTest, QuitEndsTheMenuAndStaysForTheCaller) {
  script({[&] {
    PostQuitMessage(5);
    return true;
  }});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  MSG msg;
  // GetMessage answers 0 only for WM_QUIT. The owner's tick timer keeps messages coming, so a quit
  // swallowed by the menu loop would give a nonzero result here instead of a hang.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(PopupMenuTest, AnotherWindowActivatedEndsTheMenu) {
  HWND other = qor::test::makeWindow("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 40, 100, 100);
  SetActiveWindow(owner);
  script({[&] {
    SetActiveWindow(other);
    return true;
  }});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  EXPECT_TRUE(popups().empty());
  DestroyWindow(other);
}

TEST_F(PopupMenuTest, RefusedForBadArgumentsAndWhileTracking) {
  EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
  // Neither TRUE nor FALSE, so the check below also proves that the step ran. The refused call
  // must leave the outer menu open for Escape.
  BOOL nested = -1;
  script({[&] {
            nested = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
            return true;
          },
          key(Qt::Key_Escape)});
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  EXPECT_EQ(nested, FALSE);
}

TEST_F(PopupMenuTest, PopupStaysOnTheDesktop) {
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  RECT placed{};
  script({[&] {
            GetWindowRect(popups().front(), &placed);
            return true;
          },
          key(Qt::Key_Escape)});
  TrackPopupMenu(menu, TPM_RETURNCMD, desktop.right - 5, desktop.bottom - 5, 0, owner, nullptr);
  EXPECT_LE(placed.right, desktop.right);
  EXPECT_LE(placed.bottom, desktop.bottom);
  EXPECT_GT(placed.right - placed.left, 40);
  // The sum is 88, far more than the 5 pixels left below the requested point, so the menu has to
  // be moved up at full height, not cut off.
  EXPECT_EQ(placed.bottom - placed.top, 2 + 4 * 19 + 8 + 2);
}

}  // namespace
