// Scenarios a person runs on the program's desktop, by mouse and keys,
// each ending with what that person would check: the port dialog at the
// first start, a session on a shell's pty moving files with sz and rz (and
// sz giving names aimed out of the download folder), a macro cancelled
// from the right button's popup (also one that never waits), a macro
// polling the keyboard, and a drop-down list picked with the mouse while
// the accessibility bridge is on, and the
// backlog opened by clicks on the screen.  Every step
// leaves a screenshot (QOR_TEST_PNG_DIR, else desktop_pictures beside the
// test program).  Controls are found from their dialog's template: the
// dialog's client area on the screen gives the dialog units.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/hostile_host.h"
#include "testsupport/programs.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

extern char** environ;

namespace {

using desktop::ControlsDump;
using desktop::ControlsProbe;
using desktop::exitedWithZero;
using desktop::Peer;
using desktop::storedValue;
using desktop::storeText;
using desktop::storeValue;

using desktop::Area;
using desktop::clickAt;
using desktop::Desktop;
using desktop::Program;
using desktop::waitUntil;

constexpr int kWindowMs = 60000;    // a window appears or goes
constexpr int kScreenMs = 30000;    // text reaches the screen
constexpr int kTransferMs = 90000;  // a file crosses the line
constexpr int kExitMs = 30000;      // the program ends
constexpr int kSessionCount = 9;

// The port dialog's template: its size and the controls the scenarios
// use, in dialog units (x, y, width, height).
constexpr Area kPortDialogSize{0, 0, 372, 226};
constexpr Area kPortList{45, 7, 70, 12};
constexpr Area kOpenAtStart{122, 8, 90, 10};
constexpr Area kPortOk{305, 7, 60, 14};
constexpr Area kKanjiCodeList{62, 146, 85, 12};

// A point of a dialog in pixels of its client area, from its template:
// the dialog is (template width x base width / 4) wide and (template
// height x base height / 8) high.
struct DialogUnits {
  int baseWidth = 0;
  int baseHeight = 0;
  DialogUnits(const Area& client, const Area& size)
      : baseWidth(client.width * 4 / size.width),
        baseHeight((client.height * 8 + size.height / 2) / size.height) {}
  int x(int units) const { return units * baseWidth / 4; }
  int y(int units) const { return units * baseHeight / 8; }
};

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

std::string describe(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

class DesktopScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = desktop::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(home_.ok());
    setenv("QOR_REGISTRY_FILE", (home_ / "registry").c_str(), 1);
    desktop_ = std::make_unique<Desktop>(home_.path());
    ASSERT_TRUE(desktop_->ready()) << "Xvfb with openbox did not start";
  }

  // Starts the program (the test variant, writing its screen dump) with
  // these variables besides the test's own.
  void start(std::vector<std::pair<std::string, std::string>> variables) {
    variables.emplace_back("QOR_TERMINAL_DUMP", dump());
    variables.emplace_back("QOR_CONTROLS_DUMP", probe_.path());
    program_ = std::make_unique<Program>(*desktop_, home_.path(), variables);
    ASSERT_GT(program_->pid(), 0);
  }

  // Every serial port's tty missing: no port opens.
  std::vector<std::pair<std::string, std::string>> noSerialPorts() const {
    std::vector<std::pair<std::string, std::string>> ports;
    for (int n = 1; n <= kSessionCount; ++n)
      ports.emplace_back("QOR_COM" + std::to_string(n), home_ / "no-such-tty");
    return ports;
  }

  // The first window of the program whose title holds one of `titles`.
  std::string waitForWindow(const std::vector<std::string>& titles) {
    std::string found;
    waitUntil(
        [&] {
          for (const std::string& title : titles) {
            if (found.empty()) found = desktop_->windowOf(program_->pid(), title);
          }
          return !found.empty() || program_->waitForExit(0) != -1;
        },
        kWindowMs);
    return found;
  }

  // The port dialog of a first start whose port did not open: first the
  // box that says why, read and closed with its OK (Return), then the
  // dialog.
  std::string waitForPortDialog() {
    const std::string box = waitForWindow({"Error", "エラー"});
    if (box.empty()) return {};
    desktop_->screenshot("0-why-the-port-did-not-open");
    if (!desktop_->focusWindow(box) || !desktop_->run("xdotool key Return")) return {};
    return waitForWindow({"Port settings", "通信ポートの設定"});
  }

