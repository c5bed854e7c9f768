// The debugger's window on an engine under a recording owner: opened
// through the engine's command, the trace of a macro, Go, Break and Sync
// with the breakpoint instruction, closing, the remembered rectangle,
// Save's file, and a picture of a Japanese trace.
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "macro/debugger.h"
#include "resource_ids.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "testsupport/message_pump.h"
#include "win/choosers.h"
#include "win/testing.h"

namespace {

// Reads the list box through its messages, as another program would. LB_GETTEXTLEN leaves out the
// closing zero, hence the extra byte in the buffer.
std::vector<std::string> listLines(HWND list) {
  std::vector<std::string> lines;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::string text(std::size_t(SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0)), '\0');
    std::vector<char> buffer(text.size() + 1);
    SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer.data()));
    lines.emplace_back(buffer.data());
  }
  return lines;
}

// The message loop of the program: the window's keys first.
void pumpAll() {
  MSG msg;
  // The limit of 1000 keeps a window that goes on posting messages from hanging the test.
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    // A key taken as an accelerator has already become a command and must not be dispatched as
    // well.
    if (translateWindowAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Sends the key down and up, then pumps, so the command it stands for has run when this returns.
void press(HWND top, int key, unsigned modifiers) {
  SimulateKey(top, key, modifiers, "", true);
  SimulateKey(top, key, modifiers, "", false);
  pumpAll();
}

// The save chooser, answered from a timer that ticks inside its modal
// loop once it is up: the name typed and OK.
constexpr int kNameField = 1152;
// Globals, because a timer procedure is given no pointer of the test's own. An empty answer means
// there is nothing to type.
std::string chooserAnswer;
std::string chooserTitle;

BOOL CALLBACK findChooser(HWND hwnd, LPARAM found) {
  // The chooser is recognised by its visible window with the name field. TRUE goes on to the next
  // window and FALSE ends the search.
  if (GetDlgItem(hwnd, kNameField) == nullptr || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

void answerChooser(HWND, UINT, UINT_PTR, DWORD) {
  HWND chooser = nullptr;
  EnumWindows(findChooser, reinterpret_cast<LPARAM>(&chooser));
  // Ticks before the chooser is up, or after it was answered, do nothing.
  if (chooser == nullptr || chooserAnswer.empty()) return;
  char title[80] = "";
  GetWindowText(chooser, title, sizeof title);
  chooserTitle = title;
  SetDlgItemText(chooser, kNameField, chooserAnswer.c_str());
  // Cleared once used, so a later tick cannot answer twice. A test can also tell from an answer
  // still standing that no chooser appeared.
  chooserAnswer.clear();
  // Posted and not sent, so this procedure returns before the chooser handles OK and closes.
  PostMessage(chooser, WM_COMMAND, IDOK, 0);
}

// Opens the debugger by the engine's own command before each test and closes it afterwards. A test
// that closes the window itself sets debugger_ to null.
class MacroDebugger : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu, the keys and the texts come from the resource library.
    library_ = LoadLibrary(japanese_ ? "qorresjp.dll" : "qorreseg.dll");
    ASSERT_NE(library_, nullptr);
    ASSERT_TRUE(bindResourceLibrary(library_));
    installMacroDebugger();
    // The settings outlive a test, so a rectangle stored by an earlier one is cleared. The
    // Japanese fixture has already set its own and must keep it.
    if (!japanese_) {
      Settings.WindowPosition.RectMacroDebug[0] = {kUnsetRect, kUnsetRect, kUnsetRect, kUnsetRect,
                                                   0};
    }
    h_.engine->onCommand(UINT(CMD_MACRO_DEBUG_OPEN), 0);
    debugger_ = static_cast<MacroDebugWindow*>(h_.engine->tracer());
    ASSERT_NE(debugger_, nullptr);
  }
  void TearDown() override {
    // The window goes before the resource library that its menu and texts come from. The second
    // condition leaves alone a debugger that the engine has already let go.
    if (debugger_ != nullptr && h_.engine->tracer() == debugger_)
      DestroyWindow(debugger_->window());
    unbindResourceLibrary();
    if (library_ != nullptr) FreeLibrary(library_);
  }
  void command(UINT id) { SendMessage(debugger_->window(), WM_COMMAND, id, 0); }
  std::string title() {
    char text[100] = "";
    GetWindowText(debugger_->window(), text, sizeof text);
    return text;
  }
  // The lines after the start line, whose path varies.
  std::vector<std::string> traced() {
    std::vector<std::string> lines = listLines(debugger_->listBox);
    // Removed only if it is there: an idle debugger has no start line.
    if (!lines.empty() && lines[0].rfind("--- Macro \"", 0) == 0) lines.erase(lines.begin());
    return lines;
  }

  EngineHarness h_;
  MacroDebugWindow* debugger_ = nullptr;
  HMODULE library_ = nullptr;
  bool japanese_ = false;
};

class JapaneseMacroDebugger : public MacroDebugger {
 protected:
  void SetUp() override {
    // Both are set before the base SetUp, which reads japanese_ to choose the library and opens
    // the window in the stored rectangle. The fixed rectangle gives the picture the same size each
    // time.
    japanese_ = true;
    Settings.WindowPosition.RectMacroDebug[0] = {20, 20, 520, 300, 0};
    MacroDebugger::SetUp();
  }
};

// Offsets: a file with the 47-byte header starts its code at 002F.
const char* kBreakMacro =
    "SET_SL $A, \"hi\"\n"  // 002F
    "SEND_S $A\n"          // 0034
    "BREAKPOINT\n"         // 0036
    "SEND_L \"after\"\n"   // 0037
    "END\n";               // 003E

TEST_F(MacroDebugger, OpensAsTheEnginesTracerWithItsListAndTitle) {
  EXPECT_TRUE(IsWindowVisible(debugger_->window()));
  EXPECT_EQ(GetDlgItem(debugger_->window(), kMacroDebugListId), debugger_->listBox);
  EXPECT_EQ(GetParent(debugger_->window()), nullptr);
  EXPECT_NE(GetMenu(debugger_->window()), nullptr);
  // "(Unsync)" has 8 characters; the text before it is left open.
  EXPECT_EQ(title().substr(title().size() - 8), "(Unsync)");
  // A second open keeps the first.
  h_.engine->onCommand(UINT(CMD_MACRO_DEBUG_OPEN), 0);
  EXPECT_EQ(h_.engine->tracer(), debugger_);
}

// A debugger that was opened but not told to Go must not alter the run: the macro passes its
// BREAKPOINT and ends.
TEST_F(MacroDebugger, IdleDebuggerAddsNoLines) {
  ASSERT_TRUE(h_.run(kBreakMacro));
  EXPECT_TRUE(traced().empty());
  EXPECT_FALSE(h_.engine->isRunning());
  EXPECT_EQ(h_.takeLog(), "ENDED|STARTED|SEND hi|SEND after|ENDED");
}

TEST_F(MacroDebugger, TracingWithoutSyncPassesTheBreakpoint) {
  command(MDBG_GO);
  ASSERT_TRUE(h_.run(kBreakMacro));
  // Each offset is the last one plus the length of its instruction. SET_SL takes opcode, slot, two
  // letters and a zero, so 002F + 5 = 0034; SEND_L with "after" takes 7, so 0037 + 7 = 003E. In
  // the first line $A has no value, being a destination.
  const std::vector<std::string> expected{"002F: $A SET_SL \"hi\"", "0034: SEND_S( $A(\"hi\") )",
                                          "0036: BREAKPOINT", "0037: SEND_L( \"after\" )",
                                          "003E: END"};
  EXPECT_EQ(traced(), expected);
  const std::vector<std::string> all = listLines(debugger_->listBox);
  ASSERT_FALSE(all.empty());
  // The path varies, so only the 15 characters at the end are compared.
  EXPECT_EQ(all[0].substr(all[0].size() - 15), ".mbc\" Start ---");
  EXPECT_EQ(h_.takeLog(), "ENDED|STARTED|SEND hi|SEND after|ENDED");
}

TEST_F(MacroDebugger, SyncBreakpointPausesAfterItAndGoContinues) {
  command(MDBG_SYNC_ON);
  EXPECT_EQ(title().substr(title().size() - 6), "(Sync)");
  command(MDBG_GO);  // resumes a macro that is not paused: nothing runs
  // Drops what the early Go logged, so the next comparison starts at the run.
  h_.takeLog();
  ASSERT_TRUE(h_.run(kBreakMacro));
  EXPECT_TRUE(h_.engine->paused());
  EXPECT_TRUE(h_.engine->isRunning());
  // The pause also ends the tracing, so it takes Go to turn it on again.
  EXPECT_EQ(debugger_->tracing, 0);
  EXPECT_EQ(h_.takeLog(), "ENDED|STARTED|SEND hi|PAUSE");
  EXPECT_EQ(traced().back(), "0036: BREAKPOINT");
  // Nothing in the rest of the macro waits, so it has run to its end when the command returns.
  command(MDBG_GO);
  EXPECT_FALSE(h_.engine->isRunning());
  EXPECT_EQ(h_.takeLog(), "RESUME|SEND after|ENDED");
  EXPECT_EQ(traced().back(), "003E: END");
}

TEST_F(MacroDebugger, BreakPausesAWaitingMacroAndSyncOffResumesIt) {
  command(MDBG_SYNC_ON);
  command(MDBG_GO);
  // The macro stops at WAIT_L for an x that has not arrived, so Break meets it between two
  // instructions and without a BREAKPOINT.
  ASSERT_TRUE(h_.run("WAIT_L \"x\"\nSEND_L \"got\"\nEND"));
  h_.takeLog();
  command(MDBG_BREAK);
  EXPECT_EQ(h_.takeLog(), "PAUSE");
  EXPECT_TRUE(h_.engine->paused());
  const std::size_t lines = traced().size();
  command(MDBG_SYNC_OFF);  // not tracing: the macro is not left paused
  EXPECT_EQ(h_.takeLog(), "RESUME");
  EXPECT_FALSE(h_.engine->paused());
  EXPECT_EQ(title().substr(title().size() - 8), "(Unsync)");
  // The wait survived the pause: the x completes it, and the macro goes on untraced.
  h_.feed("x");
  EXPECT_EQ(h_.takeLog(), "SEND got|ENDED");
  EXPECT_EQ(traced().size(), lines);  // Break stopped the tracing
}

TEST_F(MacroDebugger, SyncItemsAreGreyedInTurn) {
  // The submenu is found by position, 3 being the fourth, so a menu inserted before it changes
  // this number.
  HMENU sync = GetSubMenu(GetMenu(debugger_->window()), 3);
  ASSERT_NE(sync, nullptr);
  // The state is read from the menu itself, which must therefore be up to date without having been
  // opened.
  auto greyed = [sync](UINT id) { return (GetMenuState(sync, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  EXPECT_FALSE(greyed(MDBG_SYNC_ON));
  EXPECT_TRUE(greyed(MDBG_SYNC_OFF));
  command(MDBG_SYNC_ON);
  EXPECT_TRUE(greyed(MDBG_SYNC_ON));
  EXPECT_FALSE(greyed(MDBG_SYNC_OFF));
  command(MDBG_SYNC_OFF);
  EXPECT_FALSE(greyed(MDBG_SYNC_ON));
  EXPECT_TRUE(greyed(MDBG_SYNC_OFF));
}

TEST_F(MacroDebugger, ClosingTellsTheEngineWhichResumes) {
  command(MDBG_SYNC_ON);
  command(MDBG_GO);
  ASSERT_TRUE(h_.run(kBreakMacro));
  ASSERT_TRUE(h_.engine->paused());
  h_.takeLog();
  // Taken before the close, since IsWindow may be asked about a destroyed window while the
  // debugger object may be gone.
  HWND window = debugger_->window();
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(h_.engine->tracer(), nullptr);
  // The paused macro runs on after DEBUG_CLOSED and without a RESUME, unlike after Go.
  EXPECT_EQ(h_.takeLog(), "DEBUG_CLOSED|SEND after|ENDED");
  debugger_ = nullptr;
}

TEST_F(MacroDebugger, EngineCloseAndTheOwnersEndCloseTheWindow) {
  HWND window = debugger_->window();
  h_.engine->onCommand(UINT(CMD_MACRO_DEBUG_CLOSE), 0);
  EXPECT_EQ(h_.engine->tracer(), nullptr);
  // The engine lets go of its tracer at once, but the window closes later, from the message loop,
  // so the test pumps until it is gone or the time is up.
  ASSERT_TRUE(qor::testing::pumpUntil([&] { return !IsWindow(window); }, 10000));
  debugger_ = nullptr;
  // Again, and the engine goes with its owner before the window closes.
  h_.engine->onCommand(UINT(CMD_MACRO_DEBUG_OPEN), 0);
  ASSERT_NE(h_.engine->tracer(), nullptr);
  window = static_cast<MacroDebugWindow*>(h_.engine->tracer())->window();
  DestroyWindow(h_.owner);
  // The handle is dead once the window is destroyed, so the harness must not keep it.
  h_.owner = nullptr;
  ASSERT_TRUE(qor::testing::pumpUntil([&] { return !IsWindow(window); }, 10000));
}

TEST_F(MacroDebugger, WindowTakesAndKeepsTheSessionsRectangle) {
  HWND first = debugger_->window();
  // The rectangle is read when the window opens, so the one from SetUp is closed before the
  // setting is changed.
  SendMessage(first, WM_CLOSE, 0, 0);
  debugger_ = nullptr;
  Settings.WindowPosition.RectMacroDebug[0] = {40, 50, 420, 260, 0};
  h_.engine->onCommand(UINT(CMD_MACRO_DEBUG_OPEN), 0);
  debugger_ = static_cast<MacroDebugWindow*>(h_.engine->tracer());
  ASSERT_NE(debugger_, nullptr);
  RECT r{};
  GetWindowRect(debugger_->window(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 420);
  EXPECT_EQ(r.bottom - r.top, 260);
  RECT client{}, list{};
  GetClientRect(debugger_->window(), &client);
  GetWindowRect(debugger_->listBox, &list);
  // The list must fill the client area. Its rectangle is in screen coordinates, so widths and
  // heights are compared and not corners.
  EXPECT_EQ(list.right - list.left, client.right);
  EXPECT_EQ(list.bottom - list.top, client.bottom);
  MoveWindow(debugger_->window(), 70, 80, 500, 300, TRUE);
  const WindowRect& stored = Settings.WindowPosition.RectMacroDebug[0];
  // The move is stored at once, without closing the window, and marked as changed.
  EXPECT_EQ(stored.x, 70);
  EXPECT_EQ(stored.y, 80);
  EXPECT_EQ(stored.width, 500);
  EXPECT_EQ(stored.height, 300);
  EXPECT_EQ(stored.changed, 1);
}

TEST_F(MacroDebugger, SaveWritesTheTraceWithWaitListLinesReTabbed) {
  command(MDBG_GO);
  // WAIT_LIST takes an opcode and two words, so it runs from 0034 to 0038, END stands at 0039 and
  // ok at 003A, the target in all three entries.
  ASSERT_TRUE(
      h_.run("SET_SL $A, \"go\"\n"
             "WAIT_LIST t, 0\n"
             "END\n"
             "ok: SEND_L \"ok\"\n"
             "END\n"
             "t: .table d1, 0, d2, 0, d3, 0\n"
             "d1: .pattern \"OK\", ok\n"
             "d2: .pattern $A, ok\n"
             "d3: .timeout 300, ok\n"));
  // Matches the value of $A, the second entry, and the macro jumps to ok.
  h_.feed("go");
  const std::string path = h_.path("trace.txt");
  ASSERT_TRUE(debugger_->saveTraceTo(path.c_str()));
  std::string saved = readAll(path);
  ASSERT_EQ(saved.rfind("--- Macro \"", 0), 0u);
  // Cuts the start line with its path; the rest must match to the byte, tabs and CR LF included.
  saved.erase(0, saved.find("\r\n") + 2);
  EXPECT_EQ(saved,
            "002F: $A SET_SL \"go\"\r\n"
            "0034    WAIT_LIST\r\n"
            "\t\tcase\t003A, \"OK\"\r\n"
            "\t\tcase\t003A, $A(\"go\")\r\n"
            "\t\tTimeOut\t003A, 0300\r\n"
            "003A: SEND_L( \"ok\" )\r\n"
            "003E: END\r\n");
  // A file that cannot be created is not written.
  EXPECT_FALSE(debugger_->saveTraceTo(h_.path("missing/trace.txt").c_str()));
}

TEST_F(MacroDebugger, KeysOnTheListRunTheCommandsAndSaveAsksForAName) {
  // The list has the focus, as it would after a click, so the keys must reach the window's
  // commands from its child.
  SetFocus(debugger_->listBox);
  pumpAll();
  press(debugger_->window(), Qt::Key_F5, 0);
  EXPECT_EQ(debugger_->tracing, 1);
  press(debugger_->window(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(debugger_->sync, 1);
  ASSERT_TRUE(h_.run("BREAKPOINT\nSEND_L \"on\"\nEND"));
  EXPECT_TRUE(h_.engine->paused());
  // The same key that started the tracing now resumes the paused macro.
  press(debugger_->window(), Qt::Key_F5, 0);
  EXPECT_FALSE(h_.engine->isRunning());
  press(debugger_->window(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(debugger_->sync, 0);
  press(debugger_->window(), Qt::Key_F6, 0);
  EXPECT_EQ(debugger_->tracing, 0);
  EXPECT_EQ(h_.takeLog(), "ENDED|STARTED|PAUSE|RESUME|SEND on|ENDED");

  const std::string path = h_.path("keys.txt");
  chooserAnswer = path;
  // Started before the key is pressed, because press does not return until the chooser is closed.
  // Without a window the timer is known by the returned number alone, which KillTimer needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, answerChooser);
  press(debugger_->window(), Qt::Key_S, Qt::ControlModifier);
  KillTimer(nullptr, timer);
  EXPECT_EQ(chooserTitle, "Save trace");
  std::string saved = readAll(path);
  ASSERT_NE(saved.find("\r\n"), std::string::npos);
  saved.erase(0, saved.find("\r\n") + 2);
  EXPECT_EQ(saved, "002F: BREAKPOINT\r\n0030: SEND_L( \"on\" )\r\n0034: END\r\n");
}

TEST_F(MacroDebugger, SaveOfAnEmptyTraceAsksNothing) {
  // Set up as if a chooser would come, so an unexpected one is answered and fails the test without
  // hanging it.
  chooserAnswer = h_.path("never.txt");
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, answerChooser);
  command(MDBG_SAVE_TRACE);
  KillTimer(nullptr, timer);
  EXPECT_FALSE(chooserAnswer.empty());  // no chooser came up
  // Emptied so that the answer is not typed into a chooser of a later test.
  chooserAnswer.clear();
  EXPECT_TRUE(readAll(h_.path("never.txt")).empty());
}

TEST_F(MacroDebugger, FullListDropsItsOldestLines) {
  // Hidden, the list fills in a fraction of the time.  It holds 32767 lines.
  ShowWindow(debugger_->window(), SW_HIDE);
  // These lines, 0 to 32766, fill the list exactly. The two added next push out 0 and 1, which
  // leaves 2 in front.
  for (int i = 0; i < 32767; ++i) debugger_->addLine(std::to_string(i));
  debugger_->addLine("newest");
  debugger_->addLine("newer");
  const std::vector<std::string> lines = listLines(debugger_->listBox);
  ASSERT_EQ(lines.size(), 32767u);
  EXPECT_EQ(lines.front(), "2");
  EXPECT_EQ(lines[lines.size() - 2], "newest");
  EXPECT_EQ(lines.back(), "newer");
  // The posted scroll brings the newest line into view.
  pumpAll();
  const LRESULT top = SendMessage(debugger_->listBox, LB_GETTOPINDEX, 0, 0);
  // The exact top line depends on the height of the window and the font, so it just has to be near
  // the end.
  EXPECT_GT(top, 32000);
}

TEST_F(MacroDebugger, PasswordShowsAsStars) {
  Settings.Startup.EnableMacroPassword = 1;
  h_.textReplies[CMD_GET_ENTRY_PASSWORD] = "s3cret";
  command(MDBG_GO);
  ASSERT_TRUE(h_.run("PASSWORD $A\nSEND_S $A\nEND"));
  // The settings are shared by all tests, so the option is turned off again before the results are
  // checked.
  Settings.Startup.EnableMacroPassword = 0;
  // Four stars stand for six characters, so the length of the password does not show either.
  const std::vector<std::string> expected{"002F: PASSWORD( $A )", "0031: SEND_S( $A(\"****\") )",
                                          "0033: END"};
  EXPECT_EQ(traced(), expected);
}

// Every value made from the password shows as stars, in the list and in
// the saved trace; a slot given a plain value again shows it.
TEST_F(MacroDebugger, ValuesMadeFromThePasswordShowAsStars) {
  struct Case {
    const char* name;
    const char* source;  // from the password in $A to $B
  };
  // Each case takes its own way from $A to $B, such as cutting, joining, the line queue, a number
  // in memory or a call's argument. The length is covered too: it would show as 10.
  const Case cases[] = {
      {"drop first", "DROP_FIRST $A\nSET_SS $B, $A"},
      {"drop last", "DROP_LAST $A\nSET_SS $B, $A"},
      {"left", "LEFT 9, 0, $B, $A"},
      {"left of two", "LEFT 2, 0, $B, $A"},
      {"token", "SET_SS $C, $A\nTOKEN $B, $C, \"c\"\nSHOW_S $C"},
      {"upper", "UPPER $A\nSET_SS $B, $A"},
      {"append", "SET_SL $B, \"x\"\nDROP_FIRST $A\nAPPEND_SS $B, $A"},
      {"length", "LENGTH_SS $B, $A"},
      {"pushed back", "DROP_FIRST $A\nPUSH_LINE_S $A\nREAD_LINE $B"},
      {"number variable", "LENGTH_SS $C, $A\nSTORE16 $C, v\nLOAD16 $B, v\nRETURN\nv: .word 0"},
      {"call argument", "CALL f, $A\nRETURN\nf: DROP_FIRST P00\nSET_SS $B, P00\nRETURN\n.locals 4"},
  };
  Settings.Startup.EnableMacroPassword = 1;
  h_.textReplies[CMD_GET_ENTRY_PASSWORD] = "s3cretword";
  command(MDBG_GO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty list, so lines of the case before cannot pass or fail this
    // one.
    SendMessage(debugger_->listBox, LB_RESETCONTENT, 0, 0);
    // The code after the derivation is reached by a jump, so that a case
    // may end in a subroutine.
    const std::string source = std::string("PASSWORD $A\nGOSUB made\nSHOW_S $B\n") +
                               "SET_SL $B, \"plain\"\nSHOW_S $B\nEND\nmade: " + c.source +
                               "\nRETURN\n";
    ASSERT_TRUE(h_.run(source));
    const std::vector<std::string> lines = traced();
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
      // Most pieces of s3cretword made here contain "cre"; the two letters kept by "left of two"
      // are caught by "s3".
      EXPECT_EQ(line.find("cre"), std::string::npos) << line;
      EXPECT_EQ(line.find("s3"), std::string::npos) << line;
      // Drops the offset and the colon, six characters, because the offsets differ from case to
      // case.
      if (line.find("SHOW_S( $B") != std::string::npos) shown.push_back(line.substr(6));
    }
    // The stars go with the value and not with the slot: once SET_SL has given $B a plain text, it
    // is shown.
    const std::vector<std::string> expected{"SHOW_S( $B(\"****\") )", "SHOW_S( $B(\"plain\") )"};
    EXPECT_EQ(shown, expected);
    const std::string path = h_.path("secret.txt");
    ASSERT_TRUE(debugger_->saveTraceTo(path.c_str()));
    const std::string saved = readAll(path);
    EXPECT_EQ(saved.find("cre"), std::string::npos);
    // Shows that the file was written with its lines, as the search above would also succeed on an
    // empty one.
    EXPECT_NE(saved.find("$B(\"plain\")"), std::string::npos);
  }
  Settings.Startup.EnableMacroPassword = 0;
}

// A line received into the password's slot is shown.
TEST_F(MacroDebugger, ReceivedLineOverThePasswordShows) {
  Settings.Startup.EnableMacroPassword = 1;
  h_.textReplies[CMD_GET_ENTRY_PASSWORD] = "s3cretword";
  command(MDBG_GO);
  // The macro is still waiting at RECV_LINE when run returns, so the password option can be turned
  // off before the line is fed.
  ASSERT_TRUE(h_.run("PASSWORD $A\nDROP_FIRST $A\nRECV_LINE $A\nSHOW_S $A\nEND"));
  Settings.Startup.EnableMacroPassword = 0;
  h_.feed("hello\r");
  ASSERT_FALSE(h_.engine->isRunning());
  const std::vector<std::string> lines = traced();
  ASSERT_GE(lines.size(), 2u);
  // END is the last line, so the SHOW_S line is the one before it.
  EXPECT_EQ(lines[lines.size() - 2].substr(6), "SHOW_S( $A(\"hello\") )");
  for (const std::string& line : lines) EXPECT_EQ(line.find("cre"), std::string::npos) << line;
}

TEST_F(JapaneseMacroDebugger, PictureOfAJapaneseTrace) {
  command(MDBG_SYNC_ON);
  command(MDBG_GO);
  ASSERT_TRUE(h_.run("SET_SL $A, \"こんにちは\"\nSHOW_S $A\nWAIT_L \"ログイン:\"\nEND"));
  EXPECT_EQ(title(), "マクロデバッガ(Sync)");
  // The offsets count bytes: five characters of two bytes make 10, with opcode, slot and zero 13,
  // and 002F + 13 = 003C.
  const std::vector<std::string> expected{"002F: $A SET_SL \"こんにちは\"",
                                          "003C: SHOW_S( $A(\"こんにちは\") )",
                                          "003E: WAIT_L( \"ログイン:\" )"};
  EXPECT_EQ(traced(), expected);
  // The picture is saved just when the variable names a directory; the checks above run either
  // way.
  if (const char* dir = std::getenv("QOR_TEST_PNG_DIR")) {
    qor::testing::pumpUntil([] { return false; }, 0);
    EXPECT_TRUE(SaveWindowImage(debugger_->window(), std::string(dir) + "/macro_debugger.png"));
  }
}

}  // namespace
