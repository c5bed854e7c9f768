// Start-up with missing and failing libraries, up to the first window.
#include <cstring>
#include <string>
#include <vector>

#include "directory/net_select.h"
#include "directory/call_log.h"
#include "directory/session_records.h"
#include "program/first_windows.h"
#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/services.h"
#include "startup_fixture.h"
#include "testsupport/message_pump.h"

namespace {

// The resource library's text of an id, read from the library itself.
std::string libraryText(UINT id) {
  HMODULE library = LoadLibrary("qorresjp.dll");
  if (library == nullptr) return "(no qorresjp)";
  auto load = reinterpret_cast<XLoadStringProc>(GetProcAddress(library, "XLoadString"));
  char text[256] = "";
  if (load != nullptr) load(id, text, sizeof text);
  FreeLibrary(library);
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Cancels, as the user would, the dialogs that come up while start-up
// runs (the port dialog of a first port that does not open) and keeps
// their captions.  It looks at the first message loop that runs.
class DialogCanceller {
 public:
  DialogCanceller() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandle(nullptr);
    windowClass.lpszClassName = "QorTestDialogCanceller";
    RegisterClass(&windowClass);
    captions().clear();
    window_ = CreateWindow("QorTestDialogCanceller", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandle(nullptr), nullptr);
    PostMessage(window_, kLook, 0, 0);
  }
  ~DialogCanceller() { DestroyWindow(window_); }
  static std::vector<std::string>& captions() {
    static std::vector<std::string> seen;
    return seen;
  }

 private:
  static constexpr UINT kLook = WM_APP + 7;
  static constexpr WPARAM kLooks = 1000;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kLook) return DefWindowProc(window, message, wParam, lParam);
    HWND dialog = nullptr;
    EnumWindows(
        [](HWND candidate, LPARAM found) -> BOOL {
          char name[16] = "";
          if (GetClassName(candidate, name, sizeof name) > 0 && std::strcmp(name, WC_DIALOG) == 0 &&
              IsWindowVisible(candidate) && IsWindowEnabled(candidate))
            *reinterpret_cast<HWND*>(found) = candidate;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) {
      if (wParam < kLooks) PostMessage(window, kLook, wParam + 1, 0);
      return 0;
    }
    char caption[128] = "";
    GetWindowText(dialog, caption, sizeof caption);
    captions().push_back(caption);
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessage(window, kLook, 0, 0);
    return 0;
  }
  HWND window_ = nullptr;
};

int run(const char* commandLine) {
  std::string line = commandLine;
  return startUp(SW_SHOWNORMAL, line.data());
}

class StartupSequence : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    setStartupValue("Japanese", "True");
  }
  // After a start-up that ended: nothing of the libraries stays.
  void expectUnloaded() {
    EXPECT_EQ(coreInstance, nullptr);
    EXPECT_EQ(resourceInstance, nullptr);
    EXPECT_EQ(XLoadString, nullptr);
    EXPECT_EQ(GetModuleHandle(coreDriverName), nullptr);
  }
};

TEST_F(StartupSequence, MissingResourceLibraryEndsWithItsOwnText) {
  setStartupValue("Resource", "qornothere.dll");
  EXPECT_EQ(run(""), 0);
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failure read DLLqornothere.dll");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(TakeBeepRecords(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(StartupSequence, ResourceNameWithAFolderIsLookedForInTheInstallFolderOnly) {
  setStartupValue("Resource", "/tmp/elsewhere/qorresjp.dll");
  writeIni("QORNONE.DLL");
  EXPECT_EQ(run(""), 0);
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  // The library was taken: the core's failure is told with its text.
  EXPECT_EQ(boxes[0].text, libraryText(IDS_FAILURE_READ_DLL) + "QORNONE.DLL");
}

struct CoreCase {
  const char* comm;  // QOR.INI [Driver] COMM
  const char*
      text;  // box text; "*" + name: the library's load-failure text, then the path ending so
  const char* calls;  // the fake core's timer calls
};

TEST_F(StartupSequence, CoreFailuresTable) {
  const CoreCase cases[] = {
      {"QORNONE.DLL", "*QORNONE.DLL", ""},
      {"QORFAKE_NOTIMER.DLL", "*/QORFAKE_NOTIMER.so", ""},  // a missing export is a failed load
      {"QORFAKE_BADTIMER.DLL", "タイマ 初期化失敗", "InitTimer\n"},
      {"../../x/QORFAKE_BADTIMER.DLL", "タイマ 初期化失敗", "InitTimer\n"},  // install folder only
      {"EVILCORE", "*EVILCORE", ""},  // a copy in the current folder is not loaded
      {"EVILCORE.DLL", "*EVILCORE.DLL", ""},
  };
  // The current folder holds copies of a core under other names.
  std::string fake = std::string(QOR_STARTUP_MODULE_DIR) + "/QORFAKE_BADTIMER.so";
  for (const char* copy : {"EVILCORE", "EVILCORE.DLL", "EVILCORE.so"})
    writeAll(folder_ / copy, readAll(fake));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  const std::string failure = libraryText(IDS_FAILURE_READ_DLL);
  ASSERT_FALSE(failure.empty());
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.comm);
    writeAll(folder_ / "core.log", "");
    writeIni(c.comm);
    EXPECT_EQ(run(""), 0);
    auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    if (c.text[0] == '*') {
      EXPECT_EQ(boxes[0].text.substr(0, failure.size()), failure);
      EXPECT_TRUE(endsWith(boxes[0].text, c.text + 1)) << boxes[0].text;
    } else {
      EXPECT_EQ(boxes[0].text, c.text);
    }
    EXPECT_EQ(coreLog(), c.calls);
    expectUnloaded();
  }
  EXPECT_EQ(chdir(previous), 0);
}

