// The program on a desktop as a person uses it: an Xvfb server with the
// openbox window manager, keys typed with xdotool through the server's
// test extension, the host at the far end of COM1's pty (a shell, or the
// test recording the bytes), the screen read back through the test
// variant's dump, and a screenshot of each step (QOR_TEST_PNG_DIR, else
// desktop_pictures beside the test program).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

extern char** environ;

namespace {

using desktop::exitedWithZero;
using desktop::Peer;
using desktop::storedValue;
using desktop::storeText;
using desktop::storeValue;

using desktop::Area;
using desktop::Desktop;
using desktop::Program;
using desktop::waitUntil;

constexpr int kWindowMs = 60000;                 // the program's window appears
constexpr int kScreenMs = 30000;                 // text reaches the screen
constexpr int kBytesMs = 15000;                  // typed bytes reach the host
constexpr int kExitMs = 30000;                   // the program ends
constexpr unsigned long kHiraganaA = 0x1003042;  // the key symbols of U+3042
constexpr unsigned long kMultiKey = 0xff20;      // and of the compose key
constexpr const char* kTerminalTitle = "QORWin32";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = desktop::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(home_.ok());
    setenv("QOR_REGISTRY_FILE", (home_ / "registry").c_str(), 1);
    desktop_ = std::make_unique<Desktop>(home_.path());
    ASSERT_TRUE(desktop_->ready()) << "Xvfb with openbox did not start";
  }

  // Starts the program with `session` as the start-up session, and waits
  // for its terminal window on the desktop.
  void start(DWORD session, std::vector<std::pair<std::string, std::string>> variables) {
    storeValue("Startup", "Port", session);
    variables.emplace_back("QOR_TERMINAL_DUMP", dump());
    program_ = std::make_unique<Program>(*desktop_, home_.path(), variables);
    ASSERT_GT(program_->pid(), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
          terminal_ = desktop_->windowOf(program_->pid(), kTerminalTitle);
          return !terminal_.empty();
        },
        kWindowMs))
        << "the terminal window never appeared; the program "
        << (program_->waitForExit(0) == -1 ? "runs" : "ended")
        << ", windows on the desktop: " << desktop_->output("xprop -root _NET_CLIENT_LIST")
        << ", its errors:\n"
        << qor::testing::contentsOf(home_ / "program-errors.txt");
  }

  std::string dump() const { return home_ / "screen.txt"; }

  // Whether a row of the screen reads `text` (trailing blanks aside).
  bool screenHasRow(const std::string& text) const {
    const auto rows = desktop::screenRows(dump());
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  }

  qor::testing::TimeLimit limit_{240000};
  qor::testing::TempFolder home_{"qordesktop"};
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Program> program_;
  std::string terminal_;
};

// A shell on the far end of COM1 runs what is typed and its answer shows.
TEST_F(DesktopTest, ShellRunsTheCommandTypedOnTheKeyboard) {
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  const std::string link = home_ / "com1";
  // The shell in a clean environment with a known prompt.
  Peer shell({"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home_.path(), "PS1=$ ", "socat",
              "pty,link=" + link + ",raw,echo=0", "exec:sh -i,pty,stderr,setsid,ctty"});
  ASSERT_GT(shell.pid, 0);
  ASSERT_TRUE(waitUntil([&] { return access(link.c_str(), F_OK) == 0; }, kWindowMs))
      << "socat made no pty";
  ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", link}}));
  ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  desktop_->screenshot("1-opened");
  ASSERT_TRUE(desktop_->run("xdotool type --delay 30 'echo ok'"));
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  const bool answered = waitUntil([&] { return screenHasRow("ok"); }, kScreenMs);
  desktop_->screenshot("2-answered");
  EXPECT_TRUE(answered) << "screen:\n" << qor::testing::contentsOf(dump());
}

