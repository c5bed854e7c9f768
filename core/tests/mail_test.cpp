// Mail through both cores, MAPI32 and a stand-in composer on PATH.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composer_standin.h"
#include "core_fixture.h"

namespace qor::coretest {
namespace {

using qor::mailtest::ComposerCall;
using qor::mailtest::ComposerStandIn;
using Words = std::vector<std::string>;

class CoreMail : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(composer_.ok()); }
  Words onlyCall() {
    std::vector<ComposerCall> calls = composer_.calls();
    // EXPECT and not ASSERT, as ASSERT needs a void function. When the composer did not run the
    // list is empty, so the test fails here and calls[0] is not touched.
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Words{} : qor::mailtest::mailtoFields(calls[0].arguments);
  }
  ComposerStandIn composer_;
};

TEST_P(CoreMail, SendOpensTheComposerOnTheMessage) {
  CoreLibrary core(GetParam());
  ASSERT_TRUE(core.loaded());
  RecordingWindow window;
  ASSERT_TRUE(core.LogOnMail(window.hwnd(), "user", "secret-pw"));
  // "日本語" and a CP932 line end, as the program holds them.
  const std::string subject = "\x93\xfa\x96\x7b\x8c\xea";
  EXPECT_TRUE(core.SendMail(window.hwnd(), "me@example.org", "user", "secret-pw", subject.c_str(),
                            "line 1\r\n$HOME 'q'\r\n"));
  // $HOME and the quotes must arrive as written, which they would not if a shell expanded the
  // line.
  EXPECT_EQ(onlyCall(), (Words{"subject", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "body",
                               "line 1\r\n$HOME 'q'\r\n"}));
}

TEST_P(CoreMail, SendWithoutLogonLogsOnFirst) {
  CoreLibrary core(GetParam());
  ASSERT_TRUE(core.loaded());
  EXPECT_TRUE(core.SendMail(nullptr, "me@example.org", "user", "", "s", nullptr));
  // A null text leaves its field out altogether, so no "body" follows.
  EXPECT_EQ(onlyCall(), (Words{"subject", "s"}));
  // onlyCall expects a single run, so the first is forgotten before the second.
  composer_.clear();
  // Null texts (no line editor): the composer opens empty.
  EXPECT_TRUE(core.SendMail(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(onlyCall(), Words{});
}

TEST_P(CoreMail, ALaterLogonReplacesTheSession) {
  CoreLibrary core(GetParam());
  ASSERT_TRUE(core.loaded());
  EXPECT_TRUE(core.LogOnMail(nullptr, "", ""));
  EXPECT_TRUE(core.LogOnMail(nullptr, "user", "pw"));
  EXPECT_TRUE(core.SendMail(nullptr, "", "", "", "s", "t"));
  // One run for two logons and a send: logging on does not start the composer.
  EXPECT_EQ(composer_.calls().size(), 1u);
}

TEST_P(CoreMail, FailingOrMissingComposerGivesZero) {
  CoreLibrary core(GetParam());
  ASSERT_TRUE(core.loaded());
  composer_.exitWith(1);
  EXPECT_TRUE(core.LogOnMail(nullptr, "user", "pw"));
  // The composer did run, as the count below shows; its exit code 1 is what makes SendMail answer
  // 0.
  EXPECT_FALSE(core.SendMail(nullptr, "a", "user", "pw", "s", "t"));
  EXPECT_EQ(composer_.calls().size(), 1u);
  composer_.exitWith(0);
  EXPECT_TRUE(core.SendMail(nullptr, "a", "user", "pw", "s", "t"));
  // Cleared so that the last check counts runs from here on.
  composer_.clear();
  composer_.remove();
  EXPECT_FALSE(core.SendMail(nullptr, "a", "user", "pw", "s", "t"));
  EXPECT_FALSE(core.LogOnMail(nullptr, "user", "pw"));
  EXPECT_TRUE(composer_.calls().empty());
}

TEST_P(CoreMail, WithoutMapi32MailIsUnavailable) {
  // The install folder the core looks in holds no MAPI32.
  qor::testing::TempFolder empty("qornomapi");
  const std::string saved = getenv("QOR_BIN_DIR") != nullptr ? getenv("QOR_BIN_DIR") : "";
  setenv("QOR_BIN_DIR", empty.path().c_str(), 1);
  CoreLibrary core(GetParam());
  // The core looks for MAPI32 while it loads, so the variable is put back at once.
  setenv("QOR_BIN_DIR", saved.c_str(), 1);
  ASSERT_TRUE(core.loaded());
  EXPECT_FALSE(core.LogOnMail(nullptr, "user", "pw"));
  EXPECT_FALSE(core.SendMail(nullptr, "a", "user", "pw", "s", "t"));
  EXPECT_TRUE(composer_.calls().empty());
}

TEST_P(CoreMail, PasswordUserAndAddressNeverReachTheComposer) {
  CoreLibrary core(GetParam());
  ASSERT_TRUE(core.loaded());
  EXPECT_TRUE(core.SendMail(nullptr, "sender@example.org", "user-name-7", "pass-word-42", "subject",
                            "body"));
  // onlyCall fails the test if the composer did not run, so an empty word list cannot pass
  // unnoticed.
  for (const std::string& word : onlyCall()) {
    for (const char* secret : {"sender@example.org", "user-name-7", "pass-word-42"})
      EXPECT_EQ(word.find(secret), std::string::npos) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, CoreMail, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
}  // namespace qor::coretest
