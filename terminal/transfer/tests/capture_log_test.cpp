// The capture log of a terminal window on the real core: what a host on a
// socat pty sends, logged byte for byte as iconv and nkf convert it (each
// line code, the escape cut off and on); names below the log folder or as
// given, the save chooser; the write-outs on stop, restart and the loss of
// the application's activation; refused names, folders that cannot be
// written and a full disk.
#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/capture_log.h"
#include "terminal/commands.h"
#include "testsupport/programs.h"
#include "transfer_window_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

constexpr int kBufferBytes = 1000;  // small: a stream fills it many times
constexpr int kNameField = 1152;    // the choosers' name field

std::string readAll(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A text of the resource library.
std::string textOf(UINT id) {
  char text[256] = "";
  loadText(id, text, sizeof text);
  return text;
}

// The texts of the boxes shown since the last call.
std::vector<std::string> boxes() {
  std::vector<std::string> out;
  for (const MessageBoxRecord& r : TakeMessageBoxRecords()) out.push_back(r.text);
  return out;
}

class CaptureLogTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    if (HasFatalFailure()) return;
    terminalServices.captureLog = makeSessionCaptureLog;
    logFolder_ = *folder_ / "logs";
    mkdir(logFolder_.c_str(), 0700);
    setLogFolder(logFolder_ + "/");
    Settings.Buffers.Log = kBufferBytes;
    Settings.FileName.OnCDLog[0] = '\0';
    Settings.Startup.EscapeCut = 0;
  }
  void TearDown() override {
    TerminalTest::TearDown();
    terminalServices.captureLog = nullptr;
  }
  static void setLogFolder(const std::string& folder) {
    lstrcpyn(Settings.Directory.Log, folder.c_str(), sizeof Settings.Directory.Log);
  }
  TerminalWindow* openOnPty() {
    if (ptyFor(1) == nullptr) return nullptr;
    return open(1);
  }
  static void command(TerminalWindow* w, UINT id, const std::string& text) {
    SendMessage(w->window(), WM_COMMAND, id, reinterpret_cast<LPARAM>(text.c_str()));
  }
  static void command(TerminalWindow* w, UINT id) { SendMessage(w->window(), WM_COMMAND, id, 0); }
  static std::string logName(TerminalWindow* w) {
    char buffer[257] = "?";
    SendMessage(w->window(), WM_COMMAND, CMD_GET_LOG_NAME, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  std::string logFolder_;
};

// ---- What the host sends ---------------------------------------------------------------

// Japanese lines with colour sequences between the words, many times the
// log buffer.
std::string hostText() {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    text += utf8(u8"受信ログ ") + std::to_string(i) + " \x1b[1m" + utf8(u8"漢字と かな") +
            "\x1b[0m ABC\r\n";
  }
  return text;
}