// Keys on the X keyboard reach the host as the bytes the line carries.
TEST_F(DesktopTest, KeysReachTheHostAsBytes) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  host.makeSlaveRaw();
  ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
  ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  desktop_->screenshot("1-opened");
  struct Case {
    const char* keys;
    std::string bytes;
  };
  const Case cases[] = {
      {"Return", "\r"},
      {"space", " "},
      {"Tab", "\t"},
      {"BackSpace", "\b"},
      {"ctrl+c", "\x03"},
      {"ctrl+d", "\x04"},
      {"ctrl+z", "\x1a"},
      {"ctrl+a", "\x01"},
      // The same key again, plain: not the text left by the key before.
      {"a", "a"},
      {"shift+a", "A"},
      {"a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(desktop_->run(std::string("xdotool key ") + c.keys));
    EXPECT_EQ(host.receive(c.bytes.size(), kBytesMs), c.bytes);
  }
}

// Japanese text typed reaches the host in the port's line code, both as a
// kana key (the key event carries the text) and as the input method's
// commit (the toolkit's compose input method, fed by a compose table of
// the test's own, commits the text to the window).
TEST_F(DesktopTest, JapaneseTextReachesTheHostInTheLineCode) {
  struct Code {
    const char* name;
    DWORD code;
    std::string a;   // HIRAGANA LETTER A
    std::string ka;  // HIRAGANA LETTER KA
  };
  const Code codes[] = {{"EUC", 4, "\xa4\xa2", "\xa4\xab"},
                        {"Shift-JIS", 5, "\x82\xa0", "\x82\xa9"}};
  const std::string compose = home_ / "compose";
  {
    FILE* table = std::fopen(compose.c_str(), "w");
    ASSERT_NE(table, nullptr);
    std::fputs("<Multi_key> <k> <a> : \"\xe3\x81\x8b\"\n", table);  // ka, in UTF-8
    std::fclose(table);
  }
  // The kana and the compose key are on keys of their own before the
  // program starts (a key mapped for one stroke races the program's
  // reading of the new map).
  for (unsigned long symbol : {kHiraganaA, kMultiKey}) {
    ASSERT_TRUE(desktop_->mapKeySymbol(symbol)) << "no spare key";
  }
  for (const Code& code : codes) {
    SCOPED_TRACE(code.name);
    qor::testing::PtyPair host;
    ASSERT_TRUE(host.ok());
    host.makeSlaveRaw();
    storeValue("Port1", "DBCS", code.code);
    ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()},
                                      {"LANG", "C.UTF-8"},
                                      {"QT_IM_MODULE", "compose"},
                                      {"XCOMPOSEFILE", compose}}));
    ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
    // The kana is on a key of its own, as on a kana keyboard.
    ASSERT_TRUE(desktop_->run("xdotool key U3042"));
    EXPECT_EQ(host.receive(code.a.size(), kBytesMs), code.a) << "typed kana";
    ASSERT_TRUE(desktop_->run("xdotool key Multi_key k a"));
    EXPECT_EQ(host.receive(code.ka.size(), kBytesMs), code.ka) << "input method's commit";
    desktop_->screenshot(std::string("typed-") + (code.code == 4 ? "euc" : "sjis"));
    kill(program_->pid(), SIGTERM);
    EXPECT_TRUE(exitedWithZero(program_->waitForExit(kExitMs)));
    program_.reset();
  }
}

