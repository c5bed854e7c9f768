/*
 * Gives each test its own running set of program services and takes it down again. SetUp points
 * the environment at a temporary folder, then loads resources, global blocks, the core driver, its
 * timer and the settings in that order. A test then asks for a pty, which is published through a
 * QOR_COMn variable, before it opens the window of that session. TearDown destroys the windows
 * first, then unloads the libraries and frees the blocks, and drops the ptys last.
 */
#include "terminal_test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/screen_session.h"
#include "testsupport/message_pump.h"
#include "testsupport/programs.h"
#include "win/testing.h"

namespace termtest {

std::string convertWith(const std::string& command, const std::string& utf8) {
  // The first word of the command is the program to look for; "nkf -s" looks for "nkf".
  const std::string program = command.substr(0, command.find(' '));
  if (!qor::testing::haveProgram(program)) return "";
  qor::testing::TempFolder folder("qortermconv");
  const std::string input = folder / "in";
  if (FILE* f = fopen(input.c_str(), "wb")) {
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
  }
  std::string out;
  if (FILE* p = popen((command + " < " + input).c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A failing converter may have written part of its output, which is dropped so that callers
    // see either a whole result or an empty string.
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

void TerminalTest::SetUp() {
  limit_ = std::make_unique<qor::testing::TimeLimit>(120000);  // a test that hangs ends the program
  folder_ = std::make_unique<qor::testing::TempFolder>("qorterm");
  ASSERT_TRUE(folder_->ok());
  setenv("QORDIR", folder_->path().c_str(), 1);
  setenv("QOR_REGISTRY_FILE", (*folder_ / "registry").c_str(), 1);
  const std::string run = *folder_ / "run";
  mkdir(run.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  // Message boxes and beeps recorded by an earlier test are taken here and thrown away.
  TakeMessageBoxRecords();
  TakeBeepRecords();
  topLevelWindowCount = 0;
  // A window opened through the program's first-window path installs the
  // status bar's maker; each test starts without it.
  paneMakers.commandIconBar = nullptr;
  programEnd = shutDown;  // as start-up sets it: the last window ends the services
  ASSERT_EQ(loadResourceLibrary(), 1);
  ASSERT_EQ(allocGlobalBlocks(), 1);
  // QOR.INI has to be written before readDriverName; without a core name no file is made.
  if (const char* core = coreName()) {
    if (FILE* ini = fopen((*folder_ / "QOR.INI").c_str(), "wb")) {
      fprintf(ini, "[Driver]\r\nCOMM=%s\r\n", core);
      fclose(ini);
    }
  }
  readDriverName();
  ASSERT_EQ(bindCoreDriver(), 1);
  ASSERT_EQ(startCoreTimer(), 1);
  loadSettings();
  // The sessions decode VT100 sequences (the stored default decodes none).
  for (int i = 0; i < kSessionCount; ++i) Settings.Port[i].Escape = ESCAPE_TYPE_VT100;
}

void TerminalTest::TearDown() {
  // Windows still open go; the last one ends the program's services.
  for (int session = 1; session <= kSessionCount; ++session) {
    // Destroying the last window ends the services and can clear coreInstance, so it is tested
    // again before each call into the core.
    if (coreInstance == nullptr) break;
    if (HWND w = core.GetPortWindow(session)) DestroyWindow(w);
  }
  unloadLibraries();
  freeGlobalBlocks();
  MSG msg;
  // Messages left in the queue would otherwise reach the next test.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  ptys_.clear();
  for (int com = 1; com <= kSessionCount; ++com)
    unsetenv(("QOR_COM" + std::to_string(com)).c_str());
  RegFlushKey(HKEY_CURRENT_USER);
  limit_.reset();
}

qor::testing::PtyPair* TerminalTest::ptyFor(int com) {
  auto pty = std::make_unique<qor::testing::PtyPair>();
  if (!pty->ok()) return nullptr;
  // Raw mode keeps the terminal driver from echoing or translating bytes, so a carriage return
  // arrives as one.
  pty->makeSlaveRaw();
  setenv(("QOR_COM" + std::to_string(com)).c_str(), pty->name().c_str(), 1);
  // The list owns the pty. The returned pointer stays good when the list grows, since only the
  // unique_ptrs move, and ends with TearDown.
  ptys_.push_back(std::move(pty));
  return ptys_.back().get();
}

TerminalWindow* TerminalTest::open(int session) {
  HWND hwnd = TerminalWindow::open(session, SW_SHOWNORMAL);
  EXPECT_NE(hwnd, nullptr) << "session " << session;
  return hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
}

bool TerminalTest::pumpUntil(const std::function<bool()>& done, int limitMs) {
  return qor::testing::pumpUntil(done, limitMs);
}

std::string TerminalTest::row(TerminalWindow* window, int r) const {
  const ScreenPane* pane = window->screenModel();
  return pane != nullptr ? screenRowText(*pane, r) : "<no pane>";
}

std::string TerminalTest::showOn(TerminalWindow* window, int com, const std::string& bytes, int r,
                                 const std::string& expected) {
  qor::testing::PtyPair* pty = nullptr;
  for (auto& p : ptys_) {
    // The list is in order of creation, not of COM number, so the pty is found by comparing its
    // device name with the one QOR_COMn holds.
    const char* mapped = getenv(("QOR_COM" + std::to_string(com)).c_str());
    if (mapped != nullptr && p->name() == mapped) pty = p.get();
  }
  if (pty == nullptr) return "<no pty>";
  pty->send(bytes, 2000);
  pumpUntil([&] { return row(window, r) == expected; });
  // Read again after the wait, so on a timeout the caller's comparison shows what the row really
  // held.
  return row(window, r);
}

void TerminalTest::closeWindow(TerminalWindow* window) {
  HWND hwnd = window->window();
  SendMessage(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace termtest