std::string withoutSequences(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

TEST_F(CaptureLogTest, HostStreamIsLoggedAsIconvAndNkfConvertIt) {
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("iconv", "libc-bin");
  QOR_SKIP_WITHOUT_PROGRAM("nkf", "nkf");
  struct Case {
    const char* name;
    int dbcs;
    const char* toHost;                   // UTF-8 to the host's code
    std::vector<const char*> toShiftJis;  // the host's code to Shift-JIS
  };
  const Case cases[] = {
      {"EUC", kCodeEuc, "iconv -f UTF-8 -t EUC-JP", {"iconv -f EUC-JP -t SHIFT_JIS", "nkf -E -s"}},
      {"new JIS", kCodeNewJis, "nkf -j -W", {"iconv -f ISO-2022-JP -t SHIFT_JIS", "nkf -J -s"}},
      {"Shift-JIS",
       kCodeShiftJis,
       "iconv -f UTF-8 -t SHIFT_JIS",
       {"iconv -f SHIFT_JIS -t SHIFT_JIS", "nkf -S -s"}},
  };
  const std::string text = hostText();
  // With an auto-start detector on the path looks at every byte; without,
  // it takes runs.
  for (const Case& c : cases) {
    for (int variant = 0; variant < 4; ++variant) {
      const int escapeCut = variant & 1;
      const int detector = variant >> 1;
      SCOPED_TRACE(std::string(c.name) + (escapeCut ? ", escape cut" : ", sequences kept") +
                   (detector ? ", byte by byte" : ", in runs"));
      const std::string host = convertWith(c.toHost, text);
      ASSERT_FALSE(host.empty()) << c.toHost;
      // With the cut the log holds what the decoder releases for display.
      const std::string logged = escapeCut ? withoutSequences(host) : host;
      std::vector<std::string> expected;
      for (const char* converter : c.toShiftJis) {
        expected.push_back(convertWith(converter, logged));
        ASSERT_FALSE(expected.back().empty()) << converter;
      }
      ASSERT_EQ(expected[0], expected[1]) << "iconv and nkf differ";

      const std::string peerFolder =
          *folder_ / ("peer" + std::to_string(c.dbcs) + std::to_string(variant));
      mkdir(peerFolder.c_str(), 0700);
      {
        FILE* f = fopen((peerFolder + "/host.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(host.data(), 1, host.size(), f);
        fclose(f);
      }
      SocatPeer peer;
      std::string why;
      ASSERT_TRUE(peer.start(peerFolder, "cat host.bin && read go < gate2", &why)) << why;
      setenv("QOR_COM1", peer.device().c_str(), 1);
      Settings.Port[0].DBCS = c.dbcs;
      Settings.Startup.EscapeCut = escapeCut;
      Settings.Port[0].ZmodemAuto = detector;
      TerminalWindow* w = open(1);
      ASSERT_NE(w, nullptr);
      command(w, CMD_LOG_START, "cap$P.log");
      ASSERT_EQ(w->activity.logging, 1);
      const std::string path = logFolder_ + "/cap1.log";
      peer.openGate();
      const size_t want = expected[0].size();
      EXPECT_TRUE(pumpUntil([&] {
        return static_cast<size_t>(fileSize(path)) + static_cast<size_t>(w->logFill) >= want;
      }));
      // The buffer was written out while the stream came in.
      EXPECT_GT(fileSize(path), 0);
      command(w, CMD_LOG_STOP);
      EXPECT_EQ(w->activity.logging, 0);
      EXPECT_EQ(readAll(path), expected[0]);
      EXPECT_TRUE(boxes().empty());
      peer.openGate("gate2");
      closeWindow(w);
      ASSERT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
      peer.finish();
      unlink(path.c_str());
      // The last window ended the services: bring them up for the next case.
      TearDown();
      SetUp();
    }
  }
}

// ---- Names, starting and stopping -----------------------------------------------------

TEST_F(CaptureLogTest, NamesGoBelowTheLogFolderUnlessTheyStartAtTheRoot) {
  const std::string absolute = *folder_ / "elsewhere.log";
  mkdir((logFolder_ + "/sub").c_str(), 0700);
  struct Case {
    std::string start;     // CMD_LOG_START text
    std::string written;   // the file the bytes reach
    std::string reported;  // CMD_GET_LOG_NAME
  };
  const Case cases[] = {
      {"LOG$P.TXT", logFolder_ + "/LOG1.TXT", logFolder_ + "/LOG1.TXT"},
      {absolute, absolute, absolute},
      {"sub/a.log", logFolder_ + "/sub/a.log", "sub/a.log"},
  };
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    command(w, CMD_LOG_START, c.start);
    EXPECT_EQ(w->activity.logging, 1);
    EXPECT_EQ(logName(w), c.reported);
    command(w, CMD_LOG_WRITE, "first ");
    command(w, CMD_LOG_WRITE, "second");
    EXPECT_FALSE(exists(c.written)) << "written before the buffer was full";
    command(w, CMD_LOG_STOP);
    EXPECT_EQ(readAll(c.written), "first second");
    EXPECT_EQ(logName(w), "");
    // Appended to on the next start; an empty text stops without a new log.
    command(w, CMD_LOG_START, c.start);
    command(w, CMD_LOG_WRITE, "+third");
    command(w, CMD_LOG_START, "");
    EXPECT_EQ(w->activity.logging, 0);
    EXPECT_EQ(readAll(c.written), "first second+third");
    command(w, CMD_LOG_WRITE, "ignored");
    EXPECT_EQ(readAll(c.written), "first second+third");
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CaptureLogTest, RestartWritesTheOldLogOutAndStartsEmpty) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  command(w, CMD_LOG_START, "one.log");
  command(w, CMD_LOG_WRITE, "for one");
  command(w, CMD_LOG_START, "two.log");
  EXPECT_EQ(readAll(logFolder_ + "/one.log"), "for one");
  EXPECT_EQ(w->logFill, 0);
  command(w, CMD_LOG_WRITE, "for two");
  command(w, CMD_LOG_STOP);
  EXPECT_EQ(readAll(logFolder_ + "/two.log"), "for two");
}

// A full buffer is written out before the byte that does not fit; the
// rest waits for the next event.
TEST_F(CaptureLogTest, FullBufferIsWrittenOutInWholeBlocks) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  command(w, CMD_LOG_START, "blocks.log");
  const std::string path = logFolder_ + "/blocks.log";
  std::string sent;
  for (int i = 0; static_cast<int>(sent.size()) < kBufferBytes * 5 / 2; ++i) {
    const std::string piece = "line " + std::to_string(i) + "\r\n";
    command(w, CMD_LOG_WRITE, piece);
    sent += piece;
  }
  // The second block goes out on the log's thread.
  EXPECT_TRUE(pumpUntil([&] { return fileSize(path) >= 2 * kBufferBytes; }));
  EXPECT_EQ(fileSize(path), 2 * kBufferBytes);
  EXPECT_EQ(readAll(path), sent.substr(0, 2 * kBufferBytes));
  command(w, CMD_LOG_STOP);
  EXPECT_EQ(readAll(path), sent);
}

// The ids of this process's threads that carry the process's name: the
// toolkit's painting threads, which come and go as windows paint, carry
// their own.
std::set<std::string> threadIds() {
  const std::string own = readAll("/proc/self/comm");
  std::set<std::string> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      if (readAll(std::string("/proc/self/task/") + entry->d_name + "/comm") != own) continue;
      ids.insert(entry->d_name);
    }
    closedir(tasks);
  }
  return ids;
}

