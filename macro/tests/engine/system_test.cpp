// The system instructions a person's keyboard and screen answer: the key
// states, the key poll and the input dialog, with keys typed through the
// display as the toolkit delivers them; and the log folder and version.
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine_harness.h"
#include "resource_ids.h"
#include "shell/dialog_support.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "testsupport/message_pump.h"
#include "win/testing.h"

namespace {

std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Handles what the queue holds now.
void drain() {
  MSG message;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
}

bool shown(HWND top) {
  ShowWindow(top, SW_SHOW);
  const bool surface = qor::testing::pumpUntil([top] { return HasShownSurface(top) != 0; }, 30000);
  drain();
  return surface;
}

void key(HWND top, int code, unsigned modifiers, bool down, const std::string& text = "") {
  ASSERT_TRUE(SimulateKey(top, code, modifiers, text, down));
}

// A letter or a blank typed and let go.
void type(HWND top, const std::string& letters) {
  for (char c : letters) {
    const int code = c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a');
    key(top, code, 0, true, std::string(1, c));
    key(top, code, 0, false);
  }
}

// ---- Key states ---------------------------------------------------------------------

struct KeyEvent {
  int code;
  unsigned modifiers;  // what the toolkit says is held after the event
  bool down;
};

struct KeyStateCase {
  const char* name;
  std::vector<KeyEvent> events;
  std::string results;          // SHIFT|CTRL|ALT|CAPS_LOCK as RESULT_TEXT gives them
  std::vector<KeyEvent> after;  // keys let go after the row
};

TEST(MacroKeys, KeyStatesFollowTheKeysHeld) {
  EngineHarness h;
  ASSERT_TRUE(shown(h.owner));
  // Caps Lock off to begin with.
  if ((GetKeyState(VK_CAPITAL) & 1) != 0) {
    key(h.owner, Qt::Key_CapsLock, 0, true);
    key(h.owner, Qt::Key_CapsLock, 0, false);
  }
  const unsigned shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
  const KeyStateCase cases[] = {
      {"nothing held", {}, "|||", {}},
      {"shift", {{Qt::Key_Shift, shift, true}}, "1|||", {{Qt::Key_Shift, 0, false}}},
      {"ctrl", {{Qt::Key_Control, ctrl, true}}, "|1||", {{Qt::Key_Control, 0, false}}},
      {"alt", {{Qt::Key_Alt, alt, true}}, "||1|", {{Qt::Key_Alt, 0, false}}},
      {"shift and ctrl",
       {{Qt::Key_Shift, shift, true}, {Qt::Key_Control, shift | ctrl, true}},
       "1|1||",
       {{Qt::Key_Control, shift, false}, {Qt::Key_Shift, 0, false}}},
      {"let go again", {}, "|||", {}},
      // The state as a signed 16-bit value widened to 32 bits: held down
      // and toggled on is 0x8001, -32767.
      {"caps lock held", {{Qt::Key_CapsLock, 0, true}}, "|||4294934529", {}},
      {"caps lock on", {{Qt::Key_CapsLock, 0, false}}, "|||1", {}},
      {"caps lock off again",
       {{Qt::Key_CapsLock, 0, true}, {Qt::Key_CapsLock, 0, false}},
       "|||",
       {}},
  };
  for (const KeyStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const KeyEvent& e : c.events) key(h.owner, e.code, e.modifiers, e.down);
    drain();  // the macro asks after the keys were read
    ASSERT_TRUE(
        h.run("SHIFT\nRESULT_TEXT $A\nSEND_S $A\nCTRL\nRESULT_TEXT $A\nSEND_S $A\n"
              "ALT\nRESULT_TEXT $A\nSEND_S $A\nCAPS_LOCK\nRESULT_TEXT $A\nSEND_S $A\nEND"));
    EXPECT_EQ(sends(h), c.results);
    for (const KeyEvent& e : c.after) key(h.owner, e.code, e.modifiers, e.down);
    drain();
  }
}

// ---- The key poll -------------------------------------------------------------------

// A macro that polls `count` times: $C collects 1 for a poll that took a
// character and 0 for one that did not, $D the characters taken.
std::string pollMacro(int count) {
  std::string source = "SET_SL $A, \"none\"\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    source += "KEY_POLL $A\nBRANCH y" + n + ", n" + n + "\ny" + n +
              ": APPEND_SS $D, $A\nAPPEND_SL $C, \"1\"\nGOTO e" + n + "\nn" + n +
              ": APPEND_SL $C, \"0\"\ne" + n + ": NOP\n";
  }
  return source + "SEND_S $C\nSEND_S $D\nSEND_S $A\nEND";
}

