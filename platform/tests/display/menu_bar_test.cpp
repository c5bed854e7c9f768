// The menu bar: a band above the client area of a window with a menu,
// opened by a click, by Alt, F10 or an access key, choices posted as
// WM_COMMAND; its image with an open cascade.
#include <QImage>
#include <QPainter>

#include <filesystem>

#include "menu_display_fixture.h"

namespace {

using qor::test::MenuDisplayTest;
using qor::test::menuTemplate;
using qor::test::sampleMenu;
using qor::test::testResourceModule;
using qor::test::TestResources;

constexpr int kBar = 19;  // the band's height

// The window class names menu resource 5, so each test starts with a window that got its bar from
// the class. A test that opens a menu hands its steps to script() first and then sends the click
// or key, as the steps have to act while the menu loop is running; afterwards it compares what was
// recorded.
class MenuBarTest : public MenuDisplayTest {
 protected:
  void SetUp() override {
    MenuDisplayTest::SetUp();
    resources_.add(RT_MENU, 5, menuTemplate(sampleMenu()));
    // Registered before makeOwner, since the class's menu is loaded when the window is created.
    resources_.registerAll();
    // SetUp runs for each test, but a class name can be registered only once in a process, so the
    // static keeps the first result.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = qor::test::Recorder::procedure;
      wc.hInstance = testResourceModule();
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszMenuName = MAKEINTRESOURCE(5);
      wc.lpszClassName = "MenuBarTestClass";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    makeOwner(nullptr, "MenuBarTestClass", testResourceModule());
  }
  // A left click at a point of the window rectangle.
  void clickWindow(int x, int y) {
    // The point counts from the window's corner, not the client area's, so y from 0 to 18 is on
    // the bar.
    SimulateMouse(owner, 0, 0, x, y, 0);
    SimulateMouse(owner, 1, 1, x, y, 0);
    SimulateMouse(owner, 2, 1, x, y, 0);
  }
  TestResources resources_;
};

TEST_F(MenuBarTest, ClassMenuTakesTheBandOffTheClientArea) {
  HMENU menu = GetMenu(owner);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  RECT client;
  GetClientRect(owner, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200 - kBar);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), MAKELPARAM(320, 200 - kBar));  // WM_SIZE of the creation
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  RECT window;
  GetWindowRect(owner, &window);
  EXPECT_EQ(origin.x, window.left);
  EXPECT_EQ(origin.y, window.top + kBar);
  // The band is painted: menu text in it, the client area below untouched.
  int dark = 0;
  // Counts dark pixels in the band's first 120 columns and asks for just a few, so that the exact
  // shapes of the font don't matter.
  for (int x = 0; x < 120; ++x) {
    for (int y = 0; y < kBar; ++y) dark += GetRValue(WindowImagePixel(owner, x, y)) < 80 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
  EXPECT_EQ(WindowImagePixel(owner, 60, kBar + 10), RGB(255, 255, 255));
  // The hit test names the band.
  EXPECT_EQ(SendMessage(owner, WM_NCHITTEST, 0, MAKELPARAM(window.left + 10, window.top + 5)),
            HTMENU);
  EXPECT_EQ(SendMessage(owner, WM_NCHITTEST, 0, MAKELPARAM(window.left + 10, window.top + 50)),
            HTCLIENT);
}

TEST_F(MenuBarTest, ClickOpensTheDropDownAndAChoicePostsCommand) {
  std::vector<size_t> open;
  // Down selects the first item of the drop-down, Return chooses it. A step that returns false is
  // not done yet, which is how the first one waits for the popup.
  script({[&] { return popups().size() == 1; }, key(Qt::Key_Down), key(Qt::Key_Return)});
  clickWindow(10, 9);  // on "File"
  pumpUntil([&] { return !commands.empty(); });
  // The command is posted and so arrives after the loop has ended. Its high word is 0, where an
  // accelerator gives 1.
  EXPECT_EQ(events,
            (std::vector<std::string>{"ENTERMENULOOP 0", "INITMENU 3", "INITMENUPOPUP 3 at 0",
                                      "EXITMENULOOP 0", "COMMAND 101/0"}));
  EXPECT_TRUE(popups().empty());
}

