// The settings dialogs on a desktop as a person uses them: each opened
// from the menu bar with the mouse, one value changed in its drop-downs,
// edit fields and check boxes with the mouse (the edit field's text then
// typed), OK; after a restart the store holds the values and the dialog
// shows them; changes ended with Cancel change nothing.  The controls are
// found through the test variant's controls' dump (QOR_CONTROLS_DUMP),
// a screenshot taken at each step.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "gtest/gtest.h"
#include "resource_ids.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace {

using desktop::clickAt;
using desktop::ControlsDump;
using desktop::ControlsProbe;
using desktop::Desktop;
using desktop::Program;
using desktop::Shown;
using desktop::waitUntil;

constexpr int kWindowMs = 60000;  // a window appears, a dump answers
// A click or typing shows in the dump; a check that fails ends the test
// (the steps after it would only wait on the same fault).
constexpr int kChangeMs = 15000;
constexpr int kExitMs = 30000;  // the program ends
// Notches of the wheel a dropped list is turned at most to show a row.
constexpr int kMostWheelTurns = 40;
constexpr const char* kTerminalTitle = "QORWin32";
constexpr const char* kTerminalKey = "Software\\Olvento\\Terminal";

// The terminal window's menu bar.
constexpr int kPortMenu = 0;
constexpr int kDialMenu = 2;
constexpr int kOptionsMenu = 5;

// The directory file and its one entry's section; the key file, whose
// lines are stored by their number (three a key: its command, its command
// after the prefix key, its characters as "low,high").
constexpr const char* kDirectoryFile = "QOR.NET";
constexpr const char* kEntry = "QOR.NET [1]";
constexpr const char* kKeyFile = "QOR.KEY";

// The value in the registry store the program writes (a DWORD in
// decimal, a string as it is), or in the entry's section of the directory
// file in `folder`; "(none)" without the value.
std::string storedText(const std::string& folder, const std::string& key, const std::string& name) {
  if (key == kKeyFile) {
    const std::string text = qor::testing::contentsOf(folder + "/" + kKeyFile);
    size_t at = 0;
    for (int line = std::atoi(name.c_str()); line > 0 && at != std::string::npos; --line) {
      at = text.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    if (at == std::string::npos || at >= text.size()) return "(none)";
    return text.substr(at, text.find("\r\n", at) - at);
  }
  if (key == kEntry) {
    char text[1024] = "";
    GetPrivateProfileString("1", name.c_str(), "(none)", text, sizeof text,
                            (folder + "/" + kDirectoryFile).c_str());
    return text;
  }
  HKEY handle = nullptr;
  const std::string path = std::string(kTerminalKey) + "\\" + key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return "(none)";
  }
  BYTE value[1024] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueEx(handle, name.c_str(), nullptr, &type, value, &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return "(none)";
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, value, sizeof number);
    return std::to_string(number);
  }
  return reinterpret_cast<const char*>(value);
}

enum class Change { kCheck, kEdit, kPick };

// One control changed: a check box clicked, an edit field's text typed
// after a click into it, a drop-down's row picked; where the value is
// stored and how.
struct Step {
  int control;
  Change change;
  std::string typed;       // kEdit: the text ($HOME: the test's home folder)
  int row = 0;             // kPick: the row picked
  const char* key;         // the store's key under the program's
  const char* name;        // and the value's name
  std::string stored;      // kEdit: the stored text when not the typed one
  const char* on = "Yes";  // kCheck: the words stored for checked and not
  const char* off = "No";
  // A pick that chooses what the dialog's other controls show (nothing
  // stored): made alike after the restart, before they are looked at.
  bool chooses = false;
  // The button clicked in the question box the change brings up (0: none).
  int answer = 0;
  // kEdit: the field shows the stored text when the dialog opens again.
  bool showsStored = false;
};

// A dialog: the terminal window's menu bar item and its command, then
// (windowBarItem >= 0) the item and command of the menu bar of the window
// that command opens, then the buttons clicked in turn in the dialogs
// opened (the last one opens this dialog), and its steps.
struct DialogCase {
  const char* name;
  int barItem;
  int command;
  std::vector<int> buttons;
  std::vector<Step> steps;
  int windowBarItem = -1;
  int windowCommand = 0;
};

