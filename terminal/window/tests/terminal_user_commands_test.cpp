// The commands of keys, icons and menus on a terminal window with
// recording stand-ins for the panes and services that come with their own
// work: each row's calls, the settings dialogs' steps after OK, commands
// for absent panes, the About box, and the font and colour choosers the
// commands open (their images in QOR_TEST_PNG_DIR when set).
#include <QtCore/qnamespace.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/first_windows.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/panes.h"
#include "terminal/screen_pane.h"
#include "terminal/services.h"
#include "terminal_test_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

// Lower-case digits without a prefix, the form the expected strings use, as in
// paneCommand(1a03,0).
std::string hex(unsigned v) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

// One log shared by the recorders of a test, so an expected string also fixes the order of calls
// between different panes and services.
struct Calls {
  std::vector<std::string> list;
  void add(const std::string& call) { list.push_back(call); }
  // Joins the calls with single spaces and empties the log, so the next case starts from nothing.
  // No calls give an empty string, which is how a case says that nothing was called.
  std::string take() {
    std::string all;
    for (const std::string& c : list) all += (all.empty() ? "" : " ") + c;
    list.clear();
    return all;
  }
};

// Logs each call under its method's name. The log is held by reference and has to outlive this
// object.
struct RecordingBacklog : BacklogPane {
  explicit RecordingBacklog(Calls& c) : calls(c) {}
  Calls& calls;
  // The answers the pane gives to the command code; a test sets them before sending a command.
  int selection = 0, shown = 1, quoteHeader = 0;
  // The comma operator logs the call first and then returns the value on its right; the other
  // methods with a result use the same form.
  bool isShown() override { return calls.add("isPaneShown"), shown != 0; }
  int hasSelection() override { return calls.add("hasSelection"), selection; }
  LRESULT paneCommand(UINT id, LPARAM l) override {
    calls.add("paneCommand(" + hex(id) + "," + std::to_string(l) + ")");
    return 0;
  }
  // A result of 1 says the pane moved. The repeat command goes on while it gets this, so a test of
  // the repeat needs an override that ends with 0.
  int scrollLineUp() override { return calls.add("scrollLineUp"), 1; }
  int scrollLineDown() override { return calls.add("scrollLineDown"), 1; }
  void scrollPageUp() override { calls.add("scrollPageUp"); }
  void scrollPageDown() override { calls.add("scrollPageDown"); }
  int scrollToTop() override { return calls.add("scrollToTop"), 1; }
  int scrollToBottom() override { return calls.add("scrollToBottom"), 1; }
  void growPane() override { calls.add("growPane"); }
  void shrinkPane() override { calls.add("shrinkPane"); }
  void enterKeyboardMode() override { calls.add("enterKeyboardMode"); }
  int editQuoteHeader() override { return calls.add("editQuoteHeader"), quoteHeader; }
  void searchBacklog(LPCSTR text, int forward) override {
    calls.add(std::string("searchBacklog(") + text + "," + std::to_string(forward) + ")");
  }
  void reloadBacklog(LPCSTR path) override {
    calls.add(std::string("reloadBacklog(") + path + ")");
  }
  void openBacklogWindow() override { calls.add("openBacklogWindow"); }
  void relayoutPane() override { calls.add("relayoutPane"); }
  void applyViewSpacing() override { calls.add("applyViewSpacing"); }
  void applyBacklogSpacing() override { calls.add("applyBacklogSpacing"); }
  void repaintBacklogWindows() override { calls.add("repaintBacklogWindows"); }
  void refreshBacklogPalette() override { calls.add("refreshBacklogPalette"); }
};

// The "bar." prefix keeps these entries apart from those of the backlog pane in the shared log.
struct RecordingIconBar : CommandIconBar {
  explicit RecordingIconBar(Calls& c) : calls(c) {}
  Calls& calls;
  void relayout() override { calls.add("bar.relayout"); }
  void refreshBackground() override { calls.add("bar.refreshBackground"); }
};

