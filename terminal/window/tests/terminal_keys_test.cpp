// Keys of the terminal window on the real core with a pty as its serial
// port: the key table's typing and commands, the prefix key, application
// cursor keys, double-byte typing in each code (compared with iconv and
// nkf), the key-file rules, and real keystrokes through the accelerator
// table.
#include <QtCore/qnamespace.h>

#include <cstdio>
#include <random>
#include <string>

#include "shell/key_assignments.h"
#include "shell/settings.h"
#include "program/first_windows.h"
#include "program/startup.h"
#include "terminal/commands.h"
#include "terminal_test_support.h"
#include "testsupport/programs.h"
#include "win/testing.h"

namespace termtest {
namespace {

constexpr int kKeyEnter = 15, kKeySpace = 16, kKeyEsc = 17, kKeyBackSpace = 18, kKeyTab = 19;
constexpr int kKeyDown = 25, kKeyUp = 26, kKeyLeft = 27, kKeyRight = 28;
constexpr int kKeyShiftEsc = 48, kKeyCtrlA = 72, kKeyCtrlC = 74, kKeyCtrlZ = 97;

class KeysTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    setDefaultKeyAssignments(keyAssignments);
  }
  void TearDown() override {
    setDefaultKeyAssignments(keyAssignments);
    TerminalTest::TearDown();
  }
  // Opens session 1 on a fresh pty.
  TerminalWindow* openOnPty() {
    pty_ = ptyFor(1);
    if (pty_ == nullptr) return nullptr;
    return open(1);
  }
  static LRESULT key(TerminalWindow* w, int k) {
    return SendMessage(w->window(), WM_COMMAND, MAKEWPARAM(KEY_FIRST + k, 1), 0);
  }
  static LRESULT command(TerminalWindow* w, UINT id, LPARAM lParam = 0) {
    return SendMessage(w->window(), WM_COMMAND, id, lParam);
  }
  // What the far end read, up to and including the Enter key's CR that
  // this sends as a marker (so that "nothing" is seen as nothing).
  std::string farEndThroughMarker(TerminalWindow* w) {
    key(w, kKeyEnter);
    std::string got;
    pumpUntil([&] {
      got += pty_->receive(1, 1);
      return !got.empty() && got.back() == '\r';
    });
    if (!got.empty() && got.back() == '\r') got.pop_back();
    return got;
  }
  qor::testing::PtyPair* pty_ = nullptr;
};

// The built-in table: typing keys and the Esc key's command with nothing
// to cancel reach the line as the table's characters.
TEST_F(KeysTest, DefaultKeysTypeTheirCharacters) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    int key;
    std::string bytes;
  };
  const Case cases[] = {
      {"Space", kKeySpace, " "},        {"BackSpace", kKeyBackSpace, "\b"},
      {"Tab", kKeyTab, "\t"},           {"Shift+Esc", kKeyShiftEsc, "\x1b"},
      {"Ctrl+A", kKeyCtrlA, "\x01"},    {"Ctrl+C", kKeyCtrlC, "\x03"},
      {"Ctrl+Z", kKeyCtrlZ, "\x1a"},    {"Esc (CMD_ESCAPE)", kKeyEsc, "\x1b"},
      {"F5 (no macro service)", 4, ""}, {"Up (no backlog pane)", kKeyUp, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key(w, c.key), 0);
    EXPECT_EQ(farEndThroughMarker(w), c.bytes);
  }
}

// The host's ESC[?1h switches the cursor keys to ESC O x, always to the
// line; going offline switches them back.
TEST_F(KeysTest, CursorKeysFollowTheHostAndGoingOffline) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  showOn(w, 1, "\033[?1hX", 0, "X");
  ASSERT_EQ(w->applicationCursorKeys, 1);
  struct Case {
    int key;
    const char* bytes;
  };
  for (const Case& c : {Case{kKeyDown, "\033OB"}, Case{kKeyUp, "\033OA"}, Case{kKeyLeft, "\033OD"},
                        Case{kKeyRight, "\033OC"}}) {
    SCOPED_TRACE(c.key);
    key(w, c.key);
    EXPECT_EQ(farEndThroughMarker(w), c.bytes);
  }
  w->online = 1;
  command(w, CMD_OFFLINE);
  EXPECT_EQ(w->applicationCursorKeys, 0);
  key(w, kKeyUp);
  EXPECT_EQ(farEndThroughMarker(w), "") << "the backlog's command, and no pane";
}