std::vector<DialogCase> dialogCases() {
  const auto check = [](int id, const char* key, const char* name, const char* on = "Yes",
                        const char* off = "No") {
    Step s{id, Change::kCheck, "", 0, key, name, ""};
    s.on = on;
    s.off = off;
    return s;
  };
  const auto edit = [](int id, std::string typed, const char* key, const char* name,
                       std::string stored = "") {
    return Step{id, Change::kEdit, std::move(typed), 0, key, name, std::move(stored)};
  };
  const auto pick = [](int id, int row, const char* key, const char* name,
                       std::string stored = "") {
    return Step{id,
                Change::kPick,
                "",
                row,
                key,
                name,
                stored.empty() ? std::to_string(row) : std::move(stored)};
  };
  const auto showingStored = [](Step s) {
    s.showsStored = true;
    return s;
  };
  const auto answered = [](Step s, int button) {
    s.answer = button;
    return s;
  };
  const auto choose = [](int id, int row) {
    Step s{id, Change::kPick, "", row, nullptr, nullptr, ""};
    s.chooses = true;
    return s;
  };
  return {
      {"view",
       kOptionsMenu,
       CMD_VIEW_DIALOG,
       {},
       {check(8284, "View", "BackspaceCls"), edit(8214, "4", "View", "Tab")}},
      {"startup",
       kOptionsMenu,
       CMD_STARTUP_DIALOG,
       {},
       {check(8297, "Startup", "TimeLong"), edit(8214, "7", "LineEdit", "MaxLine")}},
      {"directories",
       kOptionsMenu,
       CMD_DIRECTORY_DIALOG,
       {},
       {showingStored(edit(8213, "$HOME/logs", "Directory", "Log", "$HOME/logs/"))}},
      {"file-names",
       kOptionsMenu,
       CMD_DIRECTORY_DIALOG,
       {8243},
       {edit(8215, "CALLS.LOG", "FileName", "Access")}},
      {"backlog", kOptionsMenu, CMD_BACKLOG_DIALOG, {}, {edit(8213, "4", "Backlog", "Tab")}},
      {"sound",
       kOptionsMenu,
       CMD_SOUND_DIALOG,
       {},
       {check(8284, "Sound", "Connect", "True", "False"),
        edit(8213, "ring.wav", "Sound", "WaveName1")}},
      {"mail",
       kOptionsMenu,
       CMD_MAIL_DIALOG,
       {},
       {edit(8213, "me@example.org", "Mail", "Address"),
        check(8283, "Mail", "Startup", "True", "False")}},
      {"external-programs",
       kOptionsMenu,
       CMD_EXECUTE_DIALOG,
       {},
       {edit(8213, "true", "Execute", "Name1"), check(8283, "Execute", "Kind1", "True", "False")}},
      {"modem", kDialMenu, CMD_MODEM_DIALOG, {}, {edit(8214, "ATZ9", "Modems", "Init0")}},
      {"redial",
       kDialMenu,
       CMD_REDIAL_DIALOG,
       {},
       {check(8283, "Dial", "Plus", "True", "False"), edit(8213, "45", "Dial", "RedialTime")}},
      {"port",
       kPortMenu,
       CMD_PORT_DIALOG,
       {},
       {pick(8263, 1, "Port1", "DBCS"), check(8292, "Port1", "LocalEcho", "True", "False"),
        edit(8215, "5", "Port1", "SendDelay")}},
      {"string-box",
       kPortMenu,
       CMD_PORT_DIALOG,
       {2332},
       {edit(8213, "Hi", "Port1", "StringTitle1"), edit(8228, "hello", "Port1", "String1")}},
      // The second key (F2): its command (the fifth, the connection
      // directory) and its characters.
      {"keys",
       kOptionsMenu,
       CMD_KEY_DIALOG,
       {},
       {choose(8263, 1), pick(8264, 4, kKeyFile, "3", std::to_string(CMD_NET_SELECT)),
        edit(8213, "65", kKeyFile, "5", "65,0")}},
      // The first icon (chosen when the dialog opens): its title.
      {"icons",
       kOptionsMenu,
       CMD_SMART_ICON_DIALOG,
       {},
       {edit(8213, "Renamed", "SmartIcon", "Title0")}},
      {"entry",
       kDialMenu,
       CMD_NET_SELECT,
       {},
       // A new port asks whether the entry takes its settings: no.
       {edit(8216, "555", kEntry, "TelNo"), answered(pick(8263, 2, kEntry, "Port"), IDNO),
        check(8283, kEntry, "DialPlus", "True", "False")},
       0,
       CMD_NETSEL_EDIT},
      {"entry-line",
       kDialMenu,
       CMD_NET_SELECT,
       {8243},
       {pick(8263, 1, kEntry, "DBCS"), check(8284, kEntry, "LocalEcho", "True", "False"),
        edit(8213, "7", kEntry, "SendDelay")},
       0,
       CMD_NETSEL_EDIT},
  };
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
      if (!qor::testing::haveProgram(tool)) {
        GTEST_SKIP() << "SKIPPED LOUDLY: " << tool << " is not installed";
      }
    }
    ASSERT_TRUE(home_.ok());
    ASSERT_TRUE(host_.ok());
    host_.makeSlaveRaw();
    setenv("QOR_REGISTRY_FILE", (home_ / "registry").c_str(), 1);
    desktop_ = std::make_unique<Desktop>(home_.path());
    ASSERT_TRUE(desktop_->ready()) << "Xvfb with openbox did not start";
  }

  // Starts the program on COM1 and waits for its terminal window and its
  // first answer to the probe.
  void start() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const DWORD port = 1;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kTerminalKey) + "\\Startup").c_str(),
                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegSetValueEx(key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
    RegCloseKey(key);
    RegFlushKey(HKEY_CURRENT_USER);
    program_ = std::make_unique<Program>(
        *desktop_, home_.path(),
        std::vector<std::pair<std::string, std::string>>{{"QOR_COM1", host_.name()},
                                                         {"QOR_CONTROLS_DUMP", probe_.path()}});
    ASSERT_GT(program_->pid(), 0);
    std::string terminal;
    ASSERT_TRUE(waitUntil(
        [&] {
          terminal = desktop_->windowOf(program_->pid(), kTerminalTitle);
          return !terminal.empty();
        },
        kWindowMs))
        << "no terminal window; errors:\n"
        << qor::testing::contentsOf(home_ / "program-errors.txt");
    ASSERT_TRUE(desktop_->focusWindow(terminal));
    ASSERT_TRUE(probe_.askUntil(
        &dump_, [](const ControlsDump& d) { return !d.all("menu").empty(); }, kWindowMs))
        << "no answer from the program's controls";
    // The one window with a menu bar is the terminal window.
    terminal_ = dump_.all("menu").front().owner;
  }

  void stop() {
    kill(program_->pid(), SIGTERM);
    const int status = program_->waitForExit(kExitMs);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ", errors:\n"
        << qor::testing::contentsOf(home_ / "program-errors.txt");
    program_.reset();
  }

  std::string expand(const std::string& text) const {
    std::string out = text;
    const size_t at = out.find("$HOME");
    if (at != std::string::npos) out.replace(at, 5, home_.path());
    return out;
  }

  // Clicks the item of a window's menu bar (`terminal`: the terminal
  // window's, else another's) and the command in its drop-down.
  bool chooseFromMenu(bool terminal, int barItem, int command) {
    Shown bar;
    const bool shown = probe_.askUntil(
        &dump_,
        [&](const ControlsDump& d) {
          for (const Shown& item : d.all("menu")) {
            if (item.owner != 0 && (item.owner == terminal_) == terminal &&
                item.position == barItem) {
              bar = item;
            }
          }
          return !bar.kind.empty();
        },
        kWindowMs);
    EXPECT_TRUE(shown) << "no menu bar item " << barItem;
    if (!shown || !clickAt(*desktop_, bar.area)) return false;
    // Another window with a menu bar stays open under the dialogs it opens.
    if (!terminal) window_ = bar.owner;
    Shown item;
    const bool dropped = probe_.askUntil(
        &dump_,
        [&](const ControlsDump& d) {
          for (const Shown& line : d.all("menu")) {
            if (line.owner == 0 && line.id == command) item = line;
          }
          return !item.kind.empty();
        },
        kWindowMs);
    EXPECT_TRUE(dropped) << "the command " << command << " never showed";
    return dropped && clickAt(*desktop_, item.area);
  }

  // Opens the dialog through the menus and the buttons; the dialog that
  // opened last.
  Shown open(const DialogCase& c) {
    window_ = 0;
    if (!chooseFromMenu(true, c.barItem, c.command)) return {};
    if (c.windowBarItem >= 0 && !chooseFromMenu(false, c.windowBarItem, c.windowCommand)) return {};
    Shown dialog = awaitDialog(window_);
    for (int button : c.buttons) {
      if (dialog.kind.empty()) return {};
      const Shown control = dump_.control(dialog.owner, button);
      EXPECT_FALSE(control.kind.empty()) << "no button " << button;
      if (control.kind.empty() || !clickAt(*desktop_, control.area)) return {};
      dialog = awaitDialog(dialog.owner);
    }
    return dialog;
  }

  // The enabled dialog other than `before`.
  Shown awaitDialog(unsigned long before) {
    const bool opened = probe_.askUntil(
        &dump_,
        [&](const ControlsDump& d) {
          const Shown dialog = d.dialog();
          return !dialog.kind.empty() && dialog.owner != before;
        },
        kWindowMs);
    EXPECT_TRUE(opened) << "no dialog opened";
    if (!opened) return {};
    // The window on the screen has the keyboard: mapped where the program
    // put it, and taking the mouse there.
    const Shown dialog = dump_.dialog();
    const bool focused = waitUntil(
        [&] {
          const desktop::Area area = desktop_->clientArea(desktop_->focus());
          return area.x == dialog.area.x && area.y == dialog.area.y;
        },
        kWindowMs);
    EXPECT_TRUE(focused) << "the dialog at " << dialog.area.x << "," << dialog.area.y
                         << " never had the keyboard";
    return focused ? dialog : Shown{};
  }

  // Closes dialogs with OK or Cancel until none is left (but the window
  // with a menu bar they were opened from); each must close.
  void closeAll(int button) {
    for (Shown dialog = dump_.dialog(); !dialog.kind.empty() && dialog.owner != window_;
         dialog = dump_.dialog()) {
      const Shown control = dump_.control(dialog.owner, button);
      ASSERT_FALSE(control.kind.empty())
          << "no button " << button << " in the dialog " << dialog.text;
      ASSERT_TRUE(clickAt(*desktop_, control.area));
      ASSERT_TRUE(probe_.askUntil(
          &dump_, [&](const ControlsDump& d) { return d.dialog().owner != dialog.owner; },
          kWindowMs))
          << "the dialog stays open (a refused value?)";
    }
  }

  // Makes one change with the mouse (and the keyboard for the text); the
  // control's state before it in `before`.  False when the change did not
  // show.
  bool change(const Shown& dialog, const Step& step, long* before = nullptr) {
    const Shown control = dump_.control(dialog.owner, step.control);
    EXPECT_FALSE(control.kind.empty()) << "no control " << step.control;
    if (control.kind.empty()) return false;
    if (before != nullptr) *before = control.state;
    if (!clickAt(*desktop_, control.area)) return false;
    bool changed = false;
    switch (step.change) {
      case Change::kCheck:
        changed = probe_.askUntil(
            &dump_,
            [&](const ControlsDump& d) {
              return d.control(dialog.owner, step.control).state != control.state;
            },
            kChangeMs);
        EXPECT_TRUE(changed) << "the check box " << step.control << " kept its state; at "
                             << control.area.x << "," << control.area.y << " " << control.area.width
                             << "x" << control.area.height << ", the dialog at " << dialog.area.x
                             << "," << dialog.area.y << " " << dialog.area.width << "x"
                             << dialog.area.height;
        break;
      case Change::kEdit:
        if (!desktop_->run("xdotool key End shift+Home") ||
            !desktop_->run("xdotool type --delay 20 '" + expand(step.typed) + "'")) {
          return false;
        }
        changed = probe_.askUntil(
            &dump_,
            [&](const ControlsDump& d) {
              return d.control(dialog.owner, step.control).text == expand(step.typed);
            },
            kChangeMs);
        EXPECT_TRUE(changed) << "the field " << step.control << " reads "
                             << dump_.control(dialog.owner, step.control).text;
        break;
      case Change::kPick: {
        EXPECT_NE(control.state, step.row) << "the row is already picked";
        const Shown row = droppedRow(step);
        if (row.kind.empty() || !clickAt(*desktop_, row.area)) return false;
        changed = probe_.askUntil(
            &dump_,
            [&](const ControlsDump& d) {
              return d.all("row").empty() &&
                     d.control(dialog.owner, step.control).state == step.row;
            },
            kChangeMs);
        EXPECT_TRUE(changed) << "the row " << step.row << " of " << step.control
                             << " was not picked";
        break;
      }
    }
    return changed && (step.answer == 0 || answer(dialog, step.answer));
  }

  // Clicks a button of the question box over the dialog; true once the
  // box is gone.
  bool answer(const Shown& dialog, int button) {
    const Shown box = awaitDialog(dialog.owner);
    if (box.kind.empty()) return false;
    const Shown control = dump_.control(box.owner, button);
    EXPECT_FALSE(control.kind.empty()) << "no button " << button << " in " << box.text;
    if (control.kind.empty() || !clickAt(*desktop_, control.area)) return false;
    const bool gone = probe_.askUntil(
        &dump_, [&](const ControlsDump& d) { return d.dialog().owner == dialog.owner; }, kChangeMs);
    EXPECT_TRUE(gone) << "the question box stays";
    return gone;
  }

  // The row of the dropped list, the list turned with the wheel over it
  // until the row shows.
  Shown droppedRow(const Step& step) {
    for (int turn = 0; turn < kMostWheelTurns; ++turn) {
      std::vector<Shown> rows;
      const bool listed = probe_.askUntil(
          &dump_,
          [&](const ControlsDump& d) {
            rows = d.all("row");
            return !rows.empty();
          },
          kChangeMs);
      EXPECT_TRUE(listed) << "the list of " << step.control << " never dropped";
      if (!listed) return {};
      for (const Shown& r : rows) {
        if (r.position == step.row) return r;
      }
      const Shown first = rows.front();
      const desktop::Area& at = first.area;
      const char* button = step.row < first.position ? "4" : "5";  // up, down
      if (!desktop_->run("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
                         std::to_string(at.y + at.height / 2) + " click " + button)) {
        return {};
      }
      const bool turned = probe_.askUntil(
          &dump_,
          [&](const ControlsDump& d) {
            const std::vector<Shown> now = d.all("row");
            return !now.empty() && now.front().position != first.position;
          },
          kChangeMs);
      EXPECT_TRUE(turned) << "the wheel did not turn the list of " << step.control;
      if (!turned) return {};
    }
    ADD_FAILURE() << "the row " << step.row << " of " << step.control << " never showed";
    return {};
  }

  // What the store holds after the change, and what the control shows.
  std::string storedAfter(const Step& step, long before) const {
    switch (step.change) {
      case Change::kCheck:
        return before == BST_CHECKED ? step.off : step.on;
      case Change::kEdit:
        return expand(step.stored.empty() ? step.typed : step.stored);
      case Change::kPick:
        return step.stored;
    }
    return {};
  }

  qor::testing::TimeLimit limit_{600000};
  qor::testing::TempFolder home_{"qordialogs"};
  qor::testing::PtyPair host_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Program> program_;
  ControlsProbe probe_{home_ / "controls.txt"};
  ControlsDump dump_;
  unsigned long terminal_ = 0;  // the terminal window's handle in the dump
  unsigned long window_ = 0;    // the window with a menu bar a case's dialog came from
};

