// The core's mail calls as MAPI sees them: a recording MAPI32 in place of
// the real one, both builds.
#include <stdlib.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "win/mapi.h"

namespace qor::coretest {
namespace {

// The core under test and the fixture load the same MAPI32.so, which the process holds once, so
// the transcript read through recorder_ shows the calls the core made. GetParam() names the build
// to load.
class CoreMailCalls : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    core_ = loadOverRecorder();
    ASSERT_TRUE(core_->loaded());
    recorder_ = LoadLibrary(QOR_MAPI32_RECORDER_DIR "/MAPI32.so");
    ASSERT_NE(recorder_, nullptr);
    take_ =
        reinterpret_cast<const char* (*)()>(GetProcAddress(recorder_, "RecorderTakeTranscript"));
    setResults_ = reinterpret_cast<void (*)(ULONG, ULONG, ULONG)>(
        GetProcAddress(recorder_, "RecorderSetResults"));
    auto reset = reinterpret_cast<void (*)()>(GetProcAddress(recorder_, "RecorderReset"));
    ASSERT_TRUE(take_ && setResults_ && reset);
    // The tests count sessions from 100 and compare whole transcripts, so each starts from a reset
    // recorder.
    reset();
  }
  // A core that found the recorder as its MAPI32 (it looks in the install
  // folder when it loads).
  std::unique_ptr<CoreLibrary> loadOverRecorder(const char* folder = QOR_MAPI32_RECORDER_DIR) {
    const char* saved = getenv("QOR_BIN_DIR");
    // The copy is taken before setenv, which may invalidate the pointer getenv returned.
    const std::string savedDir = saved != nullptr ? saved : "";
    // The variable steers where the core looks for MAPI32 and is needed just while it loads. The
    // core library itself still comes from the folder in the QOR_BIN_DIR macro, fixed when the
    // tests were built.
    setenv("QOR_BIN_DIR", folder, 1);
    auto core = std::make_unique<CoreLibrary>(GetParam());
    setenv("QOR_BIN_DIR", savedDir.c_str(), 1);
    return core;
  }
  void TearDown() override {
    core_.reset();
    if (recorder_) FreeLibrary(recorder_);
  }
  // Taking the text also empties it: the next call returns what was recorded since.
  std::string transcript() { return take_(); }

  std::unique_ptr<CoreLibrary> core_;
  HMODULE recorder_ = nullptr;
  const char* (*take_)() = nullptr;
  // Sets the results the recorder gives for logon, logoff and send, in that order.
  void (*setResults_)(ULONG, ULONG, ULONG) = nullptr;
};

TEST_P(CoreMailCalls, LogonAsksForTheDialogWithoutProfileOrPassword) {
  RecordingWindow window;
  // The flags are 2, MAPI_NEW_SESSION, when both texts are given. If either is empty or null,
  // MAPI_LOGON_UI (1) is added, which makes 3.
  const struct {
    const char* profile;
    const char* password;
    const char* expected;
  } rows[] = {
      {"user", "pw", "profile=\"user\" password=\"pw\" flags=2"},
      {"user", "", "profile=\"user\" password=\"\" flags=3"},
      {"", "pw", "profile=\"\" password=\"pw\" flags=3"},
      {nullptr, nullptr, "profile=\"\" password=\"\" flags=3"},
  };
  // The recorder numbers sessions upwards from 100 and each round opens two. Round one opens 100,
  // then closes it and opens 101; round two starts by closing 101, which is session - 1 with
  // session at 102.
  LHANDLE session = 100;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    // Each logon after the first ends the open session, with its logon's window.
    const std::string logoffNext =
        session == 100
            ? ""
            : "logoff session=" + std::to_string(session - 1) + " 0 flags=0 reserved=0\n";
    EXPECT_TRUE(core_->LogOnMail(window.hwnd(), row.profile, row.password));
    EXPECT_EQ(transcript(), logoffNext + "logon window " + row.expected + " reserved=0\n");
    EXPECT_TRUE(core_->LogOnMail(nullptr, "next", "pw"));
    EXPECT_EQ(transcript(), "logoff session=" + std::to_string(session) +
                                " window flags=0 reserved=0\n"
                                "logon 0 profile=\"next\" password=\"pw\" flags=2 reserved=0\n");
    session += 2;
  }
}

TEST_P(CoreMailCalls, ARefusedLogoffKeepsTheSessionAndFailsTheLogon) {
  ASSERT_TRUE(core_->LogOnMail(nullptr, "user", "pw"));
  EXPECT_EQ(transcript(), "logon 0 profile=\"user\" password=\"pw\" flags=2 reserved=0\n");
  // The logoff alone is refused. LogOnMail then stops before asking for a new session, so the
  // transcript holds no logon line.
  setResults_(SUCCESS_SUCCESS, MAPI_E_FAILURE, SUCCESS_SUCCESS);
  EXPECT_FALSE(core_->LogOnMail(nullptr, "user", "pw"));
  EXPECT_EQ(transcript(), "logoff session=100 0 flags=0 reserved=0\n");
  // The session is still open: sending uses it without a new logon.
  EXPECT_TRUE(core_->SendMail(nullptr, "a", "user", "pw", "s", "t"));
  EXPECT_EQ(transcript().rfind("send session=100 ", 0), 0u);
}