// The prefix key, characters 0xFF and pairs, the Esc command, and
// commands that did not come from a key (lParam 0), in one table of
// key-table entries and steps.
TEST_F(KeysTest, KeyTableEdgeCases) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  constexpr int kPrefix = 40, kOther = 41;
  struct Case {
    const char* name;
    KeyAssignment prefixKey, otherKey;
    bool applicationCursor;
    std::vector<int> keys;  // kPrefix, kOther, or a cursor key
    std::string bytes;
  };
  const KeyAssignment prefix{CMD_PREFIX_KEY, CMD_NONE, 0xFF};
  const Case cases[] = {
      {"prefix then a key whose prefixed command types",
       prefix,
       {CMD_LOG_STOP, CMD_NONE, 'q'},
       false,
       {kPrefix, kOther},
       "q"},
      {"the prefix lasts one key",
       prefix,
       {CMD_NONE, CMD_LOG_STOP, 'r'},
       false,
       {kPrefix, kOther, kOther},
       "r"},
      {"prefix then a cursor key takes its prefixed command",
       prefix,
       {},
       true,
       {kPrefix, kKeyUp},
       "u"},
      {"first character 0xFF and no second types nothing",
       {CMD_NONE, CMD_NONE, 0x00FF},
       {},
       false,
       {kPrefix},
       ""},
      {"first character 0xFF, the second is still typed",
       {CMD_NONE, CMD_NONE, 0x62FF},
       {},
       false,
       {kPrefix},
       "b"},
      {"two characters", {CMD_NONE, CMD_NONE, 'a' | 'b' << 8}, {}, false, {kPrefix}, "ab"},
      {"a typing key's NUL is typed",
       {CMD_NONE, CMD_NONE, 0},
       {},
       false,
       {kPrefix},
       std::string(1, '\0')},
      {"Esc command with nothing to cancel types its key's characters",
       {CMD_ESCAPE, CMD_NONE, 0x1B},
       {},
       false,
       {kPrefix},
       "\x1b"},
      {"copy-or-type without a selection types the first only",
       {CMD_COPY_OR_TYPE, CMD_NONE, 'c' | 'd' << 8},
       {},
       false,
       {kPrefix},
       "c"},
      {"a key naming a key id runs nothing",
       {KEY_FIRST + kPrefix, CMD_NONE, 'x'},
       {},
       false,
       {kPrefix},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDefaultKeyAssignments(keyAssignments);
    keyAssignments[kPrefix] = c.prefixKey;
    if (c.otherKey.command != 0) keyAssignments[kOther] = c.otherKey;
    keyAssignments[kKeyUp].prefixedCommand = CMD_NONE;
    keyAssignments[kKeyUp].characters = 'u';
    w->applicationCursorKeys = c.applicationCursor ? 1 : 0;
    for (int k : c.keys) key(w, k);
    w->applicationCursorKeys = 0;
    EXPECT_EQ(w->prefixPending, 0);
    EXPECT_EQ(farEndThroughMarker(w), c.bytes);
  }
  setDefaultKeyAssignments(keyAssignments);
  // Menus and icons send lParam 0: nothing is typed, not a NUL.
  for (UINT id : {CMD_ESCAPE, CMD_COPY_OR_TYPE, CMD_COPY_OR_TYPE_2, CMD_PREFIX_KEY}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(command(w, id), 0);
    EXPECT_EQ(farEndThroughMarker(w), "");
  }
}

// Alt+letters open the menu bar's menu with that access key.
TEST_F(KeysTest, AltLettersOpenTheMenus) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  struct Case {
    int key;
    char letter;
  };
  const Case cases[] = {{155 + 'P' - 'A', 'P'}, {155 + 'E' - 'A', 'E'}, {155 + 'D' - 'A', 'D'},
                        {155 + 'U' - 'A', 'U'}, {155 + 'L' - 'A', 'L'}, {155 + 'O' - 'A', 'O'},
                        {155 + 'H' - 'A', 'H'}, {155 + 'M' - 'A', 'M'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    key(w, c.key);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, w->window(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SC_KEYMENU));
    EXPECT_EQ(msg.lParam, c.letter);
  }
}