  // What went wrong with the program, for a failure's message.
  std::string programState() {
    const int status = program_->waitForExit(0);
    return "the program is " + describe(status) + ", its errors:\n" +
           qor::testing::contentsOf(home_ / "program-errors.txt");
  }

  // Drops a combo box of the dialog with the mouse and clicks the last
  // row of its list: the list shows and goes, the program still runs.
  void pickLastRow(const std::string& dialog, const Area& combo, const std::string& step) {
    const DialogUnits units(desktop_->clientArea(dialog), kPortDialogSize);
    const auto before = desktop::shownTopWindows(*desktop_);
    ASSERT_TRUE(clickAt(*desktop_, dialog, units.x(combo.x + combo.width / 2),
                        units.y(combo.y + combo.height / 2)));
    // The dropped list is a window of its own that the manager leaves.
    std::string list;
    waitUntil(
        [&] {
          for (const std::string& window : desktop::shownTopWindows(*desktop_)) {
            if (std::find(before.begin(), before.end(), window) == before.end()) list = window;
          }
          return !list.empty() || program_->waitForExit(0) != -1;
        },
        kWindowMs);
    desktop_->screenshot(step + "-dropped");
    ASSERT_FALSE(list.empty()) << "no dropped list; " << programState();
    // The last row: just above the list's lower edge.
    const Area shown = desktop_->clientArea(list);
    ASSERT_TRUE(clickAt(*desktop_, list, shown.width / 2, shown.height - 4));
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto windows = desktop::shownTopWindows(*desktop_);
          return std::find(windows.begin(), windows.end(), list) == windows.end() ||
                 program_->waitForExit(0) != -1;
        },
        kWindowMs));
    desktop_->screenshot(step + "-picked");
    ASSERT_EQ(program_->waitForExit(0), -1) << programState();
  }

  std::string dump() const { return home_ / "screen.txt"; }

  // Starts the program on COM1 (the start-up session) at `tty` and waits
  // for the session's window, focused.
  void startOnCom1(const std::string& tty) {
    storeValue("Startup", "Port", 1);
    ASSERT_NO_FATAL_FAILURE(start({{"QOR_COM1", tty}}));
    terminal_ = waitForWindow({"COM1"});
    ASSERT_FALSE(terminal_.empty()) << "no session window; " << programState();
    ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the session window never took the focus";
  }

  // A bash on a pty as COM1 (HOME `host`, Zmodem starting by itself),
  // the program started on it and the shell's answer shown.
  void startOnAShell(const std::string& host) {
    storeText("Port1", "ZmodemAuto", "True");
    const std::string link = home_ / "com1";
    shell_ = std::make_unique<Peer>(
        std::vector<std::string>{"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + host, "PS1=$ ",
                                 "LANG=C", "socat", "pty,link=" + link + ",raw,echo=0",
                                 "exec:bash --norc --noprofile -i,pty,stderr,setsid,ctty,sane"});
    ASSERT_GT(shell_->pid, 0);
    ASSERT_TRUE(waitUntil([&] { return access(link.c_str(), F_OK) == 0; }, kWindowMs));
    ASSERT_NO_FATAL_FAILURE(startOnCom1(link));
    ASSERT_NO_FATAL_FAILURE(typeLine("cd ~ && echo rea\"\"dy"));
    ASSERT_TRUE(waitUntil([&] { return desktop::screenHasText(dump(), "ready"); }, kScreenMs))
        << qor::testing::contentsOf(dump());
  }

  // Types a command line into the session window.
  void typeLine(const std::string& line) {
    ASSERT_TRUE(desktop_->focusWindow(terminal_));
    ASSERT_TRUE(desktop_->run("xdotool type --delay 30 '" + line + "'"));
    ASSERT_TRUE(desktop_->run("xdotool key Return"));
  }

  // The status bar's activity letters in the screen dump ("" without any).
  std::string activity() const {
    for (const std::string& row : desktop::screenRows(dump())) {
      const size_t at = row.find("activity=");
      if (row.rfind("status ", 0) == 0 && at != std::string::npos) return row.substr(at + 9);
    }
    return "?";
  }

  // Makes the macro file NAME.mbc from the source, runs it from the Macro
  // menu through the file chooser, and waits until the status bar shows it
  // running (its M).
  void runMacro(const std::string& name, const std::string& source) {
    const std::string text = home_ / (name + ".txt");
    const std::string file = home_ / (name + ".mbc");
    writeFile(text, source);
    ASSERT_EQ(
        std::system(
            (std::string(QOR_ASM_TOOL) + " " + text + " " + file + " >/dev/null 2>&1").c_str()),
        0);
    ASSERT_TRUE(waitUntil([&] { return activity() != "?"; }, kScreenMs)) << "no status bar";
    // Macro, then Run macro: the same access keys in both languages.
    ASSERT_TRUE(desktop_->run("xdotool key alt+m"));
    // The menu is open before its item's key comes.
    ASSERT_FALSE(desktop::newWindowOf(*desktop_, program_->pid(), {terminal_}, kWindowMs).empty())
        << "no menu";
    ASSERT_TRUE(desktop_->run("xdotool key r"));
    const std::string chooser = waitForWindow({"Run Macro File", "マクロファイルの実行"});
    ASSERT_FALSE(chooser.empty()) << "no chooser; " << programState();
    ASSERT_TRUE(desktop_->focusWindow(chooser));
    desktop_->screenshot("1-chooser");
    ASSERT_TRUE(desktop_->run("xdotool key End shift+Home"));
    ASSERT_TRUE(desktop_->run("xdotool type --delay 30 '" + file + "'"));
    ASSERT_TRUE(desktop_->run("xdotool key Return"));
    ASSERT_TRUE(waitUntil([&] { return activity().find('M') != std::string::npos; }, kScreenMs))
        << "the macro never ran; " << qor::testing::contentsOf(dump());
    ASSERT_TRUE(desktop_->focusWindow(terminal_));
    desktop_->screenshot("2-running");
  }

  // The right button on the screen opens the popup of what runs; its one
  // row, the macro's cancel, is picked and the status bar's M goes.
  void cancelFromThePopup(const std::string& step) {
    const auto before = desktop::shownTopWindows(*desktop_);
    const Area client = desktop_->clientArea(terminal_);
    ASSERT_TRUE(clickAt(*desktop_, terminal_, client.width / 2, client.height / 2, 3));
    std::string popup;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const std::string& window : desktop::shownTopWindows(*desktop_)) {
            if (std::find(before.begin(), before.end(), window) == before.end()) popup = window;
          }
          return !popup.empty();
        },
        kWindowMs))
        << "no popup; " << programState();
    desktop_->screenshot(step + "-popup");
    const Area shown = desktop_->clientArea(popup);
    ASSERT_TRUE(clickAt(*desktop_, popup, shown.width / 2, shown.height / 2));
    const bool cancelled =
        waitUntil([&] { return activity().find('M') == std::string::npos; }, kScreenMs);
    desktop_->screenshot(step + "-cancelled");
    EXPECT_TRUE(cancelled) << qor::testing::contentsOf(dump());
    EXPECT_EQ(program_->waitForExit(0), -1) << programState();
  }

  std::string terminal_;

  qor::testing::TimeLimit limit_{300000};
  qor::testing::TempFolder home_{"qorscenario"};
  ControlsProbe probe_{home_ / "controls.txt"};
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Program> program_;
  std::unique_ptr<Peer> shell_;
};