TEST_P(CoreMailCalls, SendLogsOnFirstAndHandsOverTheMessageRecord) {
  RecordingWindow window;
  SYSTEMTIME before{}, after{};
  GetLocalTime(&before);
  EXPECT_TRUE(
      core_->SendMail(window.hwnd(), "me@example.org", "user", "pw", "Subject", "Body\r\n"));
  GetLocalTime(&after);
  const std::string got = transcript();
  // The date depends on the clock and is compared apart, so the text is cut off before it. flags=8
  // is MAPI_DIALOG, and no recipient is handed over.
  EXPECT_EQ(got.substr(0, got.find("date ")),
            "logon window profile=\"user\" password=\"pw\" flags=2 reserved=0\n"
            "send session=100 window flags=8 reserved=0 subject=\"Subject\" text=\"Body\r\n\" "
            "type=(null) conversation=(null) messageFlags=1 recipients=0 files=0 "
            "originator.class=0 originator.name=(null) originator.address=\"me@example.org\"\n");
  // A minute may pass during the call: with 10:59 before and 11:00 after, either date is right.
  char early[32], late[32];
  wsprintf(early, "date \"%04d/%02d/%02d %02d:%02d\"\n", before.wYear, before.wMonth, before.wDay,
           before.wHour, before.wMinute);
  wsprintf(late, "date \"%04d/%02d/%02d %02d:%02d\"\n", after.wYear, after.wMonth, after.wDay,
           after.wHour, after.wMinute);
  const std::string date = got.substr(got.find("date "));
  EXPECT_TRUE(date == early || date == late) << date;
  // Logged on now: the next send goes straight to MAPI.
  EXPECT_TRUE(core_->SendMail(window.hwnd(), nullptr, "other", "x", nullptr, nullptr));
  const std::string next = transcript();
  EXPECT_EQ(next.rfind("send session=100 window flags=8 reserved=0 subject=(null) text=(null) ", 0),
            0u)
      << next;
  EXPECT_NE(next.find("originator.address=(null)"), std::string::npos) << next;
}

TEST_P(CoreMailCalls, SendResultsAreSentOrCancelledAsOneAndTheRestAsZero) {
  const struct {
    ULONG mapi;
    BOOL core;
  } rows[] = {{SUCCESS_SUCCESS, TRUE},
              {MAPI_USER_ABORT, TRUE},
              {MAPI_E_FAILURE, FALSE},
              {MAPI_E_TEXT_TOO_LARGE, FALSE},
              {MAPI_E_NOT_SUPPORTED, FALSE}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mapi);
    setResults_(SUCCESS_SUCCESS, SUCCESS_SUCCESS, row.mapi);
    EXPECT_EQ(core_->SendMail(nullptr, "a", "u", "p", "s", "t"), row.core);
  }
  // A failed logon sends nothing.
  core_.reset();
  core_ = loadOverRecorder();
  transcript();
  setResults_(MAPI_E_LOGIN_FAILURE, SUCCESS_SUCCESS, SUCCESS_SUCCESS);
  EXPECT_FALSE(core_->SendMail(nullptr, "a", "u", "p", "s", "t"));
  EXPECT_FALSE(core_->LogOnMail(nullptr, "u", "p"));
  // Two logon lines and no send: the refused logon ended SendMail, and it left no session for
  // LogOnMail to log off.
  EXPECT_EQ(transcript(),
            "logon 0 profile=\"u\" password=\"p\" flags=2 reserved=0\n"
            "logon 0 profile=\"u\" password=\"p\" flags=2 reserved=0\n");
}

TEST_P(CoreMailCalls, AMapi32WithoutAllTwelveFunctionsIsNotUsed) {
  // A MAPI32 that lacks functions does not keep the core from loading; the mail calls fail
  // instead.
  std::unique_ptr<CoreLibrary> core = loadOverRecorder(QOR_MAPI32_PARTIAL_DIR);
  ASSERT_TRUE(core->loaded());
  EXPECT_FALSE(core->LogOnMail(nullptr, "user", "pw"));
  EXPECT_FALSE(core->SendMail(nullptr, "a", "user", "pw", "s", "t"));
  // Nothing of it was called.
  HMODULE partial = LoadLibrary(QOR_MAPI32_PARTIAL_DIR "/MAPI32.so");
  ASSERT_NE(partial, nullptr);
  auto take =
      reinterpret_cast<const char* (*)()>(GetProcAddress(partial, "RecorderTakeTranscript"));
  ASSERT_NE(take, nullptr);
  EXPECT_STREQ(take(), "");
  FreeLibrary(partial);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, CoreMailCalls, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
}  // namespace qor::coretest
