// The connection directory on a desktop as a person uses it: entries made
// with the entry dialog, one chosen by a double click or by the arrow keys
// and Return, and the number the modem on COM1 (qormodem on a pty) is asked
// to dial.  Screenshots of each step as in desktop_program_test.cpp.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "gtest/gtest.h"
#include "modem_process.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace {

using desktop::storeValue;

using desktop::Area;
using desktop::Desktop;
using desktop::Program;
using desktop::waitUntil;

constexpr int kWindowMs = 60000;  // a window appears
constexpr int kFileMs = 30000;    // an entry reaches the directory file
constexpr int kDialMs = 30000;    // the modem is asked to dial
constexpr int kExitMs = 30000;    // the program ends
constexpr const char* kTerminalTitle = "QORWin32";
// Icons this tall make a row 100 pixels high whatever the font.
constexpr DWORD kIconSize = 96;
constexpr int kRowHeight = kIconSize + 4;

class DesktopDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = desktop::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(home_.ok());
    setenv("QOR_REGISTRY_FILE", (home_ / "registry").c_str(), 1);
    desktop_ = std::make_unique<Desktop>(home_.path());
    ASSERT_TRUE(desktop_->ready()) << "Xvfb with openbox did not start";
    storeValue("Startup", "Port", 1);
    storeValue("NetSelect", "IconXsize", kIconSize);
    storeValue("NetSelect", "IconYsize", kIconSize);
    // Room for four rows in the list's first column.
    storeValue("WindowPosition\\RectNetSelect", "left", 40);
    storeValue("WindowPosition\\RectNetSelect", "top", 40);
    storeValue("WindowPosition\\RectNetSelect", "right", 480);
    storeValue("WindowPosition\\RectNetSelect", "bottom", 520);
  }

  // A modem on COM1 (logging to `log`) and the program on it, up to its
  // terminal window.
  void start(const std::string& log) {
    modem_ = std::make_unique<qor::testing::ModemProcess>(QORMODEM_PATH, home_ / log,
                                                          std::vector<std::string>{});
    ASSERT_TRUE(modem_->ok()) << "qormodem did not start";
    program_ = std::make_unique<Program>(
        *desktop_, home_.path(),
        std::vector<std::pair<std::string, std::string>>{{"QOR_COM1", modem_->slave()}});
    ASSERT_GT(program_->pid(), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
          terminal_ = desktop_->windowOf(program_->pid(), kTerminalTitle);
          return !terminal_.empty();
        },
        kWindowMs))
        << "the terminal window never appeared; errors:\n"
        << qor::testing::contentsOf(home_ / "program-errors.txt");
    ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  }

  // Ends the program as the desktop does, and its modem.
  void stop() {
    kill(program_->pid(), SIGTERM);
    EXPECT_NE(program_->waitForExit(kExitMs), -1) << "the program did not end";
    program_.reset();
    modem_.reset();
  }

  // A window of the program whose title holds one of the captions.
  std::string windowTitled(const std::vector<const char*>& captions) const {
    std::string found;
    waitUntil(
        [&] {
          for (const char* caption : captions) {
            if (found.empty()) found = desktop_->windowOf(program_->pid(), caption);
          }
          return !found.empty();
        },
        kWindowMs);
    return found;
  }

  // The directory window from the terminal window's Dial menu, focused.
  std::string openDirectory() {
    // Dial, then Connection directory: the same access keys in both
    // languages.
    // Typed ahead of a busy program (held still meanwhile): the menu the
    // first keys open takes the key typed after them.
    kill(program_->pid(), SIGSTOP);
    EXPECT_TRUE(desktop_->run("xdotool key alt+d"));
    EXPECT_TRUE(desktop_->run("xdotool key d"));
    kill(program_->pid(), SIGCONT);
    std::string directory = windowTitled({"Connection Directory", "接続先一覧"});
    EXPECT_FALSE(directory.empty()) << "no directory window";
    if (!directory.empty()) {
      EXPECT_TRUE(desktop_->focusWindow(directory));
    }
    return directory;
  }

  // The screen point in the middle of a row of the directory's first
  // column: the list fills the window's client area, below the menu bar.
  Area rowOnScreen(const std::string& directory, int row) const {
    const Area client = desktop_->clientArea(directory);
    // The menu bar band is about 20 pixels; a row is 100 high.
    constexpr int kMenuBar = 20;
    return {client.x + 40, client.y + kMenuBar + row * kRowHeight + kRowHeight / 2, 0, 0};
  }

  void doubleClickRow(const std::string& directory, int row) {
    const Area at = rowOnScreen(directory, row);
    ASSERT_TRUE(desktop_->run("xdotool mousemove " + std::to_string(at.x) + " " +
                              std::to_string(at.y) + " click --repeat 2 --delay 80 1"));
  }

  // Fills the entry dialog that has just opened with a name and a number
  // and presses OK (Return); waits until the entry is in the file.
  void makeEntry(const std::string& name, const std::string& number, const std::string& step) {
    const std::string dialog = windowTitled({"Directory entry", "接続先の編集"});
    ASSERT_FALSE(dialog.empty()) << "no entry dialog";
    ASSERT_TRUE(desktop_->focusWindow(dialog));
    // The name's field has the focus, the number's is the next.
    ASSERT_TRUE(desktop_->run("xdotool type --delay 30 " + name));
    ASSERT_TRUE(desktop_->run("xdotool key Tab"));
    ASSERT_TRUE(desktop_->run("xdotool type --delay 30 " + number));
    desktop_->screenshot(step + "-dialog");
    ASSERT_TRUE(desktop_->run("xdotool key Return"));
    ASSERT_TRUE(waitUntil(
        [&] {
          return qor::testing::contentsOf(home_ / "QOR.NET").find("Name=" + name) !=
                 std::string::npos;
        },
        kFileMs))
        << qor::testing::contentsOf(home_ / "QOR.NET");
  }

  // The numbers the modem was asked to dial, in order, once it has been
  // asked for one.
  std::vector<std::string> dialled() const {
    std::vector<std::string> numbers;
    waitUntil(
        [&] {
          numbers.clear();
          for (const std::string& line : modem_->commands()) {
            if (line.rfind("ATD", 0) == 0) numbers.push_back(line.substr(3));
          }
          return !numbers.empty();
        },
        kDialMs);
    return numbers;
  }

  qor::testing::TimeLimit limit_{300000};
  qor::testing::TempFolder home_{"qordirectory"};
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<qor::testing::ModemProcess> modem_;
  std::unique_ptr<Program> program_;
  std::string terminal_;
};