// The first start, with no port that opens: in the port dialog the
// network item is picked from the drop-down list with the mouse, "open at
// start-up" ticked and OK clicked; the network session's window opens.
// Started again, the program opens that session at once.
TEST_F(DesktopScenarioTest, FirstStartPicksTheNetworkSessionWithTheMouse) {
  ASSERT_NO_FATAL_FAILURE(start(noSerialPorts()));
  const std::string dialog = waitForPortDialog();
  ASSERT_FALSE(dialog.empty()) << "no port dialog; " << programState();
  ASSERT_TRUE(desktop_->focusWindow(dialog));
  desktop_->screenshot("1-port-dialog");
  ASSERT_NO_FATAL_FAILURE(pickLastRow(dialog, kPortList, "2-port-list"));
  const DialogUnits units(desktop_->clientArea(dialog), kPortDialogSize);
  // The box of the check box is at its left end.
  ASSERT_TRUE(clickAt(*desktop_, dialog, units.x(kOpenAtStart.x) + 5,
                      units.y(kOpenAtStart.y + kOpenAtStart.height / 2)));
  desktop_->screenshot("3-ticked");
  ASSERT_TRUE(clickAt(*desktop_, dialog, units.x(kPortOk.x + kPortOk.width / 2),
                      units.y(kPortOk.y + kPortOk.height / 2)));
  const std::vector<std::string> networkTitles = {"Net 1", "ネット1"};
  const std::string session = waitForWindow(networkTitles);
  desktop_->screenshot("4-session-window");
  ASSERT_FALSE(session.empty()) << "no network session window; " << programState();
  // Ended from the desktop, the program keeps the start-up session.
  kill(program_->pid(), SIGTERM);
  const int status = program_->waitForExit(kExitMs);
  EXPECT_TRUE(exitedWithZero(status)) << describe(status);
  EXPECT_GT(storedValue("Startup", "Port"), 1) << "no network start-up session stored";
  program_.reset();
  ASSERT_NO_FATAL_FAILURE(start(noSerialPorts()));
  const std::string again = waitForWindow(networkTitles);
  desktop_->screenshot("5-restarted");
  ASSERT_FALSE(again.empty()) << "the network session did not open again; " << programState();
  EXPECT_TRUE(desktop_->windowOf(program_->pid(), "Port settings").empty());
  EXPECT_TRUE(desktop_->windowOf(program_->pid(), "通信ポートの設定").empty());
}

