// External programs, the external editor, macro files and dropped files of
// a terminal window on a pty.  The programs are small scripts that record
// the arguments they were given, one per line, so each test sees exactly
// what arrived; a program left running writes into a FIFO the test reads,
// the editor the window waits for writes into a plain file.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program/first_windows.h"
#include "shell/dialog_support.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/panes.h"
#include "terminal/session_programs.h"
#include "terminal_test_support.h"
#include "testsupport/files.h"
#include "win/programs.h"
#include "win/testing.h"

namespace {

using termtest::TerminalTest;

struct RecordingMacros : MacroEngine {
  std::vector<std::string> loads;  // "file|name", "-" for a null
  int load(LPCSTR fileName, LPCSTR nameAndArguments) override {
    loads.push_back(std::string(fileName != nullptr ? fileName : "-") + "|" +
                    (nameAndArguments != nullptr ? nameAndArguments : "-"));
    return 1;
  }
};

class SessionProgramsTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    if (HasFatalFailure()) return;
    fifo_ = *folder_ / "record";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    recorder_ = writeScript(
        "recorder", "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " + quoted(fifo_));
  }
  void TearDown() override {
    if (window_ != nullptr && terminalWindowOf(window_->window()) != nullptr)
      window_->macroEngine = nullptr;
    TerminalTest::TearDown();
  }

  static std::string quoted(const std::string& path) { return "'" + path + "'"; }
  std::string writeScript(const std::string& name, const std::string& body) {
    const std::string path = *folder_ / name;
    std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }
  // The session's window as the program opens it, with a recording macro
  // engine.
  TerminalWindow* openWindow() {
    pty_ = ptyFor(1);
    if (pty_ == nullptr) return nullptr;
    HWND hwnd = createFirstTerminalWindow(1, SW_SHOWNORMAL);
    window_ = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window_ != nullptr) window_->macroEngine = &macros_;
    return window_;
  }
  void command(UINT id) { SendMessage(window_->window(), WM_COMMAND, id, 0); }
  // What the recorder wrote (waits for it).
  std::vector<std::string> recorded() {
    std::ifstream in(fifo_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What the window sent to the line, pumped until `count` bytes came.
  std::string sentToLine(size_t count) {
    std::string got;
    pumpUntil([&] {
      pollfd p{pty_->master(), POLLIN, 0};
      while (got.size() < count && poll(&p, 1, 0) > 0) {
        char buffer[256];
        const ssize_t n = read(pty_->master(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
      return got.size() >= count;
    });
    return got;
  }

  std::string fifo_, recorder_;
  qor::testing::PtyPair* pty_ = nullptr;
  TerminalWindow* window_ = nullptr;
  RecordingMacros macros_;
};

TEST(CommandWords, EachWordComesBackAsItWasGiven) {
  const char* words[] = {"plain",      "two words",       "-n",
                         "say \"hi\"", "C:\\dir\\",       "a\\\"b",
                         "",           "$HOME;rm *|&`x`", "\\\\server\\share"};
  std::string line = "editor";
  std::vector<std::string> expected = {"editor"};
  for (const char* w : words) {
    appendCommandWord(line, w);
    expected.push_back(w);
  }
  EXPECT_EQ(QorSplitCommandLine(line), expected) << line;
}

TEST_F(SessionProgramsTest, ExecuteEntriesStartProgramsOrMacros) {
  ASSERT_NE(openWindow(), nullptr);
  // The script's path has no blanks: it is given bare.
  lstrcpyn(Settings.Execute[0].name, (recorder_ + " -x \"a b\" $HOME;ls").c_str(), kPathValueBytes);
  Settings.Execute[0].kind = 0;
  lstrcpyn(Settings.Execute[1].name, "hello arg1 arg2", kPathValueBytes);
  Settings.Execute[1].kind = 1;
  Settings.Execute[2].name[0] = '\0';
  Settings.Execute[2].kind = 1;
  command(CMD_EXECUTE_FIRST + 2);
  command(CMD_EXECUTE_FIRST + 1);
  command(CMD_EXECUTE_FIRST + 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"-x", "a b", "$HOME;ls"}));
  EXPECT_EQ(macros_.loads, std::vector<std::string>{"-|hello arg1 arg2"});
}

TEST_F(SessionProgramsTest, EditLogGivesTheLogPathAsOneArgument) {
  ASSERT_NE(openWindow(), nullptr);
  lstrcpyn(Settings.FileName.Editor, (recorder_ + " --wait").c_str(), kPathValueBytes);
  lstrcpyn(Settings.Directory.Log, "/var/log dir", kPathValueBytes);
  struct Case {
    std::string logName;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"my log.txt", {"--wait", "/var/log dir/my log.txt"}},
      {"/abs/\"q\" -x;$(id).log", {"--wait", "/abs/\"q\" -x;$(id).log"}},
      {"-dash", {"--wait", "/var/log dir/-dash"}},
  };
  for (const Case& c : cases) {
    lstrcpyn(window_->logName, c.logName.c_str(), sizeof window_->logName);
    command(CMD_EDIT_LOG);
    EXPECT_EQ(recorded(), c.arguments) << c.logName;
  }
  // No log name, no editor, a path too long for a file: nothing starts
  // (the next run's record is the first to come).
  window_->logName[0] = '\0';
  command(CMD_EDIT_LOG);
  lstrcpyn(window_->logName, std::string(250, 'n').c_str(), sizeof window_->logName);
  command(CMD_EDIT_LOG);
  const std::string editor = Settings.FileName.Editor;
  Settings.FileName.Editor[0] = '\0';
  lstrcpyn(window_->logName, "x.log", sizeof window_->logName);
  command(CMD_EDIT_LOG);
  command(CMD_RUN_EDITOR);
  lstrcpyn(Settings.FileName.Editor, editor.c_str(), kPathValueBytes);
  command(CMD_RUN_EDITOR);
  EXPECT_EQ(recorded(), std::vector<std::string>{"--wait"});
}

TEST_F(SessionProgramsTest, EditAndSendWaitsForTheEditorAndSendsItsText) {
  ASSERT_NE(openWindow(), nullptr);
  const std::string seen = *folder_ / "seen";
  const std::string editor =
      writeScript("editor", "stat -c %a \"$1\" > " + quoted(seen) +
                                "\nprintf 'line one\\r\\nline two\\r\\n' > \"$1\"");
  lstrcpyn(Settings.FileName.Editor, editor.c_str(), kPathValueBytes);
  command(CMD_EDIT_AND_SEND);
  // The temporary file was the user's alone.
  EXPECT_EQ(qor::testing::contentsOf(seen), "600\n");
  const std::string expected = "line one\rline two\r";
  EXPECT_EQ(sentToLine(expected.size()), expected);
}

TEST_F(SessionProgramsTest, EditAndSendSendsNothingWithoutTheFile) {
  ASSERT_NE(openWindow(), nullptr);
  const std::string seen = *folder_ / "seen";
  const std::string editor = writeScript("remover", "rm -f \"$1\"; echo done > " + quoted(seen));
  lstrcpyn(Settings.FileName.Editor, editor.c_str(), kPathValueBytes);
  command(CMD_EDIT_AND_SEND);
  EXPECT_EQ(qor::testing::contentsOf(seen), "done\n");
  // An editor that cannot be started: nothing either.
  lstrcpyn(Settings.FileName.Editor, "qor-no-such-editor", kPathValueBytes);
  command(CMD_EDIT_AND_SEND);
  // Only the marker sent afterwards reaches the line.
  window_->sendChar('!');
  EXPECT_EQ(sentToLine(1), "!");
}

// A window that writes one byte to a descriptor when it gets WM_USER: a
// message queued behind another one releases a waiting program only once
// that other message has been handled.
int releaseDescriptor = -1;
LRESULT CALLBACK releaseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return write(releaseDescriptor, "g", 1) == 1;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(SessionProgramsTest, ACloseWhileTheEditorRunsComesAfterItAndSendsNothing) {
  ASSERT_NE(openWindow(), nullptr);
  const std::string go = *folder_ / "go";
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  const std::string kept = *folder_ / "kept";
  const std::string editor =
      writeScript("editor", "head -c 1 " + quoted(go) +
                                " >/dev/null\nprintf 'never sent\\r\\n' > \"$1\"\nprintf '%s' "
                                "\"$1\" > " +
                                quoted(kept));
  lstrcpyn(Settings.FileName.Editor, editor.c_str(), kPathValueBytes);
  releaseDescriptor = ::open(go.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(releaseDescriptor, 0);
  WNDCLASS wc{};
  wc.lpfnWndProc = releaseProc;
  wc.lpszClassName = "QorEditorRelease";
  RegisterClass(&wc);
  HWND release = CreateWindowEx(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(release, nullptr);
  // The user closes the window while the editor runs: the close is handled
  // first, then the editor is let go.
  HWND hwnd = window_->window();
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  PostMessage(release, WM_USER, 0, 0);
  command(CMD_EDIT_AND_SEND);
  // The editor has ended; its file is gone and the window closes now.
  const std::string temporary = qor::testing::contentsOf(kept);
  ASSERT_FALSE(temporary.empty());
  EXPECT_FALSE(std::filesystem::exists(temporary));
  ASSERT_TRUE(pumpUntil([&] { return terminalWindowOf(hwnd) == nullptr; }));
  window_ = nullptr;
  pollfd p{pty_->master(), POLLIN, 0};
  char byte = 0;
  EXPECT_FALSE(poll(&p, 1, 0) > 0 && read(pty_->master(), &byte, 1) == 1)
      << "the edited text was sent to a closing window's line";
  DestroyWindow(release);
  close(releaseDescriptor);
}

TEST_F(SessionProgramsTest, CommandShellWithoutATerminalProgramStartsNothing) {
  ASSERT_NE(openWindow(), nullptr);
  const char* path = getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  // A desktop terminal that records how it was started.
  const std::string bin = *folder_ / "bin";
  mkdir(bin.c_str(), 0700);
  const std::string terminal = bin + "/x-terminal-emulator";
  std::ofstream(terminal) << "#!/bin/sh\necho started \"$#\" > " << quoted(fifo_) << "\n";
  chmod(terminal.c_str(), 0700);
  setenv("PATH", "/nonexistent", 1);
  command(CMD_COMMAND_SHELL);
  setenv("PATH", bin.c_str(), 1);
  command(CMD_COMMAND_SHELL);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(recorded(), std::vector<std::string>{"started 0"});
}

// Dropped files take the action of their extension's entry: 1 a macro,
// 2 sent as text, others nothing; no extension entry 0, an unknown one
// entry 1.  Each file sent holds its own name, so the line shows which.
TEST_F(SessionProgramsTest, DroppedFilesFollowTheExtensionTable) {
  ASSERT_NE(openWindow(), nullptr);
  std::memset(Settings.Extension, 0, sizeof Settings.Extension);
  Settings.Extension[0] = {"", 2};
  Settings.Extension[1] = {"", 1};
  Settings.Extension[2] = {"TXT", 2};
  Settings.Extension[3] = {"mbc", 1};
  Settings.Extension[4] = {"doc", 0};
  const std::string dotted = *folder_ / "dot.ted";
  mkdir(dotted.c_str(), 0700);
  struct Case {
    std::string path;
    bool sent;   // its text reaches the line
    bool macro;  // it is run as a macro
  };
  const Case cases[] = {
      {dotted + "/README", true, false},     {*folder_ / "notes.txt", true, false},
      {*folder_ / "run.MBC", false, true},   {*folder_ / "data.zzz", false, true},
      {*folder_ / "page.html", false, true}, {*folder_ / "memo.Doc", false, false},
  };
  std::string expectedLine;
  std::vector<std::string> expectedMacros;
  for (const Case& c : cases) {
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    std::ofstream(c.path) << name << "\r\n";
    ASSERT_TRUE(SimulateFileDrop(window_->window(), {c.path}, 10, 10)) << c.path;
    ASSERT_TRUE(pumpUntil([&] {
      MSG msg;
      return !PeekMessage(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_NOREMOVE);
    }));
    if (c.sent) expectedLine += name + "\r";
    if (c.macro) expectedMacros.push_back(c.path + "|-");
  }
  window_->sendChar('!');
  expectedLine += "!";
  EXPECT_EQ(sentToLine(expectedLine.size()), expectedLine);
  EXPECT_EQ(macros_.loads, expectedMacros);
  EXPECT_EQ(window_->openDroppedFile(""), 0);
}

}  // namespace

namespace {

// The first shown popup menu, or the first active dialog, of this thread
// as a timer finds it; a picture of it when QOR_TEST_PNG_DIR is set.
struct ShownWindow {
  static HWND& found() {
    static HWND hwnd = nullptr;
    return hwnd;
  }
  static void savePicture(HWND hwnd, const std::string& what) {
    const char* dir = std::getenv("QOR_TEST_PNG_DIR");
    if (dir == nullptr) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." + what + ".png";
    EXPECT_TRUE(SaveWindowImage(hwnd, name)) << name;
  }
};

TEST_F(SessionProgramsTest, RightButtonWithNothingToCancelShowsTheTerminalPopup) {
  ASSERT_NE(openWindow(), nullptr);
  HMENU menu = TerminalWindow::terminalPopupMenu();
  ASSERT_NE(menu, nullptr);
  const UINT ids[] = {CMD_POPUP_SEND_BREAK, CMD_HANG_UP, CMD_PASTE};
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetMenuItemID(menu, i), ids[i]);
    char text[64] = "", caption[64] = "";
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    loadText(0x6600 + i, caption, sizeof caption);
    EXPECT_NE(caption[0], '\0');
    EXPECT_STREQ(text, caption);
  }
  DestroyMenu(menu);
  for (UINT message : {WM_RBUTTONUP, WM_RBUTTONDBLCLK}) {
    ShownWindow::found() = nullptr;
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
      if (ShownWindow::found() != nullptr) return;
      EnumWindows(
          [](HWND hwnd, LPARAM) {
            char name[64] = "";
            GetClassName(hwnd, name, sizeof name);
            if (std::string(name) == "QorMenuPopup" && IsWindowVisible(hwnd))
              ShownWindow::found() = hwnd;
            return TRUE;
          },
          0);
      if (ShownWindow::found() == nullptr) return;
      ShownWindow::savePicture(ShownWindow::found(), "popup");
      EndMenu();
    });
    window_->clickTaken = 0;
    SendMessage(window_->window(), message, 0, 0);
    KillTimer(nullptr, timer);
    EXPECT_NE(ShownWindow::found(), nullptr) << message;
    EXPECT_EQ(window_->clickTaken, 1);
  }
}