// The thread that writes full blocks out runs while its log does: every
// way a log ends (a failed write below) ends it, after the bytes are on
// disk.
TEST_F(CaptureLogTest, WriterThreadEndsWithTheLog) {
  struct Case {
    const char* name;
    void (*end)(TerminalWindow* w);
  };
  const Case cases[] = {
      {"stop", [](TerminalWindow* w) { command(w, CMD_LOG_STOP); }},
      {"restart", [](TerminalWindow* w) { command(w, CMD_LOG_START, "next.log"); }},
      {"empty template", [](TerminalWindow* w) { command(w, CMD_LOG_START, ""); }},
      {"going offline",
       [](TerminalWindow* w) {
         w->online = 1;
         w->goOffline();
       }},
      {"window close", [](TerminalWindow* w) { SendMessage(w->window(), WM_CLOSE, 0, 0); }},
  };
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "thread" + std::to_string(round++) + ".log";
    const std::string path = logFolder_ + "/" + name;
    const std::set<std::string> before = threadIds();
    command(w, CMD_LOG_START, name);
    std::string sent;
    for (int i = 0; static_cast<int>(sent.size()) < kBufferBytes * 5 / 2; ++i) {
      const std::string piece = "thread line " + std::to_string(i) + "\r\n";
      command(w, CMD_LOG_WRITE, piece);
      sent += piece;
    }
    EXPECT_TRUE(pumpUntil([&] { return fileSize(path) >= 2 * kBufferBytes; }));
    std::vector<std::string> added;
    for (const std::string& id : threadIds()) {
      if (before.count(id) == 0) added.push_back(id);
    }
    EXPECT_FALSE(added.empty()) << "no thread writes the log";
    const bool closes = std::string(c.name) == "window close";
    c.end(w);
    if (closes) {
      w = nullptr;
      EXPECT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
    }
    EXPECT_EQ(readAll(path), sent);
    EXPECT_TRUE(pumpUntil([&] {
      const std::set<std::string> now = threadIds();
      for (const std::string& id : added) {
        if (now.count(id) != 0) return false;
      }
      return true;
    })) << "the writer thread outlived its log";
    if (w != nullptr && w->activity.logging) command(w, CMD_LOG_STOP);
  }
  EXPECT_EQ(w, nullptr) << "the window close comes last";
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CaptureLogTest, LosingTheActivationWritesTheBufferOutAndLogsOn) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  command(w, CMD_LOG_START, "active.log");
  const std::string path = logFolder_ + "/active.log";
  command(w, CMD_LOG_WRITE, "before");
  EXPECT_FALSE(exists(path));
  ASSERT_TRUE(SimulateApplicationActivation(true));
  EXPECT_FALSE(exists(path)) << "regaining the activation writes nothing";
  ASSERT_TRUE(SimulateApplicationActivation(false));
  EXPECT_EQ(readAll(path), "before");
  EXPECT_EQ(w->activity.logging, 1);
  command(w, CMD_LOG_WRITE, " after");
  ASSERT_TRUE(SimulateApplicationActivation(true));
  command(w, CMD_LOG_STOP);
  EXPECT_EQ(readAll(path), "before after");
}