// The rectangles GetMenuItemRect gives lead clicks to their items: the
// bar's third item opens its drop-down, whose cascade item opens the
// submenu, whose second item is chosen.  A popup that does not show has
// none.
TEST_F(MenuBarTest, ItemRectanglesLeadClicksToTheirItems) {
  HMENU bar = GetMenu(owner);
  HMENU options = GetSubMenu(bar, 2);
  HMENU speed = GetSubMenu(options, 1);
  RECT window;
  GetWindowRect(owner, &window);
  RECT item{};
  ASSERT_TRUE(GetMenuItemRect(owner, bar, 2, &item));
  EXPECT_EQ(item.top, window.top);
  EXPECT_EQ(item.bottom, window.top + kBar);
  // Position 3 is one past the end. This call and the next fail with the same RECT, whose values
  // for item 2 the click below still needs, so a refused call must leave them be.
  EXPECT_FALSE(GetMenuItemRect(owner, bar, 3, &item));
  EXPECT_FALSE(GetMenuItemRect(nullptr, options, 0, &item));
  // A click at the middle of a shown item's rectangle, on the popup that
  // shows it.
  const auto clickItem = [&](HMENU menu, UINT position) {
    // Captures by value, as the step runs after clickItem has returned and its parameters are
    // gone.
    return [=, this] {
      RECT r{};
      std::vector<HWND> open = popups();
      if (open.empty() || !GetMenuItemRect(nullptr, menu, position, &r)) return false;
      // The deepest open popup comes last and is taken as the one showing the item, so clickItem
      // suits only the innermost open menu.
      HWND level = open.back();
      RECT at;
      GetWindowRect(level, &at);
      // The rectangle is in screen coordinates, the click in those of the popup: an item from 100
      // to 180 in a popup at 96 gives x = 140 - 96 = 44.
      const int x = (r.left + r.right) / 2 - at.left;
      const int y = (r.top + r.bottom) / 2 - at.top;
      SimulateMouse(level, 0, 0, x, y, 0);
      SimulateMouse(level, 1, 1, x, y, 0);
      SimulateMouse(level, 2, 1, x, y, 0);
      return true;
    };
  };
  bool shutBefore = true;
  script({[&] { return popups().size() == 1; },
          [&] {
            // Only the parent of this submenu is open at this point, so its items have no
            // rectangles yet.
            RECT r{};
            shutBefore = !GetMenuItemRect(nullptr, speed, 0, &r);
            return true;
          },
          clickItem(options, 1), [&] { return popups().size() == 2; }, clickItem(speed, 1)});
  clickWindow((item.left + item.right) / 2 - window.left,
              (item.top + item.bottom) / 2 - window.top);
  pumpUntil([&] { return !commands.empty(); });
  EXPECT_TRUE(shutBefore);
  EXPECT_EQ(commands, (std::vector<WPARAM>{312}));
  EXPECT_FALSE(GetMenuItemRect(nullptr, speed, 1, &item));
}

TEST_F(MenuBarTest, ClickingTheOpenItemAgainClosesIt) {
  script({[&] { return popups().size() == 1; },
          [&] {
            clickWindow(10, 9);
            return true;
          }});
  clickWindow(10, 9);
  pumpUntil([&] { return events.size() >= 4; });
  EXPECT_EQ(events.back(), "EXITMENULOOP 0");
  EXPECT_TRUE(commands.empty());
}

// The first key goes to the window while no menu is open and has to start the loop; the keys in
// then are played inside it.
struct KeyCase {
  const char* name;
  int key;
  unsigned modifiers;
  const char* text;
  std::vector<std::pair<int, const char*>> then;  // keys inside the menu loop (key, text)
  WPARAM command;                                 // 0: none
};