// The session number goes into the rebuild entries, so a log can show which window's box was
// rebuilt and in what order.
struct RecordingStringBox : StringBox {
  RecordingStringBox(Calls& c, int s) : calls(c), session(s) {}
  Calls& calls;
  int session;
  void sendStringBoxText(int n) override { calls.add("stringBox" + std::to_string(n)); }
  void rebuild() override { calls.add("rebuild" + std::to_string(session)); }
};

// Logs the number it is handed, so a wrong offset from the first command id shows in the entry.
struct RecordingPrograms : SessionPrograms {
  explicit RecordingPrograms(Calls& c) : calls(c) {}
  Calls& calls;
  void runExecuteEntry(int n) override { calls.add("execute" + std::to_string(n)); }
  void editLog() override { calls.add("editLog"); }
  void runEditor() override { calls.add("runEditor"); }
  void editAndSend() override { calls.add("editAndSend"); }
  void commandShell() override { calls.add("commandShell"); }
  void runProgram() override { calls.add("runProgram"); }
  void runMacroDialog() override { calls.add("runMacroDialog"); }
  void sendMail() override { calls.add("sendMail"); }
};

// Stands for the settings dialogs without opening any: each one logs its name and answers with the
// value of ok, true for OK and false for Cancel.
struct RecordingDialogs : SettingsDialogs {
  explicit RecordingDialogs(Calls& c) : calls(c) {}
  Calls& calls;
  bool ok = true;
  int newStringBoxType = -1;  // the view dialog sets it when not -1
  bool run(const char* name) { return calls.add(name), ok; }
  bool runPortDialog(HWND, int port) override {
    // The temporary string lives until run returns, and the log keeps its own copy of the text.
    return run(("port" + std::to_string(port)).c_str());
  }
  bool runViewDialog(HWND) override {
    // The type changes before the dialog returns and only on OK, as a real choice would, so the
    // command code can compare the type before and after. With -1 the setting is left alone.
    if (ok && newStringBoxType >= 0) Settings.View.StringBoxType = newStringBoxType;
    return run("view");
  }
  bool runDirectorySettingsDialog(HWND) override { return run("directory"); }
  bool runSoundDialog(HWND) override { return run("sound"); }
  bool runStartupDialog(HWND) override { return run("startup"); }
  bool runModemSettingsDialog(HWND) override { return run("modem"); }
  bool runBacklogDialog(HWND) override { return run("backlog"); }
  bool runKeyAssignDialog(HWND) override { return run("keys"); }
  bool runExecuteDialog(HWND) override { return run("execute"); }
  bool runMailDialog(HWND) override { return run("mail"); }
  bool runRedialDialog(HWND) override { return run("redial"); }
  bool runSmartIconSetupDialog(HWND) override { return run("icons"); }
};

// Answers the modal window that opens over `owner` with a key (Return:
// OK, Escape: Cancel) once it has painted, saving its image first when
// QOR_TEST_PNG_DIR is set.
class DialogDriver {
 public:
  // Made before the command that opens the modal window, because that command does not return
  // until the window closes. The timer belongs to no window, so its ticks are dispatched by the
  // modal window's own message loop.
  DialogDriver(HWND owner, int key, std::string imageName = "")
      : owner_(owner), key_(key), image_(std::move(imageName)) {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 20, tick);
  }
  ~DialogDriver() {
    // The timer stops before the pointer is cleared. A tick already waiting in the queue then
    // finds no driver and returns.
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  bool answered() const { return answered_; }

 private:
  // A timer callback gets no pointer of its own, so the driver is reached through this static.
  // That allows one live driver at a time.
  static DialogDriver*& current() {
    static DialogDriver* driver = nullptr;
    return driver;
  }
  static void tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* d = current();
    if (d == nullptr || d->answered_) return;
    HWND active = GetActiveWindow();
    // The owner is still the active window until the modal one opens, and the modal one may be
    // active before it has a surface; both cases wait for a later tick.
    if (active == nullptr || active == d->owner_ || !HasShownSurface(active)) return;
    // Ticks count only once the window is shown. The first two return and the third answers, so at
    // 20 ms a tick the window gets about 40 ms after it was first seen.
    if (++d->ticks_ < 3) return;  // let it paint
    const char* dir = std::getenv("QOR_TEST_PNG_DIR");
    if (dir != nullptr && !d->image_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string name = std::string(dir) + "/" + info->test_suite_name() + "." +
                               info->name() + "." + d->image_ + ".png";
      EXPECT_TRUE(SaveWindowImage(active, name)) << name;
    }
    // Set before the keys are sent, since handling them can run messages and bring another tick,
    // which would answer twice.
    d->answered_ = true;
    SimulateKey(active, d->key_, 0, "", true);
    SimulateKey(active, d->key_, 0, "", false);
  }

  HWND owner_;
  int key_;
  std::string image_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  bool answered_ = false;
};