struct PollCase {
  const char* name;
  void (*typing)(HWND top);
  int polls;
  std::string sent;  // polls|characters|the slot last
};

TEST(MacroKeys, KeyPollTakesOneCharacterAPoll) {
  const PollCase cases[] = {
      {"nothing typed", [](HWND) {}, 2, "00||none"},
      // The key-down is translated: its character comes at the next poll,
      // then the key-up is handled.
      {"a letter", [](HWND top) { type(top, "a"); }, 4, "0100|a|a"},
      {"a key without a character",
       [](HWND top) {
         key(top, Qt::Key_F5, 0, true);
         key(top, Qt::Key_F5, 0, false);
       },
       3, "000||none"},
      // A double-byte character as two character messages, one a poll.
      {"a composed character", [](HWND top) { SimulateComposedText(top, u8(u8"表")); }, 3,
       "110|\x95\x5C|\x5C"},
      {"a letter and a composed character",
       [](HWND top) {
         type(top, "b");
         SimulateComposedText(top, u8(u8"ソ"));
       },
       6, "010110|b\x83\x5C|\x5C"},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    ASSERT_TRUE(shown(h.owner));
    c.typing(h.owner);
    ASSERT_TRUE(h.run(pollMacro(c.polls)));
    EXPECT_EQ(sends(h), c.sent);
    drain();
  }
}

// A top-level window of the framework with an accelerator table: its
// commands are recorded.
class AcceleratedWindow : public VQLWindow {
 public:
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override {
    commands.push_back(UINT(LOWORD(id)));
    return VQLWindow::onCommand(wParam, id, code, control);
  }
  void onNcDestroy() override {}
  std::vector<UINT> commands;
};

TEST(MacroKeys, KeyPollLeavesAcceleratorsToTheirWindow) {
  EngineHarness h;
  static int registered = 0;
  AcceleratedWindow window;
  window.x = window.y = 0;
  window.width = window.height = 100;
  ASSERT_NE(window.create(&registered, "QorMacroAcceleratedWindow", nullptr, nullptr, "keys",
                          WS_OVERLAPPED, 0, nullptr, 0),
            nullptr);
  ACCEL entry{FVIRTKEY, 'K', 777};
  window.handles.accelerators = CreateAcceleratorTable(&entry, 1);
  ASSERT_TRUE(shown(window.window()));
  type(window.window(), "k");
  ASSERT_TRUE(h.run(pollMacro(3)));
  // The key-down went to the accelerator: no character follows it.
  EXPECT_EQ(sends(h), "000||none");
  EXPECT_EQ(window.commands, std::vector<UINT>{777});
  DestroyAcceleratorTable(window.handles.accelerators);
  window.handles.accelerators = nullptr;
  DestroyWindow(window.window());
}

// ---- The input dialog ---------------------------------------------------------------

// What a person at the input dialog does, from a timer of the owner that
// ticks inside the dialog's modal loop once the dialog shows.
struct Person {
  std::vector<std::pair<std::string, bool>> typing;  // text, composed
  int finalKey = Qt::Key_Return;
  bool done = false;
  std::string initialText;
  HWND owner = nullptr;
  bool focusInField = false;
  int ticks = 0;
};
Person person;