TEST_F(MenuBarTest, KeyboardOpensTheBar) {
  // In the third case Left goes from File, the first item, round to Options, the last; the first
  // Return opens its drop-down and the second chooses 301.
  const KeyCase cases[] = {
      {"Alt alone, Right, Down, Enter",
       Qt::Key_Alt,
       Qt::AltModifier,
       "",
       {{Qt::Key_Right, ""}, {Qt::Key_Down, ""}, {Qt::Key_Return, ""}},
       200},
      {"Alt+O, P into the cascade, Down, Enter",
       Qt::Key_O,
       Qt::AltModifier,
       "o",
       {{Qt::Key_P, "p"}, {Qt::Key_Down, ""}, {Qt::Key_Return, ""}},
       312},
      {"F10, Left wraps to Options, Enter opens, Enter chooses",
       Qt::Key_F10,
       0,
       "",
       {{Qt::Key_Left, ""}, {Qt::Key_Return, ""}, {Qt::Key_Return, ""}},
       301},
      {"F10, Escape", Qt::Key_F10, 0, "", {{Qt::Key_Escape, ""}}, 0},
      {"Alt+F, Escape back to the bar, Escape",
       Qt::Key_F,
       Qt::AltModifier,
       "f",
       {{Qt::Key_Escape, ""}, {Qt::Key_Escape, ""}},
       0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    commands.clear();
    // Waiting for the loop first keeps the keys from being played before the menu can take them.
    std::vector<std::function<bool()>> steps{inMenuLoop()};
    for (auto [k, text] : c.then) steps.push_back(key(k, 0, text));
    script(steps);
    SimulateKey(owner, c.key, c.modifiers, c.text, true);
    SimulateKey(owner, c.key, 0, "", false);
    pumpUntil([&] { return !events.empty() && events.back().rfind("EXITMENULOOP", 0) == 0; });
    // The command is posted, so it can still be queued when the loop's last event is in; without
    // this call it could be missed here and turn up in the next case.
    qor::test::pumpPending();
    EXPECT_EQ(events.front(), "ENTERMENULOOP 0");
    EXPECT_EQ(commands, c.command ? std::vector<WPARAM>{c.command} : std::vector<WPARAM>{});
  }
}

TEST_F(MenuBarTest, GreyedBarItemDoesNotOpen) {
  EnableMenuItem(GetMenu(owner), 1, MF_BYPOSITION | MF_GRAYED);
  DrawMenuBar(owner);
  // No real count of popups comes to 99 here, so the check at the end fails if the step never ran.
  size_t open = 99;
  // Alt+S starts the loop though nothing opens, so Escape is needed to end it.
  script({inMenuLoop(),
          [&] {
            open = popups().size();
            return true;
          },
          key(Qt::Key_Escape)});
  SimulateKey(owner, Qt::Key_S, Qt::AltModifier, "s", true);
  SimulateKey(owner, Qt::Key_S, 0, "", false);
  pumpUntil([&] { return !events.empty() && events.back() == "EXITMENULOOP 0"; });
  EXPECT_EQ(open, 0u);
}

TEST_F(MenuBarTest, SetMenuChangesTheClientAreaAndDestroyGoesWithTheWindow) {
  HMENU loaded = GetMenu(owner);
  // Drops the sizes recorded at creation, so that the list below holds just the one WM_SIZE that
  // SetMenu causes.
  sizes.clear();
  EXPECT_TRUE(SetMenu(owner, nullptr));
  RECT client;
  GetClientRect(owner, &client);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(sizes, (std::vector<LPARAM>{MAKELPARAM(320, 200)}));
  EXPECT_TRUE(IsMenu(loaded));  // replaced, not destroyed
  EXPECT_TRUE(SetMenu(owner, loaded));
  GetClientRect(owner, &client);
  EXPECT_EQ(client.bottom, 200 - kBar);
  HMENU replacement = CreateMenu();
  EXPECT_TRUE(SetMenu(owner, replacement));
  // No longer attached to a window, the loaded menu has to be destroyed here, while the attached
  // replacement goes with the window.
  EXPECT_TRUE(DestroyMenu(loaded));
  DestroyWindow(owner);
  EXPECT_FALSE(IsMenu(replacement));
}

// Saves the window with its open popups laid over it, as on the screen.
void saveScreenIfAsked(HWND owner, const std::vector<HWND>& popups) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (!dir) return;
  RECT window;
  GetWindowRect(owner, &window);
  // Grows to the rectangle around all the windows, since popups may reach beyond their owner.
  RECT extent = window;
  for (HWND p : popups) {
    RECT r;
    GetWindowRect(p, &r);
    extent = {std::min(extent.left, r.left), std::min(extent.top, r.top),
              std::max(extent.right, r.right), std::max(extent.bottom, r.bottom)};
  }
  QImage screen(extent.right - extent.left, extent.bottom - extent.top, QImage::Format_RGB32);
  screen.fill(Qt::darkCyan);
  QPainter painter(&screen);
  std::string scratch = std::string(dir) + "/menu_bar_part.png";
  // The owner is drawn first, then the popups in their order, so that a later one covers those
  // below it. The scratch file is written anew each round.
  for (HWND w : [&] {
         std::vector<HWND> all{owner};
         all.insert(all.end(), popups.begin(), popups.end());
         return all;
       }()) {
    RECT r;
    GetWindowRect(w, &r);
    ASSERT_TRUE(SaveWindowImage(w, scratch));
    painter.drawImage(r.left - extent.left, r.top - extent.top,
                      QImage(QString::fromStdString(scratch)));
  }
  painter.end();
  std::filesystem::remove(scratch);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
  EXPECT_TRUE(screen.save(QString::fromStdString(name), "PNG")) << name;
}