// With the accessibility bridge on (the desktop's screen readers may ask
// the toolkit about every window), a drop-down row picked with the mouse
// is taken and the program goes on.
TEST_F(DesktopScenarioTest, DropDownPickedWithTheAccessibilityBridgeOn) {
  auto variables = noSerialPorts();
  variables.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  ASSERT_NO_FATAL_FAILURE(start(variables));
  const std::string dialog = waitForPortDialog();
  ASSERT_FALSE(dialog.empty()) << "no port dialog; " << programState();
  ASSERT_TRUE(desktop_->focusWindow(dialog));
  ASSERT_NO_FATAL_FAILURE(pickLastRow(dialog, kKanjiCodeList, "1-kanji-code"));
  ASSERT_NO_FATAL_FAILURE(pickLastRow(dialog, kPortList, "2-port-list"));
}

// A session on a shell at the far end of COM1: sz sends files, which
// arrive in the download folder made for them in the data folder (one
// with a Japanese name, given by the host in Shift-JIS, is that name on
// the desktop); rz takes the file picked in the program's chooser by
// keys.
TEST_F(DesktopScenarioTest, ShellSessionMovesFilesWithSzAndRz) {
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("bash", "bash");
  QOR_SKIP_WITHOUT_PROGRAM("sz", "lrzsz");
  QOR_SKIP_WITHOUT_PROGRAM("rz", "lrzsz");
  const std::string host = home_ / "host";
  mkdir(host.c_str(), 0700);
  mkdir((host + "/jp").c_str(), 0700);
  const std::string plain(70000, 'q');
  writeFile(host + "/down.txt", plain);
  // 日本語.txt in Shift-JIS, as a Japanese host names it.
  writeFile(host + "/jp/\x93\xfa\x96\x7b\x8c\xea.txt", "nihongo\n");
  const std::string upload = home_ / "Upload";
  mkdir(upload.c_str(), 0700);
  const std::string sent = std::string(50000, 'u') + "end\n";
  writeFile(upload + "/up.txt", sent);
  ASSERT_NO_FATAL_FAILURE(startOnAShell(host));
  desktop_->screenshot("1-shell");

  ASSERT_NO_FATAL_FAILURE(typeLine("sz down.txt jp/* && echo sent\"\"-ok"));
  const std::string download = home_ / "Download";
  const std::string japanese = download + "/日本語.txt";
  const bool arrived = waitUntil(
      [&] { return desktop::screenHasText(dump(), "sent-ok") || program_->waitForExit(0) != -1; },
      kTransferMs);
  desktop_->screenshot("2-downloaded");
  EXPECT_TRUE(arrived) << qor::testing::contentsOf(dump()) << programState();
  EXPECT_EQ(qor::testing::contentsOf(download + "/down.txt"), plain);
  EXPECT_EQ(qor::testing::contentsOf(japanese), "nihongo\n");

  // The echoed command, then rz's first header, start the upload.
  ASSERT_NO_FATAL_FAILURE(typeLine("rz"));
  const std::string chooser = waitForWindow({"Choose File to Send", "送信ファイルの選択"});
  ASSERT_FALSE(chooser.empty()) << "no chooser; " << programState();
  ASSERT_TRUE(desktop_->focusWindow(chooser));
  desktop_->screenshot("3-chooser");
  // The name field has the focus: its text replaced by the file's path.
  ASSERT_TRUE(desktop_->run("xdotool key End shift+Home"));
  ASSERT_TRUE(desktop_->run("xdotool type --delay 30 '" + upload + "/up.txt'"));
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  const bool took = waitUntil(
      [&] {
        return qor::testing::contentsOf(host + "/up.txt") == sent || program_->waitForExit(0) != -1;
      },
      kTransferMs);
  desktop_->screenshot("4-uploaded");
  EXPECT_TRUE(took) << qor::testing::contentsOf(dump()) << programState();
  EXPECT_EQ(qor::testing::contentsOf(host + "/up.txt"), sent);
}

