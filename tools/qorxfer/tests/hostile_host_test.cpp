// A host whose file names aim out of the download folder, against every
// plug-in through qorxfer: absolute names, "../", "..\\", names through a
// folder, control bytes, the name of a folder and a name longer than any
// path.  No file outside the download folder is written, and a B Plus host
// asking for an upload by such a name gets the upload folder's file.
#include <gtest/gtest.h>

#include <filesystem>

#include "peer_run.h"
#include "testsupport/hostile_host.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

struct HostileCase {
  const char* name;
  const char* ours;   // qorxfer's protocol
  const char* host;   // the host's command before its operands (sz, sb) or
                      // qorhostemu's protocol (with "emu:")
  bool pathsAsNames;  // the host sends its files' paths (lrzsz with -f)
  bool filePerRun;    // one file a session (B Plus)
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileHost : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    if (!havePrograms({"socat", "sz", "sb", "timeout"})) {
      GTEST_SKIP() << "*** SKIPPED: the peers socat and lrzsz (sz, sb) are not installed ***";
    }
    fs::create_directories(hostFolder());
  }
  std::string root() const { return scratch_.path().string(); }
  std::string hostFolder() const { return root() + "/host/a"; }
  // Runs the host script against qorxfer receiving into the download
  // folder, with the upload folder as its working folder.
  RunResult run(const std::string& script) {
    writeFile(scratch_ / "host.sh", script);
    // The host may still wait for answers after ours gave up: the link
    // then ends it.
    return runIn(
        scratch_.path(),
        link("socket", "cd host/a && sh ../../host.sh",
             "cd up && " + ours(std::string(GetParam().ours) + " receive " + root() + "/dl"), 3));
  }
  static std::string emulator() { return "'" + std::string(QOR_BIN_DIR) + "/qorhostemu'"; }
  ScratchFolder scratch_;
};

TEST_P(HostileHost, NoFileOutsideTheDownloadFolderIsWritten) {
  const HostileCase& c = GetParam();
  qor::testing::HostileScene scene(root(), root() + "/outside", root() + "/dl", root() + "/up",
                                   root() + "/host", c.pathsAsNames ? 250 : 300);
  std::string log;
  if (c.pathsAsNames) {
    const RunResult result =
        run("exec " + std::string(c.host) + scene.writeFilesAtTheirNames(hostFolder()) + "\n");
    EXPECT_TRUE(result.ours == 0 || result.ours == 1) << result.stderrText;
    log = result.stderrText;
  } else if (c.filePerRun) {
    scene.writeNumberedFiles(hostFolder());
    for (size_t i = 0; i < scene.files().size(); ++i) {
      const RunResult result = run("exec " + emulator() + scene.emulatorName(i) + " " + c.host +
                                   " send file" + std::to_string(i) + "\n");
      EXPECT_TRUE(result.ours == 0 || result.ours == 1) << result.stderrText;
      log += result.stderrText;
    }
  } else {
    const std::string operands = scene.writeNumberedFiles(hostFolder());
    const RunResult result = run("exec " + emulator() + scene.emulatorNames() + " " + c.host +
                                 " send" + operands + "\n");
    EXPECT_TRUE(result.ours == 0 || result.ours == 1) << result.stderrText;
    log = result.stderrText;
  }
  EXPECT_EQ(scene.check(), "") << log;
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, HostileHost,
    ::testing::Values(HostileCase{"Zmodem", "zmodem", "sz -q -f", true, false},
                      HostileCase{"Ymodem", "ymodem-batch", "sb -q -f", true, false},
                      HostileCase{"BPlus", "bplus", "bplus", false, true},
                      HostileCase{"QuickVan", "quickvan", "quickvan", false, false},
                      HostileCase{"TransIt", "transit", "transit", false, false},
                      HostileCase{"MLink", "mlink", "mlink", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A B Plus host asks for an upload ('U') by a name out of the upload
// folder: what it gets is the upload folder's file of that name, never the
// file the name points at.
TEST(HostileBplusHost, AnUploadIsReadFromTheUploadFolderOnly) {
  if (!havePrograms({"socat", "timeout"}))
    GTEST_SKIP() << "*** SKIPPED: socat is not installed ***";
  ScratchFolder scratch;
  const std::string root = scratch.path().string();
  fs::create_directories(scratch / "host");
  qor::testing::HostileScene scene(root, root + "/outside", root + "/dl", root + "/up",
                                   root + "/host");
  const std::vector<std::string> requests = scene.uploadRequests();
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string got = "got" + std::to_string(i);
    fs::create_directories(scratch / "host" / got);
    writeFile(scratch / "host.sh", "exec '" + std::string(QOR_BIN_DIR) +
                                       "/qorhostemu' bplus receive '" + requests[i] + "' " + got +
                                       "\n");
    const RunResult result =
        runIn(scratch.path(), link("socket", "cd host && sh ../host.sh",
                                   "cd up && " + ours("bplus receive " + root + "/dl"), 3));
    EXPECT_EQ(result.ours, 0) << requests[i] << "\n" << result.stderrText;
    std::vector<std::string> sent;
    for (const auto& entry : fs::directory_iterator(scratch / "host" / got)) {
      sent.push_back(readFile(entry.path()));
    }
    EXPECT_EQ(sent, std::vector<std::string>{scene.uploadContent()}) << requests[i];
  }
  EXPECT_EQ(scene.untouched(), "");
}

}  // namespace
}  // namespace qorxfer::test