class UserCommandsTest : public TerminalTest {
 protected:
  // The recorders are locals of the test body and are gone by now. The windows still point at
  // them, so these pointers are cleared before the base class destroys the windows. A window that
  // has already closed is skipped.
  void TearDown() override {
    settingsDialogs = nullptr;
    for (TerminalWindow* w : windows_) {
      if (terminalWindowOf(w->window()) == nullptr) continue;
      w->backlogPane = nullptr;
      w->smartIconBar = nullptr;
      w->stringBox = nullptr;
      w->programs = nullptr;
    }
    windows_.clear();
    TerminalTest::TearDown();
  }
  // Opens the session's window as the program opens its first one, with
  // the routing of commands between sessions.
  TerminalWindow* openSession(int s) {
    // The pty has to exist first, so that QOR_COMn names it when the window is created.
    if (ptyFor(s) == nullptr) return nullptr;
    HWND hwnd = createFirstTerminalWindow(s, SW_SHOWNORMAL);
    TerminalWindow* w = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    // Remembered so that TearDown can take the recorders off this window.
    if (w != nullptr) windows_.push_back(w);
    return w;
  }
  // SendMessage returns after the command has been handled, so the log is complete at once. For a
  // command with a modal window that means after the window has closed.
  static LRESULT command(TerminalWindow* w, UINT id, LPARAM lParam = 0) {
    return SendMessage(w->window(), WM_COMMAND, id, lParam);
  }
  std::vector<TerminalWindow*> windows_;
  Calls calls_;
};