// A shell at the far end of COM1 whose sz gives names aimed out of the
// download folder (absolute paths, "../", "..\\", through a folder, control
// bytes, the name of a folder, a name longer than any path): each file
// lands in the download folder or is skipped, and nothing else is written.
TEST_F(DesktopScenarioTest, NamesFromTheHostNeverLeaveTheDownloadFolder) {
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("bash", "bash");
  QOR_SKIP_WITHOUT_PROGRAM("sz", "lrzsz");
  const std::string host = home_ / "host";
  mkdir(host.c_str(), 0700);
  mkdir((host + "/a").c_str(), 0700);
  qor::testing::HostileScene scene(home_.path(), home_ / "outside", home_ / "Download",
                                   home_ / "Upload", host, 250);
  writeFile(host + "/send.sh",
            "cd a && sz -q -f" + scene.writeFilesAtTheirNames(host + "/a") + "\n");
  ASSERT_NO_FATAL_FAILURE(startOnAShell(host));

  ASSERT_NO_FATAL_FAILURE(typeLine("sh send.sh; echo sent\"\"-done"));
  const bool ended = waitUntil(
      [&] { return desktop::screenHasText(dump(), "sent-done") || program_->waitForExit(0) != -1; },
      kTransferMs);
  desktop_->screenshot("hostile-names-downloaded");
  EXPECT_TRUE(ended) << qor::testing::contentsOf(dump()) << programState();
  EXPECT_EQ(scene.check(), "");
}

// A macro run from the Macro menu waits for text that never comes; the
// right button's popup offers its cancel, and picking it ends the macro
// (the status bar's M goes).
TEST_F(DesktopScenarioTest, MacroRunFromItsMenuIsCancelledFromThePopup) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  host.makeSlaveRaw();
  ASSERT_NO_FATAL_FAILURE(startOnCom1(host.name()));
  ASSERT_NO_FATAL_FAILURE(runMacro("wait", "start: WAIT_L \"never comes\"\r\n  GOTO start\r\n"));
  ASSERT_NO_FATAL_FAILURE(cancelFromThePopup("3"));
}

// A macro that never waits (a jump to itself) leaves the program to the
// person meanwhile: the status bar's timer ticks, the keys typed go to the
// host, and the right button's popup cancels the macro.
TEST_F(DesktopScenarioTest, AMacroThatNeverWaitsLeavesTheProgramToThePerson) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  host.makeSlaveRaw();
  ASSERT_NO_FATAL_FAILURE(startOnCom1(host.name()));
  ASSERT_NO_FATAL_FAILURE(runMacro("spin", "start: GOTO start\r\n"));
  // The status bar's tick writes the screen's dump again.
  std::remove(dump().c_str());
  ASSERT_TRUE(waitUntil([&] { return activity().find('M') != std::string::npos; }, kScreenMs))
      << "the status bar's timer never ticked; " << programState();
  ASSERT_TRUE(desktop_->run("xdotool type --delay 30 typed"));
  EXPECT_EQ(host.receive(5, kScreenMs), "typed");
  desktop_->screenshot("3-typed");
  ASSERT_NO_FATAL_FAILURE(cancelFromThePopup("4"));
}