TEST_F(CaptureLogTest, GoingOfflineAndClosingWriteTheLogOut) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  command(w, CMD_LOG_START, "offline.log");
  command(w, CMD_LOG_WRITE, "online bytes");
  w->online = 1;
  w->goOffline();
  EXPECT_EQ(w->activity.logging, 0);
  EXPECT_EQ(readAll(logFolder_ + "/offline.log"), "online bytes");
  // A log that runs while the session is offline is written out at close.
  command(w, CMD_LOG_START, "closed.log");
  command(w, CMD_LOG_WRITE, "kept at close");
  closeWindow(w);
  ASSERT_TRUE(pumpUntil([] { return topLevelWindowCount == 0; }));
  EXPECT_EQ(readAll(logFolder_ + "/closed.log"), "kept at close");
}

TEST_F(CaptureLogTest, WindowOpenedWithCarrierStartsTheTemplateLog) {
  lstrcpyn(Settings.FileName.OnCDLog, "CD$P.LOG", sizeof Settings.FileName.OnCDLog);
  Settings.Port[0].CDTrue = 1;
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->activity.logging, 1);
  EXPECT_STREQ(w->logName, "CD1.LOG");
  EXPECT_EQ(logName(w), logFolder_ + "/CD1.LOG");
}

TEST_F(CaptureLogTest, SaveChooserStartsTheLogInTheLogFolder) {
  // Earlier logs in the folder, for the picture.
  for (const char* name : {"TEMP1215.LOG", "TEMP1216.LOG"}) {
    if (FILE* f = fopen((logFolder_ + "/" + name).c_str(), "wb")) fclose(f);
  }
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  struct Driver {
    std::string shownTitle, shownFolder;
    bool seen = false;
  };
  static Driver* driver = nullptr;
  Driver d;
  driver = &d;
  const UINT_PTR timer = SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR, DWORD) {
    if (driver == nullptr || driver->seen) return;
    HWND chooser = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM found) -> BOOL {
          if (GetDlgItem(hwnd, kNameField) == nullptr || !IsWindowVisible(hwnd)) return TRUE;
          *reinterpret_cast<HWND*>(found) = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&chooser));
    if (chooser == nullptr) return;
    driver->seen = true;
    char text[256] = "";
    GetWindowText(chooser, text, sizeof text);
    driver->shownTitle = text;
    char folder[4096] = "";
    GetCurrentDirectory(sizeof folder, folder);
    driver->shownFolder = folder;
    if (const char* dir = getenv("QOR_TEST_PNG_DIR"); dir != nullptr && dir[0] != '\0') {
      SaveWindowImage(chooser, std::string(dir) + "/capture_log_save_chooser.png");
    }
    SetDlgItemText(chooser, kNameField, "chosen.log");
    PostMessage(chooser, WM_COMMAND, IDOK, 0);
  });
  command(w, CMD_LOG_START_DIALOG);
  KillTimer(nullptr, timer);
  driver = nullptr;
  ASSERT_TRUE(d.seen);
  EXPECT_EQ(d.shownTitle, textOf(IDS_LOG_SAVE_TITLE));
  EXPECT_EQ(d.shownFolder, logFolder_);
  EXPECT_EQ(w->activity.logging, 1);
  EXPECT_EQ(logName(w), logFolder_ + "/chosen.log");
  command(w, CMD_LOG_WRITE, "chosen");
  command(w, CMD_LOG_STOP);
  EXPECT_EQ(readAll(logFolder_ + "/chosen.log"), "chosen");
}

// ---- Bad input ---------------------------------------------------------------------------