TEST_F(SessionProgramsTest, RunProgramStartsTheTypedLine) {
  ASSERT_NE(openWindow(), nullptr);
  static std::string typed;
  typed = recorder_ + " \"a b\" -v";
  ShownWindow::found() = nullptr;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND active = GetActiveWindow();
    if (ShownWindow::found() != nullptr || active == nullptr || !HasShownSurface(active)) return;
    char title[64] = "";
    GetWindowText(active, title, sizeof title);
    if (std::string(title) != "起動ファイル名") return;
    ShownWindow::found() = active;
    SetDlgItemText(active, kTextInputEdit, typed.c_str());
    RedrawWindow(active, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ShownWindow::savePicture(active, "box");
    SendMessage(active, WM_COMMAND, IDOK, 0);
  });
  command(CMD_RUN_PROGRAM);
  KillTimer(nullptr, timer);
  ASSERT_NE(ShownWindow::found(), nullptr);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"a b", "-v"}));
}

}  // namespace

namespace {

// Mail goes through the core to a MAPI32 that records each call into a
// file: the install folder the test gives the core holds the program's
// modules with the recorder as MAPI32.
class SessionMailTest : public SessionProgramsTest {
 protected:
  void SetUp() override {
    const char* bin = getenv("QOR_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "the tests run with QOR_BIN_DIR";
    savedBin_ = bin;
    install_ = std::make_unique<qor::testing::TempFolder>("qormailbin");
    for (const auto& entry : std::filesystem::directory_iterator(savedBin_)) {
      const std::string name = entry.path().filename().string();
      if (name != "MAPI32.so") std::filesystem::create_symlink(entry.path(), *install_ / name);
    }
    std::filesystem::create_symlink(QOR_MAPI32_RECORDER, *install_ / "MAPI32.so");
    setenv("QOR_BIN_DIR", install_->path().c_str(), 1);
    record_ = *install_ / "record";
    setenv("QOR_MAPI32_RECORD_FILE", record_.c_str(), 1);
    SessionProgramsTest::SetUp();
  }
  void TearDown() override {
    SessionProgramsTest::TearDown();
    setenv("QOR_BIN_DIR", savedBin_.c_str(), 1);
    unsetenv("QOR_MAPI32_RECORD_FILE");
  }
  // The recorded send lines, up to the originator.
  std::vector<std::string> sends() {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("send ", 0) != 0) continue;
      const size_t from = line.find(" subject=");
      const size_t to = line.find(" type=");
      lines.push_back(line.substr(from + 1, to - from - 1));
    }
    return lines;
  }

  std::string savedBin_, record_;
  std::unique_ptr<qor::testing::TempFolder> install_;
};

struct MailEditor : LineEditor {
  void takeText(HGLOBAL* first, HGLOBAL* rest) override {
    *first = block("Subject line");
    *rest = block("Body; \"quoted\" text");
  }
  static HGLOBAL block(const char* text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
    GlobalUnlock(h);
    return h;
  }
};

TEST_F(SessionMailTest, TheLineEditorsTextIsMailed) {
  ASSERT_NE(openWindow(), nullptr);
  lstrcpyn(Settings.Mail.Address, "me@example.org", sizeof Settings.Mail.Address);
  MailEditor editor;
  window_->lineEditorWindow = &editor;
  command(CMD_SEND_MAIL);
  window_->lineEditorWindow = nullptr;
  command(CMD_SEND_MAIL);
  EXPECT_EQ(sends(),
            (std::vector<std::string>{"subject=\"Subject line\" text=\"Body; \"quoted\" text\"",
                                      "subject=(null) text=(null)"}));
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

}  // namespace