TEST_F(MenuBarTest, OpenCascadeIsDrawn) {
  // Japanese item texts in the UI font.
  HMENU menu = GetMenu(owner);
  // The item is replaced as a whole, so its drop-down is passed again; otherwise the item would
  // open nothing.
  ModifyMenu(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(menu, 0)),
             Utf8ToCp932("ファイル(&F)").c_str());
  ModifyMenu(menu, 311, MF_BYCOMMAND | MF_STRING, 311, Utf8ToCp932("低速 (&1200)").c_str());
  DrawMenuBar(owner);
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  int hotInBar = 0;
  COLORREF selectedRow = 0;
  std::vector<HWND> open;
  // The pixels are read inside a step because the popups exist only while the loop runs. The three
  // Escapes close the cascade, the drop-down and the bar in turn.
  script({inMenuLoop(), key(Qt::Key_P, 0, "p"),
          [&] {
            open = popups();
            // Leaves before the counting, so that a step tried again does not add to hotInBar
            // twice.
            if (open.size() != 2) return false;
            for (int x = 0; x < 320; ++x)
              hotInBar += WindowImagePixel(owner, x, 5) == highlight ? 1 : 0;
            selectedRow = WindowImagePixel(open[1], 4, 11);
            saveScreenIfAsked(owner, open);
            return true;
          },
          key(Qt::Key_Escape), key(Qt::Key_Escape), key(Qt::Key_Escape)});
  SimulateKey(owner, Qt::Key_O, Qt::AltModifier, "o", true);
  SimulateKey(owner, Qt::Key_O, 0, "", false);
  pumpUntil([&] { return !events.empty() && events.back() == "EXITMENULOOP 0"; });
  EXPECT_GT(hotInBar, 20);            // the open item in the highlight colour
  EXPECT_EQ(selectedRow, highlight);  // the cascade's first item selected
  EXPECT_TRUE(commands.empty());
  // Afterwards the bar is drawn plain again.
  int hotAfter = 0;
  for (int x = 0; x < 320; ++x) hotAfter += WindowImagePixel(owner, x, 5) == highlight ? 1 : 0;
  EXPECT_EQ(hotAfter, 0);
}

}  // namespace