TEST_F(CaptureLogTest, NamesTooLongAreRefusedNotCut) {
  // A folder that fills most of the path, then names that make it too long.
  std::string deep = logFolder_;
  while (deep.size() < 200) {
    deep += "/folder";
    mkdir(deep.c_str(), 0700);
  }
  const std::string rootName = "/" + std::string(kLogPathBytes, 'r');
  struct Case {
    const char* name;
    std::string folder;
    std::string start;
  };
  const Case cases[] = {
      {"folder and name", deep + "/", std::string(kLogPathBytes - deep.size(), 'n')},
      {"name from the root", logFolder_ + "/", rootName},
      {"template longer than a path", logFolder_ + "/", std::string(300, 't') + "$P"},
  };
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLogFolder(c.folder);
    command(w, CMD_LOG_START, "running.log");
    ASSERT_EQ(w->activity.logging, 1);
    command(w, CMD_LOG_WRITE, "kept");
    command(w, CMD_LOG_START, c.start);
    EXPECT_EQ(w->activity.logging, 0);
    EXPECT_EQ(logName(w), "");
    // The running log was written out before the new name was refused.
    EXPECT_EQ(readAll(c.folder + "running.log"), "kept");
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(textOf(IDS_CANNOT_CREATE_FILE), 0), 0u) << shown[0];
    command(w, CMD_LOG_WRITE, "ignored");
    EXPECT_EQ(w->logFill, 0);
    unlink((c.folder + "running.log").c_str());
  }
}

TEST_F(CaptureLogTest, WindowWithoutLogBufferRefusesToLog) {
  Settings.Buffers.Log = 0;
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->logBuffer, nullptr);
  command(w, CMD_LOG_START, "nobuffer.log");
  EXPECT_EQ(w->activity.logging, 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{textOf(IDS_NOT_ENOUGH_MEMORY)});
  command(w, CMD_LOG_WRITE, "ignored");
  EXPECT_FALSE(exists(logFolder_ + "/nobuffer.log"));
}

TEST_F(CaptureLogTest, FolderThatCannotTakeTheLogStopsItWithABox) {
  const std::string plainFile = *folder_ / "not-a-folder";
  FILE* f = fopen(plainFile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  const std::string readOnly = *folder_ / "read-only";
  mkdir(readOnly.c_str(), 0500);
  struct Case {
    const char* name;
    std::string folder;
    bool needsNonRoot;
    const char* reason;  // null: the folder is made and the log is written
  };
  const Case cases[] = {
      {"missing folders", *folder_ / "missing/twice" + "/", false, nullptr},
      {"a file, not a folder", plainFile + "/", false, "Not a directory"},
      {"folder without write permission", readOnly + "/", true, "Permission denied"},
  };
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) {
      std::printf("NOTE: case '%s' skipped: permissions do not bind the superuser\n", c.name);
      continue;
    }
    setLogFolder(c.folder);
    command(w, CMD_LOG_START, "x.log");
    ASSERT_EQ(w->activity.logging, 1);
    command(w, CMD_LOG_WRITE, "lost");
    command(w, CMD_LOG_STOP);
    EXPECT_EQ(w->activity.logging, 0);
    if (c.reason == nullptr) {
      EXPECT_TRUE(boxes().empty());
      EXPECT_EQ(readAll(c.folder + "x.log"), "lost");
      continue;
    }
    EXPECT_EQ(boxes(), std::vector<std::string>{textOf(IDS_CANNOT_CREATE_FILE) + "\n" + c.folder +
                                                "x.log\n" + c.reason});
  }
}

// A folder whose files cannot grow past a limit while a case runs: a
// small tmpfs mounted there, or the process's file size limit.
struct DiskCase {
  const char* name;
  bool tmpfs;
  const char* reason;  // the system's, as the box names it
};
const DiskCase kDiskCases[] = {{"small tmpfs", true, "No space left on device"},
                               {"file size limit", false, "File too large"}};