// The window manager's close (its key and its close button) and SIGTERM
// end the program with exit code 0, its settings saved: the terminal
// window's place is the one it had on the screen.
TEST_F(DesktopTest, EndingFromTheDesktopSavesTheSettings) {
  enum class Ending { kCloseKey, kCloseButton, kTerminate };
  struct Case {
    const char* name;
    Ending ending;
  };
  const Case cases[] = {{"close-key", Ending::kCloseKey},
                        {"close-button", Ending::kCloseButton},
                        {"sigterm", Ending::kTerminate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::testing::PtyPair host;
    ASSERT_TRUE(host.ok());
    host.makeSlaveRaw();
    ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
    ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
    const Area client = desktop_->clientArea(terminal_);
    const Area frame = desktop_->frameArea(terminal_);
    desktop_->screenshot(std::string(c.name) + "-1-opened");
    switch (c.ending) {
      case Ending::kCloseKey:
        ASSERT_TRUE(desktop_->run("xdotool key alt+F4"));
        break;
      case Ending::kCloseButton: {
        // The close button is the last one on the right of the title bar.
        const int x = frame.x + frame.width - 10;
        const int y = frame.y + (client.y - frame.y) / 2;
        ASSERT_TRUE(desktop_->run("xdotool mousemove " + std::to_string(x) + " " +
                                  std::to_string(y) + " click 1"));
        break;
      }
      case Ending::kTerminate:
        kill(program_->pid(), SIGTERM);
        break;
    }
    const int status = program_->waitForExit(kExitMs);
    desktop_->screenshot(std::string(c.name) + "-2-ended");
    EXPECT_TRUE(exitedWithZero(status)) << "status " << status << ", errors:\n"
                                        << qor::testing::contentsOf(home_ / "program-errors.txt");
    EXPECT_EQ(storedValue("WindowPosition\\RectPort1", "left"), client.x);
    EXPECT_EQ(storedValue("WindowPosition\\RectPort1", "top"), client.y);
    program_.reset();
    // The next run starts from no remembered place.
    RegDeleteKey(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\WindowPosition\\RectPort1");
    RegFlushKey(HKEY_CURRENT_USER);
  }
}

// The window manager places the terminal window with its frame, title bar
// included, on the screen.
TEST_F(DesktopTest, TerminalWindowFrameIsOnTheScreen) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
  ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  desktop_->screenshot("placed");
  const Area screen{0, 0, 1024, 768};
  const Area client = desktop_->clientArea(terminal_);
  const Area frame = desktop_->frameArea(terminal_);
  EXPECT_LT(frame.y, client.y) << "no title bar above the client area";
  EXPECT_GE(frame.x, screen.x);
  EXPECT_GE(frame.y, screen.y);
  EXPECT_LE(frame.x + frame.width, screen.x + screen.width);
  EXPECT_LE(frame.y + frame.height, screen.y + screen.height);
}

// The directory dialog opened from the menu bar by the keyboard: the
// typed row ends with a separator and is in the store as soon as Return
// has pressed OK.
TEST_F(DesktopTest, DirectoryDialogFromTheMenuStoresTheTypedRow) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
  ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  // Options, then Directories: the same access keys in both languages.
  // The window of ours that is neither the terminal window nor `other`.
  const auto another = [&](const std::string& other) {
    std::string found;
    waitUntil(
        [&] {
          for (const std::string& window : desktop_->windowsOf(program_->pid())) {
            if (window != terminal_ && window != other) found = window;
          }
          return !found.empty();
        },
        kWindowMs);
    return found;
  };
  ASSERT_TRUE(desktop_->run("xdotool key alt+o"));
  // The menu is open before its item's key comes (a loaded machine may be
  // slower than the typist).
  const std::string menu = another("");
  ASSERT_FALSE(menu.empty()) << "no menu";
  ASSERT_TRUE(desktop_->run("xdotool key d"));
  const std::string dialog = another(menu);
  ASSERT_FALSE(dialog.empty()) << "no dialog";
  desktop_->screenshot("1-directory-dialog");
  EXPECT_EQ(desktop_->transientFor(dialog), terminal_);
  ASSERT_TRUE(desktop_->focusWindow(dialog));
  // The log row has the focus: its end, then more typed.
  ASSERT_TRUE(desktop_->run("xdotool key End"));
  ASSERT_TRUE(desktop_->run("xdotool type --delay 30 logs"));
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  std::string expected;
  for (unsigned char c : home_.path() + "/logs/") {
    static const char digits[] = "0123456789abcdef";
    expected += digits[c >> 4];
    expected += digits[c & 15];
  }
  const std::string stored = "\"Log\"=1:" + expected + "00";
  const bool saved = waitUntil(
      [&] {
        return qor::testing::contentsOf(home_ / "registry").find(stored) != std::string::npos;
      },
      kScreenMs);
  desktop_->screenshot("2-stored");
  EXPECT_TRUE(saved) << qor::testing::contentsOf(home_ / "registry");
  const auto windows = desktop_->windowsOf(program_->pid());
  EXPECT_EQ(std::find(windows.begin(), windows.end(), dialog), windows.end()) << "still open";
}

