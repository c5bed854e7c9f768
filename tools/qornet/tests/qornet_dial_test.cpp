// qornet dial over a qormodem on COM1: the program's dialler through the
// real core, the line on standard input and output once online, the call
// recorded when the session goes offline; exit 1 when nothing connects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modem_process.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace {

// Every wait is for an event, bounded by kQuietMs; this only ends a run
// that hangs elsewhere.
constexpr int kLimitMs = 240000;
// How long the program (or its modem) may stay silent before a test gives
// up on what it waits for.
constexpr int kQuietMs = 90000;

// qornet dial with pipes on its standard input, output and error.
class DialProcess {
 public:
  explicit DialProcess(const std::vector<std::string>& arguments) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    std::vector<std::string> all{QORNET_PROGRAM, "dial"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~DialProcess() {
    closeInput();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  bool ok() const { return pid_ > 0; }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Reads what the program writes until done() holds or both outputs end;
  // a program that writes nothing for kQuietMs fails the test.
  bool readUntil(const std::function<bool()>& done) {
    while (!done()) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const int ready = poll(fds, 2, kQuietMs);
      if (ready == 0) {
        ADD_FAILURE() << "qornet wrote nothing for " << kQuietMs / 1000 << " s; its output: " << out
                      << "; its errors: " << err;
      }
      if (ready <= 0) return false;
      bool any = false;
      for (int k = 0; k < 2; ++k) {
        if ((fds[k].revents & (POLLIN | POLLHUP)) == 0 || fds[k].fd < 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
        if (n > 0) {
          (k == 0 ? out : err).append(buffer, static_cast<size_t>(n));
          any = true;
        }
      }
      if (!any) return done();
    }
    return true;
  }
  bool saidOnError(const std::string& text) {
    return readUntil([&] { return err.find(text) != std::string::npos; });
  }
  bool saidOnOutput(const std::string& text) {
    return readUntil([&] { return out.find(text) != std::string::npos; });
  }
  // Reads both outputs to their end, then the exit status; -1 for a
  // program that has not ended kQuietMs after closing them.
  int status() {
    readUntil([] { return false; });
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    pollfd gone{ended, POLLIN, 0};
    if (ended >= 0 && poll(&gone, 1, kQuietMs) == 0) {
      close(ended);
      ADD_FAILURE() << "qornet closed its outputs but did not end within " << kQuietMs / 1000
                    << " s";
      return -1;
    }
    if (ended >= 0) close(ended);
    int s = 0;
    if (waitpid(pid_, &s, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }

  std::string out;
  std::string err;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class QornetDial : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    setenv("TZ", "Asia/Tokyo", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The call log on; no pause before a redial.
    storeValue("Startup", "AccessLog", "1");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Dial", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD none = 0;
    RegSetValueEx(key, "RedialTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&none),
                  sizeof none);
    RegCloseKey(key);
    RegFlushKey(HKEY_CURRENT_USER);
    std::ofstream(folder_ / "QOR.NET", std::ios::binary)
        << "[5]\r\nName=host\r\nTelNo=123\r\nPort=1\r\nLastAccess=5\r\n"
           "[6]\r\nName=other\r\nTelNo=456\r\nPort=1\r\n"
           "[7]\r\nName=phone\r\nTelNo=777\r\nPort=1\r\nTAPIUsed=1\r\n"
           "[8]\r\nName=default\r\nTelNo=888\r\nPort=0\r\n";
  }
  void storeValue(const char* section, const char* name, const char* text) {
    HKEY key = nullptr;
    const std::string path = std::string("Software\\Olvento\\Terminal\\") + section;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                  static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
    RegFlushKey(HKEY_CURRENT_USER);
  }
  void storeNumber(const char* section, const char* name, DWORD value) {
    HKEY key = nullptr;
    const std::string path = std::string("Software\\Olvento\\Terminal\\") + section;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    RegFlushKey(HKEY_CURRENT_USER);
  }
  void startModem(const std::vector<std::string>& arguments) {
    modem_ = std::make_unique<qor::testing::ModemProcess>(QORMODEM_PATH, folder_ / "modem.log",
                                                          arguments);
    ASSERT_TRUE(modem_->ok());
    setenv("QOR_COM1", modem_->slave().c_str(), 1);
  }
  long lastAccess(const char* section) {
    const std::string net = contents(folder_ / "QOR.NET");
    const std::string head = std::string("[") + section + "]";
    const size_t at = net.find(head);
    const size_t key = net.find("LastAccess=", at);
    const size_t next = net.find('[', at + 1);
    if (at == std::string::npos || key == std::string::npos || key > next) return 0;
    return std::atol(net.c_str() + key + 11);
  }

  qor::testing::TempFolder folder_{"qornet_dial"};
  std::unique_ptr<qor::testing::ModemProcess> modem_;
  qor::testing::TimeLimit limit_{kLimitMs};
};

TEST_F(QornetDial, ConnectsPassesTheLineAndRecordsTheCall) {
  startModem({"--host", "echo"});
  const long before = static_cast<long>(std::time(nullptr));
  DialProcess dial({"host"});
  ASSERT_TRUE(dial.ok());
  ASSERT_TRUE(dial.saidOnError("online host\n")) << dial.err;
  dial.write("hello \x01\xff line\r\n");
  ASSERT_TRUE(dial.saidOnOutput("hello \x01\xff line\r\n")) << dial.out;
  dial.closeInput();
  EXPECT_EQ(dial.status(), 0) << dial.err;
  EXPECT_NE(dial.err.find("dial host: 4 "), std::string::npos) << dial.err;
  EXPECT_NE(dial.err.find("offline\n"), std::string::npos) << dial.err;
  const std::vector<std::string> commands = modem_->commands();
  EXPECT_EQ(commands, (std::vector<std::string>{"AT", "ATD123"}));
  const std::string log = contents(folder_ / "QOR.LOG");
  EXPECT_NE(log.find(" host [123]\r\n"), std::string::npos) << log;
  EXPECT_GE(lastAccess("5"), before);
}

TEST_F(QornetDial, TheHostsEndIsTheCarriersEnd) {
  // The host answers one line, then ends: the modem hangs up.
  startModem({"--host", "exec", "--", "/bin/sh", "-c", "read line; echo \"host got $line\""});
  DialProcess dial({"--session", "1", "host"});
  ASSERT_TRUE(dial.ok());
  ASSERT_TRUE(dial.saidOnError("online host\n")) << dial.err;
  dial.write("bye\n");
  // Standard input stays open: the lost carrier ends the call.
  EXPECT_TRUE(dial.saidOnError("offline\n")) << dial.err;
  EXPECT_EQ(dial.status(), 0) << dial.err;
  EXPECT_NE(dial.out.find("host got bye"), std::string::npos) << dial.out;
  EXPECT_NE(contents(folder_ / "QOR.LOG").find(" host [123]\r\n"), std::string::npos);
}

// Standard input that has ended before the call connects: the call goes
// offline at once, and the dialler, which closes itself by a message it
// posted as it connected, is gone when the program ends (a leak check
// sees one that is left).
TEST_F(QornetDial, InputEndedBeforeTheConnectGoesOfflineAtOnce) {
  startModem({"--host", "echo"});
  DialProcess dial({"host"});
  ASSERT_TRUE(dial.ok());
  dial.closeInput();
  EXPECT_EQ(dial.status(), 0) << dial.err;
  EXPECT_NE(dial.err.find("online host\n"), std::string::npos) << dial.err;
  EXPECT_NE(dial.err.find("offline\n"), std::string::npos) << dial.err;
  EXPECT_EQ(modem_->commands(), (std::vector<std::string>{"AT", "ATD123"}));
}

TEST_F(QornetDial, BusyEverywhereWithoutRedialConnectsNothing) {
  startModem({"--dial", "*=BUSY"});
  DialProcess dial({"--no-redial", "host", "other"});
  ASSERT_TRUE(dial.ok());
  EXPECT_EQ(dial.status(), 1) << dial.err;
  EXPECT_EQ(dial.err.find("online"), std::string::npos) << dial.err;
  const std::vector<std::string> commands = modem_->commands();
  EXPECT_EQ(commands, (std::vector<std::string>{"AT", "ATD123", "AT", "ATD456"}));
  EXPECT_EQ(lastAccess("5"), 5);
  EXPECT_EQ(contents(folder_ / "QOR.LOG"), "");
}

// An entry on the default port dials on the start-up port, as the
// directory's connect does: COM2's modem connects, COM1's is never used.
TEST_F(QornetDial, EntryOnTheDefaultPortDialsOnTheStartUpPort) {
  storeNumber("Startup", "Port", 2);
  startModem({"--dial", "*=BUSY"});
  qor::testing::ModemProcess second(QORMODEM_PATH, folder_ / "modem2.log", {"--host", "echo"});
  ASSERT_TRUE(second.ok());
  setenv("QOR_COM2", second.slave().c_str(), 1);
  DialProcess dial({"--no-redial", "default"});
  ASSERT_TRUE(dial.ok());
  ASSERT_TRUE(dial.saidOnError("online default\n")) << dial.err;
  dial.closeInput();
  EXPECT_EQ(dial.status(), 0) << dial.err;
  unsetenv("QOR_COM2");
  EXPECT_EQ(second.commands(), (std::vector<std::string>{"AT", "ATD888"}));
  EXPECT_TRUE(modem_->commands().empty());
}

// An entry dialled through TAPI: TAPI32's modem on COM1 is the same
// qormodem; the call ends with the modem's escape and hang-up.
TEST_F(QornetDial, TapiEntryConnectsAndHangsUpAtTheEnd) {
  startModem({"--stay", "--host", "echo"});
  DialProcess dial({"phone"});
  ASSERT_TRUE(dial.ok());
  ASSERT_TRUE(dial.saidOnError("online phone\n")) << dial.err;
  dial.write("over tapi\r\n");
  ASSERT_TRUE(dial.saidOnOutput("over tapi\r\n")) << dial.out;
  dial.closeInput();
  EXPECT_EQ(dial.status(), 0) << dial.err;
  // The modem logs the hang-up as it takes it, maybe after the program ended.
  EXPECT_TRUE(modem_->waitForCommands(
      [](const std::vector<std::string>& lines) { return lines.size() >= 3; }, kQuietMs))
      << "the modem took no hang-up within " << kQuietMs / 1000 << " s; its log:\n"
      << contents(folder_ / "modem.log") << "qornet's errors: " << dial.err;
  EXPECT_EQ(modem_->commands(), (std::vector<std::string>{"AT", "ATDT777", "ATH"}));
  EXPECT_NE(contents(folder_ / "QOR.LOG").find(" phone [777]\r\n"), std::string::npos);
}

TEST_F(QornetDial, TapiEntryBusyOnceIsDialledAgain) {
  startModem({"--stay", "--dial", "777=BUSY,CONNECT"});
  DialProcess dial({"phone"});
  ASSERT_TRUE(dial.ok());
  ASSERT_TRUE(dial.saidOnError("online phone\n")) << dial.err;
  dial.closeInput();
  EXPECT_EQ(dial.status(), 0) << dial.err;
  const std::vector<std::string> commands = modem_->commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
            (std::vector<std::string>{"AT", "ATDT777", "AT", "ATDT777"}));
}

}  // namespace