// Every backlog row calls its pane's operation; the guards and the
// selection choose between the pane and typing.
TEST_F(UserCommandsTest, BacklogRowsCallThePane) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  RecordingBacklog backlog(calls_);
  w->backlogPane = &backlog;
  struct Case {
    UINT id;
    LPARAM lParam;
    int selection, shown, quoteHeader, guard;
    const char* calls;
  };
  // After the id come lParam, selection, shown, quoteHeader and guard. A set guard blocks the line
  // scroll. A hidden pane stops a search after isPaneShown, while an open quote header takes the
  // search command before that question is asked. With a selection, Escape and the copy keys go to
  // the pane, and the second copy key differs only in passing 1; without one, 'c' is typed and
  // just hasSelection is logged.
  const Case cases[] = {
      {CMD_BACKLOG_TOP, 0, 0, 1, 0, 0, "scrollToTop"},
      {CMD_BACKLOG_BOTTOM, 0, 0, 1, 0, 0, "scrollToBottom"},
      {CMD_BACKLOG_LINE_DOWN, 0, 0, 1, 0, 0, "scrollLineDown"},
      {CMD_BACKLOG_LINE_UP, 0, 0, 1, 0, 0, "scrollLineUp"},
      {CMD_BACKLOG_LINE_UP, 0, 0, 1, 0, 1, ""},
      {CMD_BACKLOG_PAGE_UP, 0, 0, 1, 0, 0, "scrollPageUp"},
      {CMD_BACKLOG_PAGE_DOWN, 0, 0, 1, 0, 0, "scrollPageDown"},
      {CMD_BACKLOG_GROW, 0, 0, 1, 0, 0, "growPane"},
      {CMD_BACKLOG_SHRINK, 0, 0, 1, 0, 0, "shrinkPane"},
      {CMD_BACKLOG_LINE_DOWN_REPEAT, 0, 0, 1, 0, 0, ""},  // Shift is not held
      {CMD_BACKLOG_WINDOW, 0, 0, 1, 0, 0, "openBacklogWindow"},
      {CMD_BACKLOG_KEYBOARD, 0, 0, 1, 0, 0, "enterKeyboardMode"},
      {CMD_BACKLOG_SEARCH_BACK, 0, 0, 0, 0, 0, "isPaneShown"},
      {CMD_BACKLOG_SEARCH_FORWARD, 0, 0, 1, 1, 0, "editQuoteHeader"},
      {CMD_ESCAPE, 0x1B, 1, 1, 0, 0, "hasSelection paneCommand(3012,0)"},
      {CMD_COPY_OR_TYPE, 'c', 1, 1, 0, 0, "hasSelection paneCommand(1a03,0)"},
      {CMD_COPY_OR_TYPE_2, 'c', 1, 1, 0, 0, "hasSelection paneCommand(1a03,1)"},
      {CMD_COPY_OR_TYPE, 'c', 0, 1, 0, 0, "hasSelection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.id));
    backlog.selection = c.selection;
    backlog.shown = c.shown;
    backlog.quoteHeader = c.quoteHeader;
    w->scrollGuard = c.guard;
    EXPECT_EQ(command(w, c.id, c.lParam), 0);
    EXPECT_EQ(calls_.take(), c.calls);
    // Cleared for each case, so a guard set by one row cannot block the next.
    w->scrollGuard = 0;
  }
}

// With Shift held the repeat steps until the pane stops moving, one
// message handled between steps.
TEST_F(UserCommandsTest, RepeatStepsWhileShiftIsHeld) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  struct CountingBacklog : RecordingBacklog {
    using RecordingBacklog::RecordingBacklog;
    int left = 3;
    // With left at 3 the results are 1, 1, 1 and 0. The call that returns 0 is logged too, which
    // makes four entries in the expected string.
    int scrollLineUp() override { return calls.add("scrollLineUp"), left-- > 0 ? 1 : 0; }
  } backlog(calls_);
  w->backlogPane = &backlog;
  // The key goes through the window's input queue, so the state GetKeyState reports changes only
  // after the message has been read.
  ASSERT_TRUE(SimulateKey(w->window(), Qt::Key_Shift, Qt::ShiftModifier, "", true));
  // The command comes after the Shift press was read, as from a person.
  ASSERT_TRUE(pumpUntil([] { return GetKeyState(VK_SHIFT) < 0; }, 10000));
  EXPECT_EQ(command(w, CMD_BACKLOG_LINE_UP_REPEAT), 0);
  // Shift is released before the checks, so a failed expectation does not leave it held for later
  // tests.
  SimulateKey(w->window(), Qt::Key_Shift, 0, "", false);
  EXPECT_EQ(calls_.take(), "scrollLineUp scrollLineUp scrollLineUp scrollLineUp");
  // The loop raises both values while it runs and pumps messages; a value left above 0 would block
  // later scroll commands or count a pump that has ended.
  EXPECT_EQ(w->scrollGuard, 0);
  EXPECT_EQ(w->pumpNesting, 0);
}

// The search box over a shown pane: OK searches for its text.
TEST_F(UserCommandsTest, BacklogSearchBoxSearchesOnOk) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  RecordingBacklog backlog(calls_);
  w->backlogPane = &backlog;
  // The box opens on the window's stored search text, so the driver only has to press Return.
  std::strcpy(w->searchText, "needle");
  {
    DialogDriver driver(w->window(), Qt::Key_Return, "search");
    command(w, CMD_BACKLOG_SEARCH_BACK);
    EXPECT_TRUE(driver.answered());
  }
  // The 0 is the direction flag: CMD_BACKLOG_SEARCH_BACK searches backward.
  EXPECT_EQ(calls_.take(), "isPaneShown searchBacklog(needle,0)");
}