// The start-up session's port does not open: a box above the terminal
// window says which port, which device and why, and how to start another
// way; the port dialog follows (above the terminal window too).  OK on a
// port that still does not open explains again; Cancel says that nothing
// was kept, and the program ends with its store as it was.
TEST_F(DesktopTest, StartUpPortThatDoesNotOpenIsExplained) {
  const std::string device = home_ / "no-such-tty";
  const std::string boxes = home_ / "boxes.txt";
  storeValue("Startup", "Port", 2);
  const std::string storeBefore = qor::testing::contentsOf(home_ / "registry");
  ASSERT_NO_FATAL_FAILURE(start(2, {{"QOR_COM2", device}, {"QOR_MESSAGE_BOX_DUMP", boxes}}));
  // The lines of the boxes' dump, once there are `count`.
  const auto boxTexts = [&](size_t count) {
    std::vector<std::string> lines;
    waitUntil(
        [&] {
          lines.clear();
          std::string text = qor::testing::contentsOf(boxes);
          for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
          return lines.size() >= count;
        },
        kWindowMs);
    return lines;
  };
  // The window of ours other than the terminal window, once there is one
  // (and `gone` is gone).
  const auto otherWindow = [&](const std::string& gone) {
    std::string found;
    waitUntil(
        [&] {
          found.clear();
          for (const std::string& window : desktop_->windowsOf(program_->pid())) {
            if (window == gone) return false;
            if (window != terminal_) found = window;
          }
          return !found.empty();
        },
        kWindowMs);
    return found;
  };
  // Whether the screen shows a box's face with its text in its client
  // area: most pixels one light colour (the face), some dark ones (the
  // text).  A box that never reached the screen is one colour, black.
  const auto faceShown = [&](const std::string& window) {
    const Area client = desktop_->clientArea(window);
    const desktop::ScreenPixels screen = desktop_->grab();
    if (screen.pixels.empty() || client.width <= 0 || client.height <= 0 || client.x < 0 ||
        client.y < 0 || client.x + client.width > screen.width ||
        client.y + client.height > screen.height) {
      return false;
    }
    const auto dark = [](uint32_t pixel) {
      return (pixel >> 16 & 0xFF) < 0x40 && (pixel >> 8 & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
    };
    std::map<uint32_t, long> counts;
    long darkCount = 0;
    for (int y = client.y; y < client.y + client.height; ++y) {
      for (int x = client.x; x < client.x + client.width; ++x) {
        const uint32_t pixel = screen.at(x, y);
        ++counts[pixel];
        if (dark(pixel)) ++darkCount;
      }
    }
    const auto face =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const long all = static_cast<long>(client.width) * client.height;
    return !dark(face->first) && face->second * 2 > all && darkCount * 100 > all &&
           darkCount * 4 < all;
  };
  const auto above = [&](const std::string& window) {
    const auto order = desktop_->stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    const auto terminalAt = std::find(order.begin(), order.end(), terminal_);
    return at != order.end() && terminalAt != order.end() && at > terminalAt;
  };
  const auto press = [&](const std::string& window, const char* key) {
    ASSERT_TRUE(desktop_->focusWindow(window));
    ASSERT_TRUE(desktop_->run(std::string("xdotool key ") + key));
  };

  std::vector<std::string> texts = boxTexts(1);
  ASSERT_EQ(texts.size(), 1u) << "no box before the port dialog";
  std::string box = otherWindow("");
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(waitUntil([&] { return faceShown(box); }, kScreenMs)) << "the box does not show";
  desktop_->screenshot("1-explained");
  EXPECT_TRUE(above(box)) << "the box is below the terminal window";
  for (const std::string& part : {std::string("COM2"), device, std::string("QOR_COM2"),
                                  std::string("No such file or directory")}) {
    EXPECT_NE(texts[0].find(part), std::string::npos) << "no " << part << " in " << texts[0];
  }
  EXPECT_TRUE(texts[0].find("Network") != std::string::npos ||
              texts[0].find("ネットワーク") != std::string::npos)
      << "no network item named in " << texts[0];

  // Its OK brings the port dialog; the dialog's OK on the same port
  // explains again.
  ASSERT_NO_FATAL_FAILURE(press(box, "Return"));
  std::string dialog = otherWindow(box);
  ASSERT_FALSE(dialog.empty()) << "no port dialog";
  desktop_->screenshot("2-port-dialog");
  EXPECT_TRUE(above(dialog)) << "the port dialog is below the terminal window";
  ASSERT_NO_FATAL_FAILURE(press(dialog, "Return"));
  texts = boxTexts(2);
  ASSERT_EQ(texts.size(), 2u) << "OK on the same port was not explained again";
  EXPECT_EQ(texts[1], texts[0]);
  box = otherWindow(dialog);
  ASSERT_FALSE(box.empty());
  // This box and the next lie wholly over the terminal window.
  EXPECT_TRUE(waitUntil([&] { return faceShown(box); }, kScreenMs)) << "the box does not show";
  desktop_->screenshot("3-explained-again");

  // Cancel in the next dialog: nothing kept, and the program ends.
  ASSERT_NO_FATAL_FAILURE(press(box, "Return"));
  dialog = otherWindow(box);
  ASSERT_FALSE(dialog.empty()) << "no port dialog the second time";
  ASSERT_NO_FATAL_FAILURE(press(dialog, "Escape"));
  texts = boxTexts(3);
  ASSERT_EQ(texts.size(), 3u) << "Cancel said nothing";
  EXPECT_NE(texts[2].find("COM2"), std::string::npos) << texts[2];
  EXPECT_TRUE(texts[2].find("No setting was kept") != std::string::npos ||
              texts[2].find("設定は何も保存していません") != std::string::npos)
      << texts[2];
  box = otherWindow(dialog);
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(waitUntil([&] { return faceShown(box); }, kScreenMs)) << "the box does not show";
  desktop_->screenshot("4-nothing-kept");
  ASSERT_NO_FATAL_FAILURE(press(box, "Return"));
  EXPECT_TRUE(exitedWithZero(program_->waitForExit(kExitMs)));
  EXPECT_EQ(qor::testing::contentsOf(home_ / "registry"), storeBefore) << "the store changed";
}

// The directory window opened with the terminal window comes above it,
// wholly on the screen: from no remembered place, and from one remembered
// off the screen's edges.
TEST_F(DesktopTest, DirectoryWindowOpensOnTheScreenAboveTheTerminalWindow) {
  struct Case {
    const char* name;
    bool remembered;
    DWORD x, y, width, height;
  };
  const Case cases[] = {
      {"default", false, 0, 0, 0, 0},
      {"off-right-bottom", true, 900, 700, 500, 400},
      {"off-left-top", true, static_cast<DWORD>(-300), static_cast<DWORD>(-200), 500, 400},
      {"larger-than-screen", true, 10, 10, 1500, 1000}};
  storeText("Startup", "NetSelect", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKey(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\WindowPosition\\RectNetSelect");
    if (c.remembered) {
      storeValue("WindowPosition\\RectNetSelect", "left", c.x);
      storeValue("WindowPosition\\RectNetSelect", "top", c.y);
      storeValue("WindowPosition\\RectNetSelect", "right", c.width);
      storeValue("WindowPosition\\RectNetSelect", "bottom", c.height);
    }
    qor::testing::PtyPair host;
    ASSERT_TRUE(host.ok());
    ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
    std::string directory;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const char* title : {"Connection Directory", "接続先"}) {
            if (directory.empty()) directory = desktop_->windowOf(program_->pid(), title);
          }
          return !directory.empty();
        },
        kWindowMs))
        << "no directory window";
    // Placed and stacked once the window manager has framed it.
    Area frame;
    bool placed = waitUntil(
        [&] {
          frame = desktop_->frameArea(directory);
          return frame.y < desktop_->clientArea(directory).y;
        },
        kWindowMs);
    desktop_->screenshot(std::string(c.name) + "-opened");
    EXPECT_TRUE(placed) << "no frame";
    const Area screen{0, 0, 1024, 768};
    EXPECT_GE(frame.x, screen.x);
    EXPECT_GE(frame.y, screen.y);
    EXPECT_LE(frame.x + frame.width, screen.x + screen.width);
    EXPECT_LE(frame.y + frame.height, screen.y + screen.height);
    const auto order = desktop_->stacking();
    const auto directoryAt = std::find(order.begin(), order.end(), directory);
    const auto terminalAt = std::find(order.begin(), order.end(), terminal_);
    ASSERT_NE(directoryAt, order.end());
    ASSERT_NE(terminalAt, order.end());
    EXPECT_GT(directoryAt - order.begin(), terminalAt - order.begin())
        << "the directory window is below the terminal window";
    kill(program_->pid(), SIGTERM);
    EXPECT_TRUE(exitedWithZero(program_->waitForExit(kExitMs)));
    program_.reset();
  }
}