TEST_F(StartupSequence, GlobalBlocksNotAllocated) {
  globalBlockAllocator = [] { return 0; };
  writeIni("QORFAKE_OK.DLL");
  EXPECT_EQ(run(""), 0);
  globalBlockAllocator = allocGlobalBlocks;
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Global heap 確保失敗");
  EXPECT_EQ(coreLog(), "");  // the core is not loaded yet
  expectUnloaded();
}

// The first window cannot be opened yet: the program ends after stopping
// the core's timer and unloading the core.
TEST_F(StartupSequence, FailingFirstWindowStopsTheTimerAndUnloadsTheCore) {
  writeIni("QORFAKE_OK.DLL");
  for (const char* line : {"", "Host"}) {
    SCOPED_TRACE(line);
    writeAll(folder_ / "core.log", "");
    EXPECT_EQ(run(line), 0);
    EXPECT_TRUE(TakeMessageBoxRecords().empty());
    EXPECT_EQ(coreLog(), "InitTimer\nEndTimer\n");
    EXPECT_EQ(serialPortCount, 4);
    expectUnloaded();
  }
}

// The directory lines open the directory window instead: the program runs
// until that window goes, and its going ends the program (the core's timer
// stopped, the core unloaded).
TEST_F(StartupSequence, DirectoryLinesRunUntilTheDirectoryWindowGoes) {
  writeIni("QORFAKE_OK.DLL");
  for (const char* line : {"-N", "-T"}) {
    SCOPED_TRACE(line);
    writeAll(folder_ / "core.log", "");
    EXPECT_EQ(run(line), 1);
    HWND window = findNetSelect();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(coreLog(), "InitTimer\n");
    DestroyWindow(window);
    // The watch thread may be sending to the window's thread (the core's
    // log is written in the folder it watches): keep handling messages.
    EXPECT_TRUE(qor::testing::pumpUntil([] { return waitNetSelectWatchEnd(0); }, 60000));
    EXPECT_TRUE(TakeMessageBoxRecords().empty());
    EXPECT_EQ(coreLog(), "InitTimer\nEndTimer\n");
    expectUnloaded();
  }
}

// Before its first window opens, the program hands the shell its end (the
// last main window to close runs the shutdown sequence), its opener of the
// directory window and the call records; the charge tables are loaded
// (without a charge file, the default table).
TEST_F(StartupSequence, ProgramEndAndDirectoryAreSetBeforeTheFirstWindow) {
  programEnd = nullptr;
  terminalServices.directory = nullptr;
  terminalServices.records = nullptr;
  chargeTableCount = 0;
  writeIni("QORFAKE_OK.DLL");
  DialogCanceller canceller;
  EXPECT_EQ(run(""), 0);  // the fake core has no port to open: its dialog is cancelled
  EXPECT_EQ(programEnd, &shutDown);
  EXPECT_EQ(terminalServices.directory, programDirectory());
  EXPECT_EQ(terminalServices.records, programSessionRecords());
  EXPECT_EQ(chargeTableCount, 1);
}

// The default port (COM2) names a device that does not exist: the first
// terminal window says why it did not open (naming the device) and brings
// up the port dialog on it, and when the user cancels it says that nothing
// was kept and the program ends with everything unloaded.
TEST_F(StartupSequence, RealCoreWithoutIniReachesTheFirstWindow) {
  const std::string device = folder_ / "no-such-device";
  setenv("QOR_COM2", device.c_str(), 1);
  DialogCanceller canceller;
  EXPECT_EQ(run(""), 0);
  unsetenv("QOR_COM2");
  EXPECT_STREQ(coreDriverName, "QORCORE32.DLL");
  EXPECT_EQ(DialogCanceller::captions(), std::vector<std::string>{"通信ポートの設定"});
  const std::vector<MessageBoxRecord> boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(device), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("COM2"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[1].text.find("COM2"), std::string::npos) << boxes[1].text;
  expectUnloaded();
}

TEST_F(StartupSequence, RealCoreNamedInIni) {
  writeIni("QORCORE95.DLL");
  setenv("QOR_COM2", (folder_ / "no-such-device").c_str(), 1);
  DialogCanceller canceller;
  EXPECT_EQ(run(""), 0);
  unsetenv("QOR_COM2");
  EXPECT_STREQ(coreDriverName, "QORCORE95.DLL");
  EXPECT_EQ(DialogCanceller::captions().size(), 1u);  // the port that did not open
  expectUnloaded();
}

}  // namespace
