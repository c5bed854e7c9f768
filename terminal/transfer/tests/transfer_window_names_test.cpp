// A host whose file names aim out of the download folder, against every
// plug-in through the transfer window: absolute names, "../", "..\\", names
// through a folder (also through a lead byte that '/' cannot follow),
// control bytes, the name of a folder and a name longer than any path.
// Each file lands in the download folder or is refused; nothing else is
// written.  A B Plus host asking for an upload by such a name gets the
// upload folder's file.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/hostile_host.h"
#include "testsupport/programs.h"
#include "transfer_window_support.h"

namespace termtest {
namespace {

namespace fs = std::filesystem;

std::string emulatorPath() {
  const char* other = getenv("QOR_HOSTEMU");  // another build's emulator
  return "'" + std::string(other != nullptr ? other : QOR_HOSTEMU_PATH) + "'";
}

struct HostileCase {
  const char* name;
  UINT protocol;
  const char* library;
  const char* host;   // sz or sb with their options, or qorhostemu's protocol
  bool pathsAsNames;  // the host sends its files' paths (lrzsz with -f)
  bool autoStart;     // one session a file, each started by the host (B Plus)
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileNamesTest : public TransferWindowTest,
                         public ::testing::WithParamInterface<HostileCase> {
 protected:
  std::string root() const { return folder_->path(); }
  std::string hostFolder() const { return peerFolder_ + "/a"; }
  qor::testing::HostileScene makeScene(size_t longName = 300) {
    mkdir(hostFolder().c_str(), 0700);
    return qor::testing::HostileScene(root(), root() + "/outside", downloadFolder_, uploadFolder_,
                                      peerFolder_, longName);
  }
  // Runs the peer's command; the window starts on the host's opening (B
  // Plus) or from the download command once the peer's first gate is open
  // (the host then starts when the window shows).
  void runDownloads(const std::string& command, const HostileCase& c) {
    Settings.Port[0].ZmodemAuto = 0;
    Settings.Port[0].BplusAuto = c.autoStart ? 1 : 0;
    TerminalWindow* w = openWithPeer(command);
    ASSERT_NE(w, nullptr);
    if (c.autoStart) {
      peer_.openGate();
      const std::string status = peerFolder_ + "/peer.status";
      EXPECT_TRUE(pumpUntil([&] { return fs::exists(status) && w->activity.transfer == 0; }, 60000))
          << readFile(peerFolder_ + "/peer.log");
    } else {
      Watcher watch([&] {
        PluginTransferWindow* t = running(w);
        if (t == nullptr || t->status() == nullptr) return false;
        peer_.openGate("gate2");
        return true;
      });
      peer_.openGate();
      SendMessage(w->window(), WM_COMMAND, CMD_DOWNLOAD_FIRST + c.protocol, 0);
    }
    peer_.finish();
    EXPECT_EQ(w->transferWindow, nullptr);
  }
};

TEST_P(HostileNamesTest, NoFileOutsideTheDownloadFolderIsWritten) {
  const HostileCase& c = GetParam();
  if (!haveLibrary(c.library)) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the plug-in " << c.library << " is not built";
  }
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("sz", "lrzsz");
  QOR_SKIP_WITHOUT_PROGRAM("sb", "lrzsz");
  qor::testing::HostileScene scene = makeScene(c.pathsAsNames ? 250 : 300);
  std::string command;
  if (c.pathsAsNames) {
    command = "read go < gate2; cd a && " + std::string(c.host) +
              scene.writeFilesAtTheirNames(hostFolder());
  } else if (c.autoStart) {
    // One session a file, each started by the host after a line end.
    scene.writeNumberedFiles(hostFolder());
    command = "cd a";
    for (size_t i = 0; i < scene.files().size(); ++i) {
      command += "; printf 'ready\\r\\n'; " + emulatorPath() + scene.emulatorName(i) + " " +
                 c.host + " send file" + std::to_string(i);
    }
  } else {
    command = "read go < gate2; cd a && " + emulatorPath() + scene.emulatorNames() + " " + c.host +
              " send" + scene.writeNumberedFiles(hostFolder());
  }
  runDownloads("(" + command + ")", c);
  EXPECT_EQ(scene.check(), "") << readFile(peerFolder_ + "/peer.log");
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, HostileNamesTest,
    ::testing::Values(HostileCase{"Zmodem", 5, "QORZ32", "sz -q -f", true, false},
                      HostileCase{"Ymodem", 3, "QORXY32", "sb -q -f", true, false},
                      HostileCase{"BPlus", 6, "QORBPL32", "bplus --autostart", false, true},
                      HostileCase{"QuickVan", 7, "QORQV32", "quickvan", false, false},
                      HostileCase{"TransIt", 8, "QORTRSIT32", "transit", false, false},
                      HostileCase{"MLink", 9, "QORMLK32", "mlink", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A B Plus host asks for uploads ('U') by names out of the upload folder:
// it gets the upload folder's file of that name each time, never the file
// the name points at.
TEST_F(TransferWindowTest, ABplusUploadIsReadFromTheUploadFolderOnly) {
  if (!haveLibrary("QORBPL32")) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the B Plus plug-in QORBPL32 is not built";
  }
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  qor::testing::HostileScene scene(folder_->path(), folder_->path() + "/outside", downloadFolder_,
                                   uploadFolder_, peerFolder_);
  const std::vector<std::string> requests = scene.uploadRequests();
  std::string command = "true";
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string got = "got" + std::to_string(i);
    fs::create_directory(peerFolder_ + "/" + got);
    command += "; printf 'ready\\r\\n'; " + emulatorPath() + " bplus --autostart receive '" +
               requests[i] + "' " + got;
  }
  Settings.Port[0].BplusAuto = 1;
  TerminalWindow* w = openWithPeer(command);
  ASSERT_NE(w, nullptr);
  peer_.openGate();
  const std::string status = peerFolder_ + "/peer.status";
  EXPECT_TRUE(pumpUntil([&] { return fs::exists(status) && w->activity.transfer == 0; }, 120000));
  peer_.finish();
  for (size_t i = 0; i < requests.size(); ++i) {
    std::vector<std::string> sent;
    for (const auto& entry : fs::directory_iterator(peerFolder_ + "/got" + std::to_string(i))) {
      sent.push_back(readFile(entry.path()));
    }
    EXPECT_EQ(sent, std::vector<std::string>{scene.uploadContent()})
        << requests[i] << "\n"
        << readFile(peerFolder_ + "/peer.log");
  }
  EXPECT_EQ(scene.untouched(), "");
}

}  // namespace
}  // namespace termtest