// The key-assignment dialog opened from the menu bar and used by the
// keyboard alone: the arrow keys choose a key and its command, the typed
// characters follow, and Return's OK writes QOR.KEY at once.
TEST_F(DesktopTest, KeyDialogFromTheMenuWritesTheKeyFile) {
  qor::testing::PtyPair host;
  ASSERT_TRUE(host.ok());
  ASSERT_NO_FATAL_FAILURE(start(1, {{"QOR_COM1", host.name()}}));
  ASSERT_TRUE(desktop_->focusWindow(terminal_)) << "the terminal window never took the focus";
  // Options, then Key assignment: the same access keys in both languages.
  ASSERT_TRUE(desktop_->run("xdotool key alt+o"));
  ASSERT_TRUE(desktop_->run("xdotool key k"));
  // The dialog is the window the manager keeps above the terminal window
  // (the menu's own window may still be up for a moment).
  std::string dialog;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const std::string& window : desktop_->windowsOf(program_->pid())) {
          if (window != terminal_ && desktop_->transientFor(window) == terminal_) dialog = window;
        }
        return !dialog.empty();
      },
      kWindowMs))
      << "no dialog kept above the terminal window";
  desktop_->screenshot("1-key-dialog");
  ASSERT_TRUE(desktop_->focusWindow(dialog));
  // The key list has the focus: the second key (F2, "run a program"),
  // then the next command (send mail), then its characters CR and LF.
  ASSERT_TRUE(desktop_->run("xdotool key Down Tab Down Tab Tab End BackSpace BackSpace BackSpace"));
  ASSERT_TRUE(desktop_->run("xdotool type --delay 30 2573"));
  desktop_->screenshot("2-changed");
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  const std::string keyFile = home_ / "QOR.KEY";
  // Key 0 as it was, key 1 changed, key 2 as it was.
  const std::string expected = "1317\r\n1280\r\n255,0\r\n1358\r\n1280\r\n13,10\r\n1300\r\n";
  const bool written = waitUntil(
      [&] { return qor::testing::contentsOf(keyFile).rfind(expected, 0) == 0; }, kScreenMs);
  desktop_->screenshot("3-stored");
  EXPECT_TRUE(written) << qor::testing::contentsOf(keyFile);
  const auto windows = desktop_->windowsOf(program_->pid());
  EXPECT_EQ(std::find(windows.begin(), windows.end(), dialog), windows.end()) << "still open";
}

}  // namespace
