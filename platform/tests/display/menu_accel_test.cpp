// Accelerator tables: keys typed on the display become WM_COMMAND (high
// word 1) when TranslateAccelerator finds them; loaded from resources.
#include "menu_display_fixture.h"

namespace {

using qor::test::acceleratorTemplate;
using qor::test::MenuDisplayTest;
using qor::test::testResourceModule;
using qor::test::TestResources;

// Without FVIRTKEY the key is a character, as for '?'; with it, a virtual key whose modifiers must
// match: F5 gives 105, with Shift 115. The order matters to the tests as well: entry 1 has to be
// the plain F5.
const std::vector<ACCEL> kTable = {
    {FVIRTKEY | FCONTROL, 'O', 101}, {FVIRTKEY, VK_F5, 105}, {FVIRTKEY | FSHIFT, VK_F5, 115},
    {FVIRTKEY | FALT, 'X', 106},     {0, '?', 107},          {FVIRTKEY | FCONTROL, 'Q', 102},
};

// SetUp registers the table as resource 20 and makes the owner window; the tests send keys to that
// window, run them through pumpTranslating and compare the commands that arrived.
class AcceleratorTest : public MenuDisplayTest {
 protected:
  void SetUp() override {
    MenuDisplayTest::SetUp();
    resources_.add(RT_ACCELERATOR, 20, acceleratorTemplate(kTable));
    resources_.registerAll();
    // The window's menu has 102 greyed.
    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open");
    AppendMenu(file, MF_STRING | MF_GRAYED, 102, "E&xit");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    makeOwner(menu);
  }
  // Dispatches what waits, each message offered to the table first.
  int pumpTranslating(HACCEL table) {
    int translated = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAccelerator(owner, table, &msg)) {
        ++translated;
        // A translated message is finished; dispatching it as well would give the window both the
        // key and the command.
        continue;
      }
      // A character that this call posts comes back through PeekMessage and is offered to the
      // table in its turn.
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return translated;
  }
  TestResources resources_;
};

TEST_F(AcceleratorTest, KeysBecomeCommands) {
  HACCEL table = LoadAccelerators(testResourceModule(), MAKEINTRESOURCE(20));
  ASSERT_NE(table, nullptr);
  // The key of the greyed item counts as translated but sends no command: it is swallowed.
  const struct {
    const char* name;
    int key;
    unsigned modifiers;
    const char* text;
    int translated;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "\x0f", 1, {MAKEWPARAM(101, 1)}},
      {"O alone", Qt::Key_O, 0, "o", 0, {}},
      {"F5", Qt::Key_F5, 0, "", 1, {MAKEWPARAM(105, 1)}},
      {"Shift+F5", Qt::Key_F5, Qt::ShiftModifier, "", 1, {MAKEWPARAM(115, 1)}},
      {"Alt+X", Qt::Key_X, Qt::AltModifier, "x", 1, {MAKEWPARAM(106, 1)}},
      {"the character ?", Qt::Key_Question, Qt::ShiftModifier, "?", 1, {MAKEWPARAM(107, 1)}},
      {"Ctrl+Q on a greyed item", Qt::Key_Q, Qt::ControlModifier, "\x11", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    SimulateKey(owner, c.key, c.modifiers, c.text, true);
    int translated = pumpTranslating(table);
    // The release is pumped too and added to the count, so that a key-up translated a second time
    // fails the case and nothing is left waiting for the next one.
    SimulateKey(owner, c.key, 0, "", false);
    translated += pumpTranslating(table);
    EXPECT_EQ(translated, c.translated);
    EXPECT_EQ(commands, c.commands);
  }
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  // F5 alone would match an entry, so the 0 below comes from the table being destroyed.
  MSG msg{owner, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAccelerator(owner, table, &msg), 0);
}

TEST_F(AcceleratorTest, AltHeldForAnAcceleratorDoesNotOpenTheMenuBar) {
  HACCEL table = LoadAccelerators(testResourceModule(), MAKEINTRESOURCE(20));
  // Idle in the first half, where no menu opens, the script waits for the second and there ends
  // the loop that Alt alone starts.
  script({inMenuLoop(), key(Qt::Key_Escape)});  // ends the menu should it open
  SimulateKey(owner, Qt::Key_Alt, Qt::AltModifier, "", true);
  pumpTranslating(table);
  SimulateKey(owner, Qt::Key_X, Qt::AltModifier, "x", true);
  pumpTranslating(table);
  SimulateKey(owner, Qt::Key_X, Qt::AltModifier, "", false);
  SimulateKey(owner, Qt::Key_Alt, 0, "", false);
  pumpTranslating(table);
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(106, 1)}));
  EXPECT_EQ(events, (std::vector<std::string>{"COMMAND 106/1"}));
  // Alt alone still opens it.
  SimulateKey(owner, Qt::Key_Alt, Qt::AltModifier, "", true);
  SimulateKey(owner, Qt::Key_Alt, 0, "", false);
  pumpTranslating(table);
  // The events are not cleared in between, so the first half's command still leads the list.
  EXPECT_EQ(events, (std::vector<std::string>{"COMMAND 106/1", "ENTERMENULOOP 0", "INITMENU 1",
                                              "EXITMENULOOP 0"}));
  DestroyAcceleratorTable(table);
}

TEST_F(AcceleratorTest, TablesAreCopiedAndCreated) {
  HACCEL loaded = LoadAccelerators(testResourceModule(), MAKEINTRESOURCE(20));
  // A null destination asks for the number of entries, here 6; the next call has room for two and
  // gets the first two.
  ASSERT_EQ(CopyAcceleratorTable(loaded, nullptr, 0), static_cast<int>(kTable.size()));
  std::vector<ACCEL> copy(2);
  ASSERT_EQ(CopyAcceleratorTable(loaded, copy.data(), 2), 2);
  EXPECT_EQ(copy[1].fVirt, FVIRTKEY);
  EXPECT_EQ(copy[1].key, VK_F5);
  EXPECT_EQ(copy[1].cmd, 105);
  EXPECT_EQ(LoadAccelerators(testResourceModule(), MAKEINTRESOURCE(21)), nullptr);
  ACCEL one{FVIRTKEY, VK_F5, 555};
  HACCEL made = CreateAcceleratorTable(&one, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CreateAcceleratorTable(&one, 0), nullptr);
  // F5 gives 555 here although the registered table has it as 105: only the table passed in
  // counts.
  SimulateKey(owner, Qt::Key_F5, 0, "", true);
  EXPECT_EQ(pumpTranslating(made), 1);
  SimulateKey(owner, Qt::Key_F5, 0, "", false);
  pumpTranslating(made);
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(555, 1)}));
  DestroyAcceleratorTable(made);
  DestroyAcceleratorTable(loaded);
}

}  // namespace