// The string box, programs and menus.
TEST_F(UserCommandsTest, StringBoxAndProgramRowsCallTheirServices) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  RecordingStringBox box(calls_, 1);
  RecordingPrograms programs(calls_);
  w->stringBox = &box;
  w->programs = &programs;
  struct Case {
    UINT id;
    const char* calls;
  };
  // The numbered rows check the offset from the first id: CMD_STRING_BOX_FIRST + 14 reaches text
  // 14 and CMD_EXECUTE_FIRST + 9 reaches entry 9, both counted from 0.
  const Case cases[] = {
      {CMD_STRING_BOX_FIRST, "stringBox0"},
      {CMD_STRING_BOX_FIRST + 14, "stringBox14"},
      {CMD_EXECUTE_FIRST + 9, "execute9"},
      {CMD_EDIT_LOG, "editLog"},
      {CMD_RUN_EDITOR, "runEditor"},
      {CMD_EDIT_AND_SEND, "editAndSend"},
      {CMD_COMMAND_SHELL, "commandShell"},
      {CMD_RUN_PROGRAM, "runProgram"},
      {CMD_RUN_MACRO_DIALOG, "runMacroDialog"},
      {CMD_SEND_MAIL, "sendMail"},
      {CMD_STRING_BOX_REBUILD, "rebuild1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.id));
    EXPECT_EQ(command(w, c.id), 0);
    EXPECT_EQ(calls_.take(), c.calls);
  }
}