BOOL CALLBACK findInputDialog(HWND hwnd, LPARAM found) {
  if (GetDlgItem(hwnd, kTextInputEdit) == nullptr || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

void CALLBACK answerInput(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumWindows(findInputDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr || person.done || !HasShownSurface(dialog)) {
    // Never left waiting: a dialog that does not end is ended after a while
    // (the test then fails on its slot).
    if (++person.ticks > 20000 && dialog != nullptr) EndDialog(dialog, -2);
    return;
  }
  person.done = true;
  char text[256] = "";
  GetDlgItemText(dialog, kTextInputEdit, text, sizeof text);
  person.initialText = text;
  person.owner = GetWindow(dialog, GW_OWNER);
  person.focusInField = GetFocus() == GetDlgItem(dialog, kTextInputEdit);
  key(dialog, Qt::Key_End, 0, true);
  key(dialog, Qt::Key_End, 0, false);
  for (const auto& [text, composed] : person.typing) {
    if (composed) {
      SimulateComposedText(dialog, text);
    } else {
      type(dialog, text);
    }
  }
  key(dialog, person.finalKey, 0, true);
  key(dialog, person.finalKey, 0, false);
}

struct InputCase {
  const char* name;
  std::string initial;  // the slot's text before
  std::vector<std::pair<std::string, bool>> typing;
  int finalKey;
  std::string slot;  // after
};

TEST(MacroInput, TheDialogAsksAndOkTakesTheLine) {
  HMODULE library = LoadLibrary("qorresjp.dll");
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(bindResourceLibrary(library));
  const std::string x126(126, 'x');
  const InputCase cases[] = {
      {"typed on after the text",
       "abc",
       {{"de", false}, {u8(u8"表"), true}},
       Qt::Key_Return,
       "abcde\x95\x5C"},
      {"cancel keeps the slot", "abc", {{"zz", false}}, Qt::Key_Escape, "abc"},
      {"an empty slot", "", {{u8(u8"表示"), true}}, Qt::Key_Return, "\x95\x5C\x8E\xA6"},
      {"nothing typed", "keep", {}, Qt::Key_Return, "keep"},
      // 128 bytes typed: the slot keeps whole characters.
      {"up to the slot's end",
       x126.substr(1),
       {{u8(u8"ソ"), true}},
       Qt::Key_Return,
       x126.substr(1) + "\x83\x5C"},
      {"beyond the slot", x126, {{u8(u8"ソ"), true}}, Qt::Key_Return, x126},
      {"letters beyond the slot", x126, {{"abc", false}}, Qt::Key_Return, x126 + "a"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    person = Person{};
    person.typing = c.typing;
    person.finalKey = c.finalKey;
    ASSERT_NE(SetTimer(h.owner, 7, 1, answerInput), 0u);
    std::string initial;
    for (char ch : c.initial) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(uint8_t(ch)));
      initial += escape;
    }
    ASSERT_TRUE(h.run("SET_RESULT 9\nSET_SL $A, \"" + initial +
                      "\"\nINPUT $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\nEND"));
    KillTimer(h.owner, 7);
    EXPECT_TRUE(person.done);
    EXPECT_EQ(person.initialText, c.initial);
    EXPECT_EQ(person.owner, h.owner);
    EXPECT_TRUE(person.focusInField);
    // The result register is left alone.
    EXPECT_EQ(sends(h), c.slot + "|9");
  }
  unbindResourceLibrary();
  FreeLibrary(library);
}

// ---- The log folder and the version -------------------------------------------------

TEST(MacroSystem, LogFolderAndVersion) {
  char saved[sizeof Settings.Directory.Log];
  std::memcpy(saved, Settings.Directory.Log, sizeof saved);
  const std::string long127(127, 'l'), long128(128, 'l');
  const std::pair<std::string, std::string> cases[] = {
      {"/var/log/qor", "/var/log/qor|/var/log/qor/"},
      {"/var/log/qor/", "/var/log/qor/|/var/log/qor/"},
      {"", "|/"},
      {long127, long127 + "|"},  // DIR's backslash makes it too long: empty
      // A folder too long for the slot is never cut into another path.
      {long128, "|"},
  };
  for (const auto& [folder, sent] : cases) {
    SCOPED_TRACE(folder);
    std::snprintf(Settings.Directory.Log, sizeof Settings.Directory.Log, "%s", folder.c_str());
    EngineHarness h;
    ASSERT_TRUE(
        h.run("SET_RESULT 5\nSET_SL $A, \"keep\"\nLOG_DIR $A\nSEND_S $A\nSET_SL $A, \"keep\"\n"
              "DIR $A, 3\nSEND_S $A\nRESULT_TEXT $A\nSEND_S $A\nEND"));
    EXPECT_EQ(sends(h), sent + "|5");
  }
  std::memcpy(Settings.Directory.Log, saved, sizeof saved);

  // The version from the program's own table, with a resource library
  // bound or not.
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound);
    HMODULE library = bound ? LoadLibrary("qorreseg.dll") : nullptr;
    if (bound) {
      ASSERT_TRUE(bindResourceLibrary(library));
    }
    EngineHarness h;
    ASSERT_TRUE(h.run("SET_RESULT 2\nVERSION $A\nSEND_S $A\nRESULT_TEXT $A\nSEND_S $A\nEND"));
    EXPECT_EQ(sends(h), "1.32|2");
    if (bound) {
      unbindResourceLibrary();
      FreeLibrary(library);
    }
  }
}

}  // namespace