TEST_F(DialogsTest, ValuesChangedWithTheMouseOutliveARestartAndCancelKeepsThem) {
  const std::vector<DialogCase> cases = dialogCases();
  // What each step leaves in the store, and the control's state before it.
  std::map<std::pair<std::string, std::string>, std::string> expected;
  std::map<std::pair<std::string, int>, long> before;

  // The directory holds one entry.
  {
    FILE* file = std::fopen((home_ / kDirectoryFile).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("[1]\r\nName=Alpha\r\nTelNo=1\r\nPort=1\r\n", file);
    std::fclose(file);
  }

  // Changed and OK.
  ASSERT_NO_FATAL_FAILURE(start());
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown dialog = open(c);
    ASSERT_FALSE(dialog.kind.empty());
    desktop_->screenshot(std::string("1-") + c.name + "-opened");
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.control);
      long state = 0;
      ASSERT_TRUE(change(dialog, step, &state));
      before[{c.name, step.control}] = state;
      if (!step.chooses) expected[{step.key, step.name}] = storedAfter(step, state);
      desktop_->screenshot(std::string("1-") + c.name + "-" + std::to_string(step.control));
    }
    ASSERT_NO_FATAL_FAILURE(closeAll(IDOK));
  }
  ASSERT_NO_FATAL_FAILURE(stop());
  for (const auto& [where, value] : expected) {
    EXPECT_EQ(storedText(home_.path(), where.first, where.second), value)
        << where.first << "\\" << where.second;
  }

  // After the restart each dialog shows the values; the same changes
  // again, then Cancel.
  ASSERT_NO_FATAL_FAILURE(start());
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown dialog = open(c);
    ASSERT_FALSE(dialog.kind.empty());
    desktop_->screenshot(std::string("2-") + c.name + "-reopened");
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.control);
      if (step.chooses) {
        ASSERT_TRUE(change(dialog, step));
        continue;
      }
      const Shown control = dump_.control(dialog.owner, step.control);
      const long first = before[{c.name, step.control}];
      switch (step.change) {
        case Change::kCheck:
          EXPECT_NE(control.state, first);
          break;
        case Change::kEdit:
          EXPECT_EQ(control.text, expand(step.showsStored ? step.stored : step.typed));
          break;
        case Change::kPick:
          EXPECT_EQ(control.state, step.row);
          break;
      }
      Step again = step;
      again.typed += "0";
      again.row = step.row + 1;
      ASSERT_TRUE(change(dialog, again));
    }
    desktop_->screenshot(std::string("2-") + c.name + "-changed");
    ASSERT_NO_FATAL_FAILURE(closeAll(IDCANCEL));
  }
  // The dialogs opened once more show what the store holds.
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown dialog = open(c);
    ASSERT_FALSE(dialog.kind.empty());
    for (const Step& step : c.steps) {
      if (step.chooses) {
        ASSERT_TRUE(change(dialog, step));
        continue;
      }
      const Shown control = dump_.control(dialog.owner, step.control);
      const long first = before[{c.name, step.control}];
      if (step.change == Change::kPick) {
        EXPECT_EQ(control.state, step.row);
      } else if (step.change == Change::kEdit) {
        EXPECT_EQ(control.text, expand(step.showsStored ? step.stored : step.typed));
      } else {
        EXPECT_NE(control.state, first);
      }
    }
    ASSERT_NO_FATAL_FAILURE(closeAll(IDCANCEL));
  }
  ASSERT_NO_FATAL_FAILURE(stop());
  for (const auto& [where, value] : expected) {
    EXPECT_EQ(storedText(home_.path(), where.first, where.second), value)
        << where.first << "\\" << where.second;
  }
}