class DiskLimit {
 public:
  ~DiskLimit() { end(); }
  // False when the case cannot run here (said why).
  bool begin(const DiskCase& c, const std::string& folder) {
    folder_ = folder;
    mkdir(folder.c_str(), 0700);
    if (c.tmpfs) {
      mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
      if (!mounted_) {
        std::printf("NOTE: case '%s' skipped: no tmpfs could be mounted (%s)\n", c.name,
                    strerror(errno));
      }
      return mounted_;
    }
    // The limit holds for the whole process while the case runs.
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = 10 * kBufferBytes + kBufferBytes / 2;
    limited_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    EXPECT_TRUE(limited_) << strerror(errno);
    return limited_;
  }
  // The limit goes (the files stay readable until the folder is unmounted).
  void lift() {
    if (limited_) setrlimit(RLIMIT_FSIZE, &saved_);
    limited_ = false;
  }
  void end() {
    lift();
    if (mounted_) umount(folder_.c_str());
    mounted_ = false;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  bool limited_ = false;
  rlimit saved_{};
};

// A disk that fills while logging: the box, the log stops, the bytes
// written before stay.
TEST_F(CaptureLogTest, FullDiskStopsTheLogAndKeepsEarlierBytes) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (const DiskCase& c : kDiskCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = *folder_ / (c.tmpfs ? "small" : "limited");
    DiskLimit limit;
    if (!limit.begin(c, folder)) continue;
    setLogFolder(folder + "/");
    command(w, CMD_LOG_START, "full.log");
    std::string sent;
    for (int i = 0; w->activity.logging && i < 100000; ++i) {
      const std::string piece = "bytes " + std::to_string(i) + "\r\n";
      command(w, CMD_LOG_WRITE, piece);
      sent += piece;
    }
    limit.lift();
    const std::string path = folder + "/full.log";
    const std::string kept = readAll(path);
    EXPECT_EQ(w->activity.logging, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{textOf(IDS_CANNOT_WRITE_FILE) + "\n" + path + "\n" +
                                                c.reason});
    EXPECT_GE(kept.size(), static_cast<size_t>(kBufferBytes));
    EXPECT_EQ(kept, sent.substr(0, kept.size()));
  }
}

// A block that fails on the log's thread is reported at once, though no
// byte follows it: the box, the log stops, its thread ends, the blocks
// before it stay whole and nothing reaches the file after it.
TEST_F(CaptureLogTest, FailedBlockIsReportedWithoutFurtherBytes) {
  TerminalWindow* w = openOnPty();
  ASSERT_NE(w, nullptr);
  for (const DiskCase& c : kDiskCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = *folder_ / (c.tmpfs ? "quiet-small" : "quiet-limited");
    DiskLimit limit;
    if (!limit.begin(c, folder)) continue;
    setLogFolder(folder + "/");
    const std::string path = folder + "/quiet.log";
    const std::set<std::string> before = threadIds();
    command(w, CMD_LOG_START, "quiet.log");
    std::string sent;
    // One block at a time: each hands the one before it to the thread,
    // then nothing more is sent until that block is on disk or the log
    // has stopped.
    int handed = 0;
    for (int block = 0; w->activity.logging && block < 100; ++block) {
      std::string piece(kBufferBytes, ' ');
      for (int i = 0; i < kBufferBytes; ++i) piece[i] = static_cast<char>('A' + (block + i) % 26);
      command(w, CMD_LOG_WRITE, piece);
      sent += piece;
      if (block == 0) continue;
      handed = block;
      ASSERT_TRUE(pumpUntil([&] {
        return !w->activity.logging || fileSize(path) >= static_cast<long>(handed) * kBufferBytes;
      }));
    }
    limit.lift();
    EXPECT_EQ(w->activity.logging, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{textOf(IDS_CANNOT_WRITE_FILE) + "\n" + path + "\n" +
                                                c.reason});
    const std::string kept = readAll(path);
    EXPECT_GE(kept.size(), static_cast<size_t>(handed - 1) * kBufferBytes);
    EXPECT_LT(kept.size(), static_cast<size_t>(handed) * kBufferBytes);
    if (!c.tmpfs) {
      EXPECT_EQ(kept.size(), static_cast<size_t>(10 * kBufferBytes + kBufferBytes / 2));
    }
    EXPECT_EQ(kept, sent.substr(0, kept.size()));
    EXPECT_TRUE(pumpUntil([&] {
      for (const std::string& id : threadIds()) {
        if (before.count(id) == 0) return false;
      }
      return true;
    })) << "the writer thread outlived its log";
    command(w, CMD_LOG_WRITE, "ignored");
    command(w, CMD_LOG_STOP);
    EXPECT_EQ(readAll(path), kept);
    EXPECT_TRUE(boxes().empty());
  }
}

}  // namespace
}  // namespace termtest
