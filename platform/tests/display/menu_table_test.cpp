// Menus as data: building, loading from resources, item state and edits.
#include <gtest/gtest.h>

#include "menu_test_support.h"

namespace {

using qor::test::menuTemplate;
using qor::test::sampleMenu;
using qor::test::testResourceModule;
using qor::test::TestResources;

// Reads an item's text, with flags deciding whether item is a position or a command id. The
// returned length leaves out the terminator, and text beyond 127 characters would be cut.
std::string itemText(HMENU menu, UINT item, UINT flags) {
  char buffer[128];
  int n = GetMenuString(menu, item, buffer, sizeof buffer, flags);
  return std::string(buffer, static_cast<size_t>(n));
}

// Registers a good menu as resource 5 and a broken one as 6, anew for each test. registerAll()
// must follow the last add(), since it hands out pointers into vectors that a later add() could
// reallocate.
class MenuTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_.add(RT_MENU, 5, menuTemplate(sampleMenu()));
    // Two bytes are too short even for the four-byte header that menuTemplate() writes.
    resources_.add(RT_MENU, 6, {'x', 'y'});  // malformed
    resources_.registerAll();
  }
  TestResources resources_;
};

TEST_F(MenuTableTest, LoadedMenuHasTheTemplatesItemsAndStates) {
  HMENU menu = LoadMenu(testResourceModule(), MAKEINTRESOURCE(5));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(itemText(menu, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1));  // a popup
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_EQ(itemText(file, 101, MF_BYCOMMAND), "&Open...\tCtrl+O");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  // A popup's state carries its item count in the high byte.
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), (3u << 8) | MF_POPUP);
  // By command, the search goes down into the cascading submenu.
  EXPECT_EQ(GetMenuState(menu, 312, MF_BYCOMMAND), 0u);
  EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST_F(MenuTableTest, MissingOrMalformedResourceGivesNoMenu) {
  EXPECT_EQ(LoadMenu(testResourceModule(), MAKEINTRESOURCE(7)), nullptr);
  EXPECT_EQ(LoadMenu(testResourceModule(), MAKEINTRESOURCE(6)), nullptr);
  // The error belongs to the latest call, the load of resource 6, so the two loads cannot swap
  // places.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(MenuTableTest, CheckAndEnableReturnThePreviousState) {
  HMENU menu = LoadMenu(testResourceModule(), MAKEINTRESOURCE(5));
  ASSERT_NE(menu, nullptr);
  // Echo starts checked in the template. Each call returns the state from before its own change,
  // so clearing the mark answers MF_CHECKED and setting it again answers MF_UNCHECKED.
  EXPECT_EQ(CheckMenuItem(menu, 301, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 301, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(menu, 301, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // The menu-bar items at positions 1 and 2 greyed and disabled, then back.
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED | MF_DISABLED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 2, MF_BYPOSITION | MF_GRAYED | MF_DISABLED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED),
            static_cast<UINT>(MF_GRAYED | MF_DISABLED));
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED), MF_GRAYED | MF_DISABLED);
  // Exit was only greyed in the template, so the previous state comes back without MF_DISABLED.
  EXPECT_EQ(EnableMenuItem(menu, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 7, MF_BYPOSITION | MF_ENABLED), -1);
  DestroyMenu(menu);
}