// Two entries made with the entry dialog (from the new-entry row, chosen
// on load and then by a double click).  Opened again, the directory has
// its first row chosen: a double click on the second entry dials its
// number alone.  In the next run Down then Return dials the second entry.
TEST_F(DesktopDirectoryTest, TheChosenEntryIsTheOneDialled) {
  ASSERT_NO_FATAL_FAILURE(start("modem-1.log"));
  std::string directory = openDirectory();
  ASSERT_FALSE(directory.empty());
  desktop_->screenshot("1-empty-directory");
  // The new-entry row is the only row and is chosen: Return opens the
  // dialog.
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  ASSERT_NO_FATAL_FAILURE(makeEntry("first", "111", "2-first"));
  ASSERT_TRUE(desktop_->focusWindow(directory));
  desktop_->screenshot("3-one-entry");
  doubleClickRow(directory, 1);  // the new-entry row, after "first"
  ASSERT_NO_FATAL_FAILURE(makeEntry("second", "222", "4-second"));
  ASSERT_TRUE(desktop_->focusWindow(directory));
  desktop_->screenshot("5-two-entries");
  // Closed and opened again: the list loads with its first row chosen.
  ASSERT_TRUE(desktop_->run("xdotool key Escape"));
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto windows = desktop_->windowsOf(program_->pid());
        return std::find(windows.begin(), windows.end(), directory) == windows.end();
      },
      kWindowMs))
      << "the directory window stays";
  ASSERT_TRUE(desktop_->focusWindow(terminal_));
  directory = openDirectory();
  ASSERT_FALSE(directory.empty());
  desktop_->screenshot("6-reopened");
  doubleClickRow(directory, 1);
  EXPECT_EQ(dialled(), std::vector<std::string>{"222"}) << "the double click on the second entry";
  desktop_->screenshot("7-dialled-by-double-click");
  stop();

  ASSERT_NO_FATAL_FAILURE(start("modem-2.log"));
  directory = openDirectory();
  ASSERT_FALSE(directory.empty());
  desktop_->screenshot("8-next-run");
  ASSERT_TRUE(desktop_->run("xdotool key Down"));
  desktop_->screenshot("9-down");
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  EXPECT_EQ(dialled(), std::vector<std::string>{"222"}) << "Down then Return";
  desktop_->screenshot("10-dialled-by-keys");
  stop();
}

}  // namespace