// The settings dialogs and their steps after OK; Cancel changes nothing.
TEST_F(UserCommandsTest, SettingsDialogsAndTheirStepsAfterOk) {
  TerminalWindow* w1 = openSession(1);
  TerminalWindow* w2 = openSession(2);
  ASSERT_NE(w1, nullptr);
  ASSERT_NE(w2, nullptr);
  RecordingDialogs dialogs(calls_);
  settingsDialogs = &dialogs;
  RecordingBacklog backlog(calls_);
  RecordingIconBar bar(calls_);
  RecordingStringBox box1(calls_, 1), box2(calls_, 2);
  // Only window 1 gets the recording backlog and bar, while both windows get a recording box.
  // Steps taken in window 2 therefore show in the log only as rebuild2.
  w1->backlogPane = &backlog;
  w1->smartIconBar = &bar;
  w1->stringBox = &box1;
  w2->stringBox = &box2;
  struct Case {
    UINT id;
    bool ok;
    int stringBoxType;
    const char* calls;
  };
  // Read before the table is built, so the rows can ask for the same type or a different one
  // whatever the stored default is.
  const int type = Settings.View.StringBoxType;
  // An unchanged type on OK rebuilds nothing. With type + 1 the boxes of both windows are rebuilt
  // before the spacing is applied, and Cancel with type + 2 stops after the dialog. The rows with
  // -1 leave the type as the second row set it. Session 1 reaches the port dialog as port 0.
  const Case cases[] = {
      {CMD_VIEW_DIALOG, true, type, "view applyViewSpacing"},
      {CMD_VIEW_DIALOG, true, type + 1, "view rebuild1 rebuild2 applyViewSpacing"},
      {CMD_VIEW_DIALOG, false, type + 2, "view"},
      {CMD_STARTUP_DIALOG, true, -1, "startup bar.relayout"},
      {CMD_STARTUP_DIALOG, false, -1, "startup"},
      {CMD_BACKLOG_DIALOG, true, -1, "backlog applyBacklogSpacing"},
      {CMD_PORT_DIALOG, true, -1, "port0"},
      {CMD_DIRECTORY_DIALOG, true, -1, "directory"},
      {CMD_SOUND_DIALOG, true, -1, "sound"},
      {CMD_MODEM_DIALOG, true, -1, "modem"},
      {CMD_KEY_DIALOG, true, -1, "keys"},
      {CMD_EXECUTE_DIALOG, true, -1, "execute"},
      {CMD_MAIL_DIALOG, true, -1, "mail"},
      {CMD_REDIAL_DIALOG, true, -1, "redial"},
      {CMD_SMART_ICON_DIALOG, true, -1, "icons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.id) + (c.ok ? " OK" : " Cancel"));
    dialogs.ok = c.ok;
    dialogs.newStringBoxType = c.stringBoxType;
    EXPECT_EQ(command(w1, c.id), 0);
    EXPECT_EQ(calls_.take(), c.calls);
  }
  // OK in the port dialog applies, in every session, the records it
  // stored (session 1's here); they stay flagged for the save at exit.
  dialogs.ok = true;
  Settings.Task.ResetDelay = 0;
  // Kept to show that session 2's line stays as it was, although its stored rate changes below.
  const int32_t secondBaud = w2->lineBaud;
  Settings.Port[0].Baudrate = Settings.Port[1].Baudrate = 4800;
  portSettingsChanged[0] = portSettingsChanged[1] = 1;
  // Both records are marked changed but only the first is pending. The pending flag decides what
  // is applied and is cleared by it; the changed flag is left for the save.
  portApplyPending[0] = 1;
  command(w1, CMD_PORT_DIALOG);
  EXPECT_EQ(w1->lineBaud, 4800);
  EXPECT_EQ(w2->lineBaud, secondBaud);
  EXPECT_EQ(portApplyPending[0], 0);
  EXPECT_EQ(portSettingsChanged[0], 1);
  EXPECT_EQ(portSettingsChanged[1], 1);
  // Applying leaves these set, so the test clears them itself.
  portSettingsChanged[0] = portSettingsChanged[1] = 0;
  // Drops the port0 entry this last command logged.
  calls_.take();
}

// Without the panes and services their commands do nothing, return 0 and
// send nothing.
TEST_F(UserCommandsTest, CommandsOfAbsentPanesAndServicesDoNothing) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  // The program's own programs, string box and backlog pane are absent
  // here too (the pane's window stays, hidden, and goes with the window).
  w->programs = nullptr;
  w->stringBox = nullptr;
  w->backlogPane = nullptr;
  // Only one session was opened, so the last pty in the list is its line.
  qor::testing::PtyPair* pty = ptys_.back().get();
  // The dialog commands are here too: settingsDialogs is null, since this test sets none and
  // TearDown clears it after the tests that do.
  const UINT ids[] = {
      CMD_BACKLOG_TOP,
      CMD_BACKLOG_BOTTOM,
      CMD_BACKLOG_LINE_DOWN,
      CMD_BACKLOG_LINE_UP,
      CMD_BACKLOG_PAGE_UP,
      CMD_BACKLOG_PAGE_DOWN,
      CMD_BACKLOG_GROW,
      CMD_BACKLOG_SHRINK,
      CMD_BACKLOG_LINE_DOWN_REPEAT,
      CMD_BACKLOG_LINE_UP_REPEAT,
      CMD_BACKLOG_SEARCH_BACK,
      CMD_BACKLOG_SEARCH_FORWARD,
      CMD_BACKLOG_LOAD,
      CMD_BACKLOG_WINDOW,
      CMD_BACKLOG_KEYBOARD,
      CMD_LOG_START_DIALOG,
      CMD_LOG_STOP,
      CMD_RUN_MACRO_DIALOG,
      CMD_STRING_BOX_FIRST + 3,
      CMD_EXECUTE_FIRST + 2,
      CMD_LINE_EDITOR,
      CMD_EDIT_LOG,
      CMD_RUN_EDITOR,
      CMD_EDIT_AND_SEND,
      CMD_COMMAND_SHELL,
      CMD_RUN_PROGRAM,
      CMD_SEND_MAIL,
      CMD_RECENT_FILE_NAME_MENU,
      CMD_PORT_DIALOG,
      CMD_VIEW_DIALOG,
      CMD_DIRECTORY_DIALOG,
      CMD_SOUND_DIALOG,
      CMD_STARTUP_DIALOG,
      CMD_MODEM_DIALOG,
      CMD_BACKLOG_DIALOG,
      CMD_KEY_DIALOG,
      CMD_EXECUTE_DIALOG,
      CMD_MAIL_DIALOG,
      CMD_REDIAL_DIALOG,
      CMD_SMART_ICON_DIALOG,
      CMD_MACRO_DEBUG_OPEN,
      CMD_MACRO_DEBUG_CLOSE,
      CMD_STRING_BOX_REBUILD,
      0x0D04,
  };
  for (UINT id : ids) {
    SCOPED_TRACE(hex(id));
    EXPECT_EQ(command(w, id), 0);
  }
  EXPECT_TRUE(IsWindow(w->window()));
  // Commands that type when their pane declines could have put a byte on the line; none may
  // arrive.
  EXPECT_EQ(pty->receive(1, 50), "");
}