TEST_F(MenuTableTest, SessionSubmenuIsRebuilt) {
  // Submenu 0 of the window menu loses its placeholder and gets nine items.
  HMENU menu = LoadMenu(testResourceModule(), MAKEINTRESOURCE(5));
  HMENU session = GetSubMenu(menu, 1);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(RemoveMenu(session, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(session), 0);
  for (int j = 0; j < 9; ++j) {
    // The first two items are COM1 and COM2. From j = 2 the number restarts at j - 1, giving
    // Network 1 to Network 7 with ids 0x0602 to 0x0608.
    std::string text = (j < 2 ? "COM" : "Network ") + std::to_string(j < 2 ? j + 1 : j - 1);
    EXPECT_TRUE(AppendMenu(session, MF_STRING, static_cast<UINT_PTR>(0x0600 + j), text.c_str()));
  }
  ASSERT_EQ(GetMenuItemCount(session), 9);
  EXPECT_EQ(GetMenuItemID(session, 0), 0x0600u);
  EXPECT_EQ(GetMenuItemID(session, 8), 0x0608u);
  EXPECT_EQ(itemText(session, 1, MF_BYPOSITION), "COM2");
  EXPECT_EQ(itemText(session, 0x0602, MF_BYCOMMAND), "Network 1");
  // The submenu was edited in place, so the bar still holds the same handle.
  EXPECT_EQ(GetSubMenu(menu, 1), session);
  DestroyMenu(menu);
}

TEST(MenuEditTest, InsertModifyRemoveAndDelete) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, 1, "one"));
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, 3, "three"));
  // Before a position, before a command, and past the end.
  ASSERT_TRUE(InsertMenu(menu, 1, MF_BYPOSITION | MF_STRING, 2, "two"));
  // The ids go from 1, 3 to 1, 2, 3 and now to 0, 1, 2, 3. Position 100 in the next call is past
  // the end, so the separator is appended at position 4.
  ASSERT_TRUE(InsertMenu(menu, 1, MF_BYCOMMAND | MF_STRING, 0, "zero"));
  ASSERT_TRUE(InsertMenu(menu, 100, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  std::vector<UINT> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(GetMenuItemID(menu, i));
  EXPECT_EQ(ids, (std::vector<UINT>{0, 1, 2, 3}));
  // Unlike a position past the end, an unknown command id gives no place to insert, and the call
  // fails.
  EXPECT_FALSE(InsertMenu(menu, 42, MF_BYCOMMAND, 5, "nowhere"));

  // A popup item: RemoveMenu keeps the submenu, DeleteMenu destroys it.
  HMENU sub = CreatePopupMenu();
  HMENU other = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub"));
  ASSERT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(other), "other"));
  // The submenus sit at positions 5 and 6. Removing the first moves the other down to 5, which is
  // why the next call uses the same position.
  EXPECT_TRUE(RemoveMenu(menu, 5, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  EXPECT_TRUE(DeleteMenu(menu, 5, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(other));

  // Modify replaces text and id; replacing a popup item destroys its submenu.
  ASSERT_TRUE(ModifyMenu(menu, 2, MF_BYCOMMAND | MF_STRING, 22, "twenty-two"));
  EXPECT_EQ(itemText(menu, 22, MF_BYCOMMAND), "twenty-two");
  // RemoveMenu left sub alive, so it can be attached again, once more at position 5.
  ASSERT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub"));
  ASSERT_TRUE(ModifyMenu(menu, 5, MF_BYPOSITION | MF_STRING, 50, "plain"));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemID(menu, 5), 50u);
  EXPECT_TRUE(DeleteMenu(menu, 50, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), 5);
  EXPECT_TRUE(DestroyMenu(menu));
  // The handle is dead from here on: the count is -1, not 0, and a second destroy fails.
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(DestroyMenu(menu));
}

TEST(MenuEditTest, DestroyingAMenuDestroysItsSubmenusAndRefusesCycles) {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "inner"));
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "popup"));
  // A menu cannot hold itself, directly or through its submenus.
  EXPECT_FALSE(AppendMenu(inner, MF_POPUP, reinterpret_cast<UINT_PTR>(bar), "loop"));
  EXPECT_FALSE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(bar), "self"));
  // Items the menus do not draw are refused.
  EXPECT_FALSE(AppendMenu(bar, MF_OWNERDRAW, 9, nullptr));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(popup));
  EXPECT_FALSE(IsMenu(inner));
}

TEST(MenuEditTest, TextIsCopiedAndTruncatedToTheBuffer) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, 7, "abcdef"));
  // Filled without a terminator, so the string comparison below shows that one was written: three
  // characters fit, and the fourth byte ends them.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetMenuString(menu, 7, small, sizeof small, MF_BYCOMMAND), 3);
  EXPECT_STREQ(small, "abc");
  // With no buffer the call answers the full length, so a caller would need 6 + 1 bytes.
  EXPECT_EQ(GetMenuString(menu, 7, nullptr, 0, MF_BYCOMMAND), 6);
  DestroyMenu(menu);
}

}  // namespace
