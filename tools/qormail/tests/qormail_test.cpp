// qormail: a mail through the core's SendMail with the program's mail
// settings, over the stand-in composer; exit 0, 1 or 2.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composer_standin.h"
#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

// Runs the built qormail program as a child process and judges it from outside, by its exit
// status, its standard error and what reached the composer or the MAPI recorder. The fixture
// passes everything through the environment and a temporary folder, which holds the driver choice,
// the registry file, the body and the captured errors. Settings therefore have to be written
// before a run, and calls and errors read after it. Every test is repeated for two core names.
extern char** environ;

namespace {

using qor::mailtest::ComposerCall;
using qor::mailtest::ComposerStandIn;
using Words = std::vector<std::string>;

class Qormail : public ::testing::TestWithParam<const char*> {
 protected:
  // The child inherits these variables through environ, so they must be set before the first run.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(composer_.ok());
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    // The unnamed stream closes at the end of the statement, so the text is on disk before a child
    // reads it.
    std::ofstream(folder_ / "QOR.INI") << "[Driver]\nCOMM=" << GetParam() << ".DLL\n";
  }
  void TearDown() override {
    unsetenv("QORDIR");
    unsetenv("QOR_REGISTRY_FILE");
  }
  // The mail settings as the program stores them (a password without the
  // scramble marker is read as it stands).
  void writeMailSettings(const char* address, const char* user, const char* password) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Mail", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto [name, value] : {std::pair{"Address", address}, std::pair{"UserName", user},
                               std::pair{"Password", password}}) {
      RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                    static_cast<DWORD>(std::strlen(value) + 1));
    }
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  // Runs qormail with the arguments and the body on standard input; its
  // exit status.
  int run(const Words& arguments, const std::string& body = "") {
    const std::string input = folder_ / "body";
    std::ofstream(input, std::ios::binary | std::ios::trunc) << body;
    // argv below points into these strings, so the vector must be complete before the pointers are
    // taken; a later insertion could move them.
    std::vector<std::string> words{QORMAIL_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // Truncated on each run, so errors() tells of the latest run only.
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // No shell stands between, so spaces, semicolons and quotes reach qormail as written. A
    // failure comes back as the return value, not in errno.
    const int started = posix_spawn(&pid, QORMAIL_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives -1, which matches none of the exit codes expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // EXPECT_EQ lets the test go on after a wrong count, hence the check for empty before the first
  // call is used.
  Words onlyCall() {
    std::vector<ComposerCall> calls = composer_.calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Words{} : qor::mailtest::mailtoFields(calls[0].arguments);
  }
  std::string errors() { return qor::testing::contentsOf(folder_ / "stderr"); }

  qor::testing::TempFolder folder_{"qormail"};
  ComposerStandIn composer_;
};

TEST_P(Qormail, SendsTheSubjectAndBodyWithoutTheAccount) {
  writeMailSettings("me@example.org", "user-name-7", "pass-word-42");
  // Mixes line ends and shell syntax: a lone LF must arrive as CR LF, the CR LF already there must
  // not be doubled, and $(id) must stay plain text.
  const std::string body = "日本語の本文\n$(id) `id` 'single' \"double\"\r\nlast\n";
  EXPECT_EQ(run(
                {
                    "件名; rm -rf ~",
                },
                body),
            0)
      << errors();
  EXPECT_EQ(onlyCall(), (Words{"subject", "件名; rm -rf ~", "body",
                               "日本語の本文\r\n$(id) `id` 'single' \"double\"\r\nlast\r\n"}));
  // Forgets the first mail, since onlyCall() expects exactly one.
  composer_.clear();
  EXPECT_EQ(run({"--from", "other@example.org", "--", "-dash"}, ""), 0) << errors();
  const Words words = onlyCall();
  // An empty body yields no body field at all.
  EXPECT_EQ(words, (Words{"subject", "-dash"}));
  for (const std::string& word : words) {
    for (const char* secret :
         {"me@example.org", "other@example.org", "user-name-7", "pass-word-42"})
      EXPECT_EQ(word.find(secret), std::string::npos) << word;
  }
}

TEST_P(Qormail, SendsWithTheConfiguredAccountAsTheMailCommandDoes) {
  // An install folder whose MAPI32 records what the core hands it.
  const std::string install = folder_ / "install";
  std::filesystem::create_directory(install);
  for (const char* name : {"QORCORE32.so", "QORCORE95.so", "qorresjp.so", "qorreseg.so"})
    std::filesystem::create_symlink(std::string(QOR_BIN_DIR) + "/" + name, install + "/" + name);
  std::filesystem::create_symlink(QOR_MAPI32_RECORDER_DIR "/MAPI32.so", install + "/MAPI32.so");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string savedBin = getenv("QOR_BIN_DIR") != nullptr ? getenv("QOR_BIN_DIR") : "";
  setenv("QOR_BIN_DIR", install.c_str(), 1);
  setenv("QOR_MAPI32_RECORD_FILE", (folder_ / "mapi").c_str(), 1);
  writeMailSettings("me@example.org", "user-name-7", "pass-word-42");
  const int configured = run({"Subject"}, "Body\n");
  const int given = run({"--from", "other@example.org", "Again"}, "");
  setenv("QOR_BIN_DIR", savedBin.c_str(), 1);
  unsetenv("QOR_MAPI32_RECORD_FILE");
  EXPECT_EQ(configured, 0) << errors();
  EXPECT_EQ(given, 0) << errors();
  const std::string common =
      " type=(null) conversation=(null) messageFlags=1 recipients=0 files=0 originator.class=0 "
      "originator.name=(null) originator.address=";
  const std::string logon =
      "logon 0 profile=\"user-name-7\" password=\"pass-word-42\" flags=2 reserved=0\n";
  std::string transcript = qor::testing::contentsOf(folder_ / "mapi");
  // Without the date lines (the time of each run).
  for (size_t at = 0; (at = transcript.find("date ", at)) != std::string::npos;)
    transcript.erase(at, transcript.find('\n', at) + 1 - at);
  // Both runs log on with the same stored account; --from changes the originator address alone.
  // The body's LF is recorded bare here, while the composer gets CR LF.
  EXPECT_EQ(transcript, logon +
                            "send session=100 0 flags=8 reserved=0 subject=\"Subject\" "
                            "text=\"Body\n\"" +
                            common + "\"me@example.org\"\n" + logon +
                            "send session=100 0 flags=8 reserved=0 subject=\"Again\" text=\"\"" +
                            common + "\"other@example.org\"\n");
}

TEST_P(Qormail, FailureOfTheComposerExitsOne) {
  composer_.exitWith(1);
  EXPECT_EQ(run({"subject"}, "body"), 1);
  EXPECT_EQ(composer_.calls().size(), 1u);
  composer_.clear();
  // With the composer gone the result is still 1, but no call is recorded.
  composer_.remove();
  EXPECT_EQ(run({"subject"}, "body"), 1);
  EXPECT_TRUE(composer_.calls().empty());
  // A core that is not there: the error on standard error, exit 1.
  std::ofstream(folder_ / "QOR.INI", std::ios::trunc) << "[Driver]\nCOMM=QORNONE.DLL\n";
  EXPECT_EQ(run({"subject"}, "body"), 1);
  EXPECT_NE(errors().find("QORNONE"), std::string::npos) << errors();
}

TEST_P(Qormail, InputBeyondTheBodyLimitIsNotRead) {
  // Must equal the limit in qormail's main.cpp: 1048577 bytes are refused while reading, 1048576
  // pass that check.
  constexpr size_t kBodyLimit = 1024 * 1024;
  EXPECT_EQ(run({"subject"}, std::string(kBodyLimit + 1, 'x')), 1);
  EXPECT_NE(errors().find("longer than"), std::string::npos) << errors();
  // At the limit it is read, and is still too long for the composer.
  EXPECT_EQ(run({"subject"}, std::string(kBodyLimit, 'x')), 1);
  // Without that message, the exit status 1 must come from a step after the reading.
  EXPECT_EQ(errors().find("longer than"), std::string::npos) << errors();
  EXPECT_TRUE(composer_.calls().empty());
}

TEST_P(Qormail, BadArgumentsExitTwo) {
  // After the options exactly one word must remain: "--from a@b" leaves none, "-- a b" leaves two.
  // "--bogus" and "-s" fail for their dash, as no "--" precedes them.
  const Words cases[] = {{},          {"--from"}, {"--from", "a@b"},           {"a", "b"},
                         {"--bogus"}, {"-s"},     {"--from", "a@b", "x", "y"}, {"--", "a", "b"}};
  for (const Words& arguments : cases) {
    EXPECT_EQ(run(arguments, "body"), 2) << ::testing::PrintToString(arguments);
  }
  EXPECT_TRUE(composer_.calls().empty());
}

// Names go without extension, as SetUp appends ".DLL".
INSTANTIATE_TEST_SUITE_P(BothCores, Qormail, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