// The session menu's item of a session without a window opens it.
TEST_F(UserCommandsTest, SessionItemOpensAMissingSessionWindow) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  // The line for COM3 is made ready before the command, as the window it opens is session 3's.
  ASSERT_NE(ptyFor(3), nullptr);
  ASSERT_EQ(core.GetPortWindow(3), nullptr);
  // Items count from 0, so CMD_SESSION_FIRST + 2 is session 3.
  EXPECT_EQ(command(w, CMD_SESSION_FIRST + 2), 0);
  HWND third = core.GetPortWindow(3);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(IsWindowVisible(third));
}

// The About box: the name for this system level, the version, the
// screen's size; the name's string is the caption.
TEST_F(UserCommandsTest, AboutBoxShowsNameVersionAndScreenSize) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  // Throws away boxes recorded while the window opened, so the count of 1 below belongs to the
  // command.
  TakeMessageBoxRecords();
  EXPECT_EQ(command(w, CMD_ABOUT), 0);
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  char name[128], caption[128], version[128], format[128], size[160];
  // The expected text is built from the same resources the box uses, so the test holds whatever
  // their wording is.
  loadText(0x4060, name, sizeof name);
  loadText(0x401D, caption, sizeof caption);
  loadOwnText(IDS_VERSION_TEXT, version, sizeof version);
  loadText(0x401C, format, sizeof format);
  // With an empty name or format the comparison below could pass without showing anything.
  ASSERT_NE(name[0], '\0');
  ASSERT_NE(format[0], '\0');
  const ScreenPane* pane = w->screenModel();
  ASSERT_NE(pane, nullptr);
  // The size shown has one row less than the pane's rowCount: a pane of 80 by 25 is reported as 80
  // and 24.
  wsprintf(size, format, pane->columnCount(), pane->rowCount() - 1);
  EXPECT_EQ(boxes[0].text, std::string(name) + version + size);
  EXPECT_EQ(boxes[0].caption, caption);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(boxes[0].owner, w->window());
  // The box as the display shows it, for the images.
  if (std::getenv("QOR_TEST_PNG_DIR") != nullptr) {
    // With this presenter the box really opens and waits for an answer, so a driver is needed; the
    // recorded call above returned without one. The earlier presenter is put back afterwards.
    MessageBoxPresenter previous = SetMessageBoxPresenter(ShowMessageBoxOnDisplay);
    DialogDriver driver(w->window(), Qt::Key_Return, "about");
    command(w, CMD_ABOUT);
    SetMessageBoxPresenter(previous);
  }
}