// A macro polling the keyboard in a loop takes the key typed (and sends
// it to the host, marked); SIGTERM then ends the program, the macro still
// running, with its settings saved.
TEST_F(DesktopScenarioTest, AKeyPollingMacroTakesTheKeyTypedAndEndsWithTheProgram) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  host.makeSlaveRaw();
  ASSERT_NO_FATAL_FAILURE(startOnCom1(host.name()));
  ASSERT_NO_FATAL_FAILURE(runMacro("poll",
                                   "start: KEY_POLL $A\r\n  BRANCH got, start\r\n"
                                   "got: SEND_L \"<\"\r\n  SEND_S $A\r\n  SEND_L \">\"\r\n"
                                   "  GOTO start\r\n"));
  ASSERT_TRUE(desktop_->run("xdotool type k"));
  EXPECT_EQ(host.receive(3, kScreenMs), "<k>");
  desktop_->screenshot("3-polled");
  const Area client = desktop_->clientArea(terminal_);
  kill(program_->pid(), SIGTERM);
  const int status = program_->waitForExit(kExitMs);
  desktop_->screenshot("4-ended");
  EXPECT_TRUE(exitedWithZero(status)) << "status " << status << "; " << programState();
  EXPECT_EQ(storedValue("WindowPosition\\RectPort1", "left"), client.x);
  EXPECT_EQ(storedValue("WindowPosition\\RectPort1", "top"), client.y);
}

// Received lines: a click on the screen shows them in the backlog pane
// over the screen (with its line-end marks), and a click with Shift held
// in a backlog window of their own.
TEST_F(DesktopScenarioTest, ClicksOnTheScreenOpenTheBacklog) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  host.makeSlaveRaw();
  ASSERT_NO_FATAL_FAILURE(startOnCom1(host.name()));
  std::string lines;
  for (int n = 1; n <= 40; ++n) lines += "received line " + std::to_string(n) + "\r\n";
  lines += "the last line";
  ASSERT_EQ(host.send(lines, 5000), lines.size());
  ASSERT_TRUE(waitUntil([&] { return desktop::screenHasText(dump(), "the last line"); }, kScreenMs))
      << qor::testing::contentsOf(dump());
  const auto backlogPaneShown = [](const ControlsDump& d) {
    for (const desktop::Shown& c : d.all("control")) {
      if (c.className == "QORBacklogPane") return true;
    }
    return false;
  };
  ControlsDump controls;
  ASSERT_TRUE(probe_.ask(&controls, kWindowMs)) << programState();
  EXPECT_FALSE(backlogPaneShown(controls));
  desktop_->screenshot("1-received");

  // Shift held: a backlog window.  The first click only follows the
  // window's activation.
  const Area client = desktop_->clientArea(terminal_);
  ASSERT_TRUE(clickAt(*desktop_, terminal_, client.width / 2, client.height / 2));
  ASSERT_TRUE(desktop_->run("xdotool keydown shift"));
  ASSERT_TRUE(clickAt(*desktop_, terminal_, client.width / 2 + 20, client.height / 2));
  ASSERT_TRUE(desktop_->run("xdotool keyup shift"));
  const std::string backlog =
      desktop::newWindowOf(*desktop_, program_->pid(), {terminal_}, kWindowMs);
  ASSERT_FALSE(backlog.empty()) << "no backlog window; " << programState();
  ASSERT_TRUE(waitUntil([&] { return desktop_->focus() == backlog; }, kWindowMs));
  desktop_->screenshot("2-backlog-window");
  ASSERT_TRUE(probe_.ask(&controls, kWindowMs)) << programState();
  EXPECT_FALSE(backlogPaneShown(controls)) << "the click with Shift showed the pane too";

  // The session window to the front again; its first click only follows
  // that, the next shows the backlog pane over the screen.
  ASSERT_TRUE(desktop_->focusWindow(terminal_));
  ASSERT_TRUE(clickAt(*desktop_, terminal_, client.width / 2 + 40, client.height / 2));
  ASSERT_TRUE(clickAt(*desktop_, terminal_, client.width / 2 + 60, client.height / 2));
  EXPECT_TRUE(probe_.askUntil(&controls, backlogPaneShown, kWindowMs))
      << "a click showed no backlog pane; " << programState();
  desktop_->screenshot("3-backlog-pane");
  EXPECT_EQ(program_->waitForExit(0), -1) << programState();
}

}  // namespace