// A key file may name any id: keys never run one whose lParam would be a
// pointer, a buffer or a record, whatever its characters.
TEST_F(KeysTest, KeyFileOfRandomIdsNeverRunsPointerCommands) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (UINT id : {CMD_SEND_STRING, CMD_SEND_LINE, CMD_SHOW_TEXT, CMD_DIAL, CMD_APPLY_ENTRY_SETTINGS,
                  CMD_SET_ENTRY_CONVERSION, CMD_GET_CURSOR_COLUMN, CMD_GET_TERMINAL_RECT,
                  CMD_SET_FOCUS_CHILD, CMD_LOG_START, CMD_GET_LOG_NAME, CMD_SEND_TEXT_FILE}) {
    EXPECT_FALSE(keyMayCarry(id)) << id;
  }
  // Random ids in a real key file; those a key may carry that open
  // windows or dialogs are made typing keys, so the test stays headless.
  std::mt19937 random(1234);
  const std::string path = *folder_ / "RANDOM.KEY";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int k = 0; k < kKeyCount; ++k) {
    unsigned ids[2];
    for (unsigned& id : ids) {
      id = random() % 0x10000;
      if (k % 3 == 0) id = 0x0500 + random() % 0x0600;  // near the real commands
      if (keyMayCarry(id)) id = CMD_NONE;
    }
    std::fprintf(f, "%u\r\n%u\r\n%u,%u\r\n", ids[0], ids[1], 0x41 + k % 26, 0x42);
  }
  std::fclose(f);
  loadKeyAssignmentsFrom(path.c_str(), keyAssignments);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kKeyCount; ++k) {
      if (k == kKeyEnter) continue;
      key(w, k);
    }
  }
  setDefaultKeyAssignments(keyAssignments);
  EXPECT_TRUE(IsWindow(w->window()));
  farEndThroughMarker(w);  // the window still types
  key(w, kKeySpace);
  EXPECT_EQ(farEndThroughMarker(w), " ");
}

// Japanese text typed in each code reaches the far end as iconv and nkf
// write it (new JIS ends its kanji with ESC ( J where nkf writes ESC ( B),
// and shows on the screen with local echo (which puts the bytes as they go
// to the line, so only Shift-JIS reads back as the text).
TEST_F(KeysTest, DoubleByteTypingInEachCode) {
  if (!qor::testing::haveProgram("iconv") || !qor::testing::haveProgram("nkf")) {
    GTEST_SKIP() << "SKIPPED LOUDLY: iconv or nkf (Debian nkf) is not installed";
  }
  const char8_t kText[] = u8"日本語のキー";
  const std::string text(reinterpret_cast<const char*>(kText), sizeof kText - 1);
  struct Case {
    const char* name;
    int dbcs;
    const char* converter;
  };
  const Case cases[] = {
      {"Shift-JIS", kCodeShiftJis, "iconv -f UTF-8 -t SHIFT_JIS"},
      {"EUC", kCodeEuc, "iconv -f UTF-8 -t EUC-JP"},
      {"new JIS", kCodeNewJis, "nkf -j -W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = convertWith(c.converter, text + "\r");
    ASSERT_FALSE(expected.empty()) << c.converter;
    if (const size_t out = expected.rfind("\x1b(B");
        c.dbcs == kCodeNewJis && out != std::string::npos) {
      expected[out + 2] = 'J';
    }
    Settings.Port[0].DBCS = c.dbcs;
    Settings.Port[0].LocalEcho = 1;
    TerminalWindow* w = openOnPty();
    ASSERT_NE(w, nullptr);
    // The keyboard's double-byte characters come as WM_CHAR pairs.
    const std::string sjis = convertWith("iconv -f UTF-8 -t SHIFT_JIS", text);
    for (char b : sjis) SendMessage(w->window(), WM_CHAR, static_cast<BYTE>(b), 1);
    key(w, kKeyEnter);
    std::string got;
    pumpUntil([&] {
      got += pty_->receive(1, 1);
      return got.size() >= expected.size();
    });
    EXPECT_EQ(got, expected);
    if (c.dbcs == kCodeShiftJis) {
      EXPECT_EQ(row(w, 0), text);
    }
    DestroyWindow(w->window());
    TearDown();
    SetUp();
  }
}

// Keystrokes as the display delivers them pass the accelerator table:
// Enter, Tab, BackSpace and Ctrl+C reach the host, and a plain letter too.
TEST_F(KeysTest, DisplayKeystrokesReachTheLine) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  if (!HasShownSurface(w->window())) GTEST_SKIP() << "SKIPPED LOUDLY: the window has no surface";
  SetFocus(w->window());
  struct Case {
    int key;
    unsigned modifiers;
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {Qt::Key_Return, 0, "\r", "\r"},    {Qt::Key_Tab, 0, "\t", "\t"},
      {Qt::Key_Backspace, 0, "\b", "\b"}, {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
      {Qt::Key_A, 0, "a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(SimulateKey(w->window(), c.key, c.modifiers, c.text, true));
    ASSERT_TRUE(SimulateKey(w->window(), c.key, 0, "", false));
    std::string got;
    pumpUntil([&] {
      got += pty_->receive(1, 1);
      return got.size() >= c.bytes.size();
    });
    EXPECT_EQ(got, c.bytes);
  }
}

}  // namespace
}  // namespace termtest