// The view font: the chooser opens on it; on OK it is measured again, the
// extension font takes its size and the pane lays its rows out again.
TEST_F(UserCommandsTest, FontCommandsOpenTheChooserAndApplyOnOk) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  RecordingIconBar bar(calls_);
  w->smartIconBar = &bar;
  const LONG before = viewFontMetrics.tmHeight;
  // A negative lfHeight asks for a character height, so a measured height of 16 gives -32. The
  // chooser opens on this value and pressing Return accepts a font that must measure taller.
  Settings.Fonts.ViewFont.lfHeight = -2 * before;
  {
    DialogDriver driver(w->window(), Qt::Key_Escape);
    command(w, CMD_FONT_VIEW);
    ASSERT_TRUE(driver.answered());
  }
  // The test has already changed the setting, but the metrics in use follow only after OK.
  EXPECT_EQ(viewFontMetrics.tmHeight, before) << "Cancel changes nothing";
  {
    DialogDriver driver(w->window(), Qt::Key_Return, "font");
    command(w, CMD_FONT_VIEW);
    ASSERT_TRUE(driver.answered());
  }
  EXPECT_GT(viewFontMetrics.tmHeight, before);
  EXPECT_EQ(Settings.Fonts.ExtensionFont.lfHeight, Settings.Fonts.ViewFont.lfHeight);
  {
    DialogDriver driver(w->window(), Qt::Key_Return);
    command(w, CMD_FONT_STATUS);
  }
  // The log covers all three commands: neither the cancelled nor the accepted view font touched
  // the bar, and only the status font laid it out again.
  EXPECT_EQ(calls_.take(), "bar.relayout");
}

// The view background colour: on OK the screen pane the window holds is
// painted in it; the status colours refresh the bar.
TEST_F(UserCommandsTest, ColourCommandsOpenTheChooserAndRepaintOnOk) {
  TerminalWindow* w = openSession(1);
  ASSERT_NE(w, nullptr);
  RecordingIconBar bar(calls_);
  w->smartIconBar = &bar;
  HWND pane = w->screenWindow();
  ASSERT_NE(pane, nullptr);
  RECT r{};
  GetClientRect(pane, &r);
  // A point in the middle of the pane's width, 4 pixels above its bottom edge.
  POINT at{r.right / 2, r.bottom - 4};
  MapWindowPoints(pane, w->window(), &at, 1);
  const COLORREF red = RGB(255, 0, 0);
  // The condition never holds, so this just handles messages for 100 ms and lets the window paint
  // before its pixel is read.
  pumpUntil([] { return false; }, 100);
  RECT window{};
  GetWindowRect(w->window(), &window);
  RECT client{};
  GetClientRect(w->window(), &client);
  POINT origin{0, 0};
  ClientToScreen(w->window(), &origin);
  // The image includes the frame, so the client area's offset is added. With the client starting
  // at 4, 30 inside the window, a point at 200, 300 is read at 204, 330.
  const int x = origin.x - window.left + at.x, y = origin.y - window.top + at.y;
  // The pixel must not be red beforehand, or the check after OK would prove nothing.
  ASSERT_NE(WindowImagePixel(w->window(), x, y), red);
  // The chooser opens on the stored colour, so Return accepts red without any choice being made in
  // it.
  Settings.Color.ViewBack = red;
  {
    DialogDriver driver(w->window(), Qt::Key_Return, "colour");
    command(w, CMD_COLOUR_VIEW_BACK);
    ASSERT_TRUE(driver.answered());
  }
  // The repaint may arrive through later messages, so the pixel is polled for up to 2 seconds and
  // then checked once more for the result.
  pumpUntil([&] { return WindowImagePixel(w->window(), x, y) == red; }, 2000);
  EXPECT_EQ(WindowImagePixel(w->window(), x, y), red);
  {
    DialogDriver driver(w->window(), Qt::Key_Return);
    command(w, CMD_COLOUR_STATUS_BOX);
  }
  {
    DialogDriver driver(w->window(), Qt::Key_Escape);
    command(w, CMD_COLOUR_STATUS_BACK);
  }
  // One refresh for the accepted box colour; the cancelled back colour and the view colour before
  // it add none.
  EXPECT_EQ(calls_.take(), "bar.refreshBackground");
}

}  // namespace
}  // namespace termtest