// A number field holding a typo is refused on OK as a person meets it: a
// box over the dialog, and after the box the dialog still open with the
// field's text selected under the keyboard, so what is typed next
// replaces it; the store keeps the old value until a number goes in.
TEST_F(DialogsTest, ARefusedNumberLeavesTheDialogOnItsField) {
  constexpr int kColumns = 8213;
  ASSERT_NO_FATAL_FAILURE(start());
  const DialogCase view{"view", kOptionsMenu, CMD_VIEW_DIALOG, {}, {}};
  const Shown dialog = open(view);
  ASSERT_FALSE(dialog.kind.empty());
  ASSERT_TRUE(change(dialog, Step{kColumns, Change::kEdit, "8O", 0, "View", "Width", ""}));
  ASSERT_TRUE(clickAt(*desktop_, dump_.control(dialog.owner, IDOK).area));
  const Shown box = awaitDialog(dialog.owner);
  ASSERT_FALSE(box.kind.empty()) << "no box over the dialog";
  desktop_->screenshot("refusal-box");
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  ASSERT_TRUE(probe_.askUntil(
      &dump_, [&](const ControlsDump& d) { return d.dialog().owner == dialog.owner; }, kWindowMs))
      << "the dialog did not stay open after the box";
  ASSERT_TRUE(waitUntil(
      [&] {
        const desktop::Area area = desktop_->clientArea(desktop_->focus());
        return area.x == dialog.area.x && area.y == dialog.area.y;
      },
      kWindowMs))
      << "the dialog never had the keyboard back";
  EXPECT_EQ(storedText(home_.path(), "View", "Width"), "(none)");
  ASSERT_TRUE(desktop_->run("xdotool type --delay 20 '132'"));
  EXPECT_TRUE(probe_.askUntil(
      &dump_,
      [&](const ControlsDump& d) { return d.control(dialog.owner, kColumns).text == "132"; },
      kChangeMs))
      << "what was typed did not replace the refused text: "
      << dump_.control(dialog.owner, kColumns).text;
  desktop_->screenshot("refusal-retyped");
  ASSERT_NO_FATAL_FAILURE(closeAll(IDOK));
  ASSERT_NO_FATAL_FAILURE(stop());
  EXPECT_EQ(storedText(home_.path(), "View", "Width"), "132");
}

}  // namespace
