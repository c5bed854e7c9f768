// MAPI32.DLL over a stand-in composer: the exports, logon by the composer
// on PATH, and the command lines of the messages it is given.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composer_standin.h"
#include "win.h"
#include "win/mapi.h"

namespace {

using qor::mailtest::ComposerCall;
using qor::mailtest::ComposerStandIn;
using qor::mailtest::RelativeDecoy;
using Words = std::vector<std::string>;

// Loads the MAPI32 module, calls its exports through function pointers, and checks the results
// together with what a composer program found on PATH was given. The composer member is built
// before the module is loaded. Texts then go out through send(), and the recorded runs come back
// through calls() or onlyCall(). Recorded runs add up within a test, so the loops over cases clear
// them before each send. PATH, MAILER and the current folder belong to the whole process, so these
// tests must not run side by side in threads.
constexpr size_t kArgumentBytes = 128 * 1024;  // one argument, terminator included

// The composer is a member, so it is built before SetUp runs and destroyed after TearDown has
// freed the module. The function pointers are good only between those two.
class Mapi32 : public ::testing::Test {
 protected:
  // Sends each message case; the composer gets its fields in one URI.
  void sendEveryMessageCase(const std::string& mark);
  // A failed ASSERT here keeps the test body from running, so tests may use the three pointers
  // unchecked. TearDown still runs after such a failure, with module_ possibly null.
  void SetUp() override {
    ASSERT_TRUE(composer_.ok());
    module_ = LoadLibrary("MAPI32.DLL");
    ASSERT_NE(module_, nullptr) << "MAPI32 is not in the install folder";
    logon_ = reinterpret_cast<LPMAPILOGON>(GetProcAddress(module_, "MAPILogon"));
    logoff_ = reinterpret_cast<LPMAPILOGOFF>(GetProcAddress(module_, "MAPILogoff"));
    send_ = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(module_, "MAPISendMail"));
    ASSERT_TRUE(logon_ && logoff_ && send_);
  }
  void TearDown() override {
    // One test sets MAILER. Clearing it here rather than in that test also covers an early exit
    // from its body.
    unsetenv("MAILER");
    if (module_) FreeLibrary(module_);
  }

  // Sends through the composer with the dialog; the result.
  ULONG send(const char* subject, const char* text, LHANDLE session = 0) {
    // Zero-initialised, so recipients, files, originator and date are all absent unless a test
    // builds its own message. The const_casts are there because the record's fields are non-const
    // LPSTR.
    MapiMessage message{};
    message.lpszSubject = const_cast<LPSTR>(subject);
    message.lpszNoteText = const_cast<LPSTR>(text);
    // MAPI_DIALOG is required: the same call without it is expected to answer
    // MAPI_E_NOT_SUPPORTED. Session 0, the default, sends without a logon.
    return send_(session, 0, &message, MAPI_DIALOG, 0);
  }
  // The arguments of the one run there must have been.
  Words onlyCall() {
    std::vector<ComposerCall> calls = composer_.calls();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. With no run the empty list goes back, so the caller's comparison works on
    // valid data after the failure is reported.
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Words{} : calls[0].arguments;
  }

  ComposerStandIn composer_;
  HMODULE module_ = nullptr;
  LPMAPILOGON logon_ = nullptr;
  LPMAPILOGOFF logoff_ = nullptr;
  LPMAPISENDMAIL send_ = nullptr;
};

TEST_F(Mapi32, TheNineFunctionsNotUsedAnswerNotSupported) {
  LHANDLE session = 0;
  // A real session, so that a refusal below cannot be put down to a bad handle.
  ASSERT_EQ(logon_(0, nullptr, nullptr, 0, 0, &session), SUCCESS_SUCCESS);
  char id[64] = "";
  lpMapiMessage read = nullptr;
  lpMapiRecipDesc recip = nullptr;
  ULONG count = 0;
  MapiMessage message{};
  MapiRecipDesc someone{};
  struct Row {
    const char* name;
    ULONG result;
  };
  // The calls are made while this array is initialised, in row order; the loop below only compares
  // the stored results.
  const Row rows[] = {
      {"MAPISendDocuments",
       reinterpret_cast<LPMAPISENDDOCUMENTS>(GetProcAddress(module_, "MAPISendDocuments"))(
           0, const_cast<LPSTR>(";"), const_cast<LPSTR>("/etc/hostname"), nullptr, 0)},
      {"MAPIFindNext", reinterpret_cast<LPMAPIFINDNEXT>(GetProcAddress(module_, "MAPIFindNext"))(
                           session, 0, nullptr, nullptr, 0, 0, id)},
      {"MAPIReadMail", reinterpret_cast<LPMAPIREADMAIL>(GetProcAddress(module_, "MAPIReadMail"))(
                           session, 0, id, 0, 0, &read)},
      {"MAPISaveMail", reinterpret_cast<LPMAPISAVEMAIL>(GetProcAddress(module_, "MAPISaveMail"))(
                           session, 0, &message, 0, 0, id)},
      {"MAPIDeleteMail", reinterpret_cast<LPMAPIDELETEMAIL>(
                             GetProcAddress(module_, "MAPIDeleteMail"))(session, 0, id, 0, 0)},
      {"MAPIFreeBuffer",
       reinterpret_cast<LPMAPIFREEBUFFER>(GetProcAddress(module_, "MAPIFreeBuffer"))(nullptr)},
      {"MAPIAddress", reinterpret_cast<LPMAPIADDRESS>(GetProcAddress(module_, "MAPIAddress"))(
                          session, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &count, &recip)},
      {"MAPIDetails", reinterpret_cast<LPMAPIDETAILS>(GetProcAddress(module_, "MAPIDetails"))(
                          session, 0, &someone, 0, 0)},
      {"MAPIResolveName",
       reinterpret_cast<LPMAPIRESOLVENAME>(GetProcAddress(module_, "MAPIResolveName"))(
           session, 0, const_cast<LPSTR>("someone"), 0, 0, &recip)},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, MAPI_E_NOT_SUPPORTED) << row.name;
  EXPECT_TRUE(composer_.calls().empty());
  EXPECT_EQ(logoff_(session, 0, 0, 0), SUCCESS_SUCCESS);
}

TEST_F(Mapi32, LogonNeedsTheComposerAndGivesSessionsOfItsOwn) {
  LHANDLE first = 0, second = 0;
  ASSERT_EQ(logon_(0, nullptr, nullptr, MAPI_NEW_SESSION | MAPI_LOGON_UI, 0, &first),
            SUCCESS_SUCCESS);
  ASSERT_EQ(
      logon_(0, const_cast<LPSTR>("user"), const_cast<LPSTR>("pw"), MAPI_NEW_SESSION, 0, &second),
      SUCCESS_SUCCESS);
  // Zero has to stay free, since send() uses it to mean that there is no session.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(send("s", "b", second), SUCCESS_SUCCESS);
  EXPECT_EQ(logoff_(first, 0, 0, 0), SUCCESS_SUCCESS);
  // The first logoff ended this session, so its handle is refused for a second logoff and for a
  // send, while the second session stays usable.
  EXPECT_EQ(logoff_(first, 0, 0, 0), MAPI_E_INVALID_SESSION);
  EXPECT_EQ(send("s", "b", first), MAPI_E_INVALID_SESSION);
  EXPECT_EQ(logoff_(second, 0, 0, 0), SUCCESS_SUCCESS);
  // The one run is the send on the second session; the send on the ended session was refused
  // before it reached the composer.
  EXPECT_EQ(composer_.calls().size(), 1u);  // logon and logoff run nothing

  composer_.remove();
  LHANDLE none = 0;
  EXPECT_EQ(logon_(0, nullptr, nullptr, MAPI_NEW_SESSION, 0, &none), MAPI_E_LOGIN_FAILURE);
  // A null session pointer gives MAPI_E_FAILURE although the composer is missing too, so this
  // error takes precedence over MAPI_E_LOGIN_FAILURE.
  EXPECT_EQ(logon_(0, nullptr, nullptr, MAPI_NEW_SESSION, 0, nullptr), MAPI_E_FAILURE);
}

// Each case: the program's texts (CP932, null for none) and the fields the
// composer's one mailto: argument carries, decoded.
struct MessageCase {
  const char* name;
  std::string subject;
  std::string body;
  // A std::string cannot be null, so these flags make sendEveryMessageCase pass a null pointer in
  // place of the text.
  bool noSubject = false;
  bool noBody = false;
  Words fields;
};

// The mark is a path that comes into being only if a shell evaluates the subject of the shell
// characters case.
std::vector<MessageCase> messageCases(const std::string& mark) {
  const std::string shellish = "$(touch " + mark + "); `touch " + mark + "` | & > <";
  // Kept in UTF-8 for the expected field and converted to CP932 for the call. The character 表 ends
  // in byte 0x5C in CP932, the code of a backslash, so treating the bytes as ASCII would damage
  // it.
  const std::string japanese = "日本語の件名「テスト」表示";
  // Expected fields are UTF-8, whatever went in. An empty text and a null one both leave their
  // field out, and a lone CR or LF comes out as CR LF: "b\rc\nd" becomes "b\r\nc\r\nd".
  return {
      {"plain", "Hello", "World", false, false, {"subject", "Hello", "body", "World"}},
      {"shell characters",
       shellish,
       "a;b&&c||d $HOME * ?",
       false,
       false,
       {"subject", shellish, "body", "a;b&&c||d $HOME * ?"}},
      {"quotes and backslashes",
       "it's \"quoted\"",
       "back\\slash \\n \\\\ \\0101 'single' \"double\"",
       false,
       false,
       {"subject", "it's \"quoted\"", "body", "back\\slash \\n \\\\ \\0101 'single' \"double\""}},
      // 0x5C is the yen sign of Shift-JIS: an echo took "\100" for "@".
      {"yen sign",
       Utf8ToCp932("料金"),
       Utf8ToCp932("料金は\\100円"),
       false,
       false,
       {"subject", "料金", "body", "料金は\\100円"}},
      // An echo stopped all output at "\c".
      {"stop escape",
       "a\\cb",
       "before\\cafter",
       false,
       false,
       {"subject", "a\\cb", "body", "before\\cafter"}},
      {"URI characters",
       "100% & 50%25 = ?#",
       "a=b&body=c?d#e+f g%",
       false,
       false,
       {"subject", "100% & 50%25 = ?#", "body", "a=b&body=c?d#e+f g%"}},
      {"line ends",
       "one",
       "a\r\nb\rc\nd\r\n\r\n",
       false,
       false,
       {"subject", "one", "body", "a\r\nb\r\nc\r\nd\r\n\r\n"}},
      {"Japanese",
       Utf8ToCp932(japanese),
       Utf8ToCp932("本文です。\r\n二行目①\r\n"),
       false,
       false,
       {"subject", japanese, "body", "本文です。\r\n二行目①\r\n"}},
      {"options as text",
       "--body",
       "-x --attach /etc/passwd",
       false,
       false,
       {"subject", "--body", "body", "-x --attach /etc/passwd"}},
      {"empty subject", "", "text", false, false, {"body", "text"}},
      {"null subject", "", "text", true, false, {"body", "text"}},
      {"empty body", "subject", "", false, false, {"subject", "subject"}},
      {"null body", "subject", "", false, true, {"subject", "subject"}},
      {"nothing", "", "", true, true, {}},
  };
}

void Mapi32::sendEveryMessageCase(const std::string& mark) {
  for (const MessageCase& c : messageCases(mark)) {
    SCOPED_TRACE(c.name);
    // Without this, onlyCall() would count the runs of the earlier cases as well.
    composer_.clear();
    EXPECT_EQ(send(c.noSubject ? nullptr : c.subject.c_str(), c.noBody ? nullptr : c.body.c_str()),
              SUCCESS_SUCCESS);
    EXPECT_EQ(qor::mailtest::mailtoFields(onlyCall()), c.fields);
  }
}

TEST_F(Mapi32, MessageTextsReachTheComposerAsOnePercentEncodedUri) {
  const std::string mark = composer_.folder() + "/shell-ran";
  sendEveryMessageCase(mark);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "a shell read the texts";
}

// The desktop's own composer script, pointed at the recording program as
// the user's mailer: the URI passes through its shell unchanged.
TEST_F(Mapi32, TheDesktopComposerHandsTheMailerTheMessageUnchanged) {
  const char* const kRealComposer = "/usr/bin/xdg-email";
  if (access(kRealComposer, X_OK) != 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: " << kRealComposer << " is missing (package xdg-utils)";
  }
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("MAILER", composer_.program().c_str(), 1);
  const std::string mark = composer_.folder() + "/shell-ran";
  sendEveryMessageCase(mark);
  composer_.clear();
  composer_.exitWith(1);
  // The status passes through two programs: the recorder exits with 1, the script has to pass the
  // failure on, and the module turns it into MAPI_E_FAILURE.
  EXPECT_EQ(send("s", "b"), MAPI_E_FAILURE) << "a mailer that fails is a failed send";
  EXPECT_FALSE(std::filesystem::exists(mark)) << "a shell read the texts";
}

TEST_F(Mapi32, ComposerRunsWithOurEnvironmentNoInputAndNoneOfOurDescriptors) {
  setenv("QOR_MAIL_TEST_MARK", "passed-on", 1);
  const std::string decoyPath = composer_.folder() + "/open-descriptor";
  // Opened without O_CLOEXEC, so an exec alone would hand it to the composer. It stays open across
  // the send and is closed afterwards.
  const int decoy = open(decoyPath.c_str(), O_CREAT | O_RDWR, 0600);  // inheritable
  ASSERT_GE(decoy, 0);
  EXPECT_EQ(send("s", "b"), SUCCESS_SUCCESS);
  close(decoy);
  unsetenv("QOR_MAIL_TEST_MARK");
  std::vector<ComposerCall> calls = composer_.calls();
  ASSERT_EQ(calls.size(), 1u);
  const ComposerCall& call = calls[0];
  for (const char* expected : {"0 /dev/null", "1 /dev/null", "2 /dev/null"}) {
    EXPECT_NE(std::find(call.descriptors.begin(), call.descriptors.end(), expected),
              call.descriptors.end())
        << expected;
  }
  // The prefixes include the space, so a line for descriptor 10 does not pass as descriptor 1.
  for (const std::string& line : call.descriptors) {
    // Besides the three, only the shell's own hold on its script.
    const bool standard =
        line.rfind("0 ", 0) == 0 || line.rfind("1 ", 0) == 0 || line.rfind("2 ", 0) == 0;
    if (!standard) {
      EXPECT_NE(line.find("/bin/xdg-email"), std::string::npos) << line;
    }
    // Checked for the standard three as well, in case the file was put in place of one of them.
    EXPECT_EQ(line.find("open-descriptor"), std::string::npos) << line;
  }
  EXPECT_NE(
      std::find(call.environment.begin(), call.environment.end(), "QOR_MAIL_TEST_MARK=passed-on"),
      call.environment.end());
}

TEST_F(Mapi32, ComposerExitStatusIsTheResult) {
  const struct {
    int status;
    // Status 3 gives the same result as 1, so just zero against non-zero counts. The last row
    // repeats 0 to show that an earlier failure does not stick.
    ULONG result;
  } rows[] = {{0, SUCCESS_SUCCESS}, {1, MAPI_E_FAILURE}, {3, MAPI_E_FAILURE}, {0, SUCCESS_SUCCESS}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    composer_.clear();
    composer_.exitWith(row.status);
    EXPECT_EQ(send("s", "b"), row.result);
    // One run per send, also after a failure: a failing composer is not tried again.
    EXPECT_EQ(composer_.calls().size(), 1u);
  }
}

TEST_F(Mapi32, MissingComposerOrNoDialogFailsWithoutARun) {
  MapiMessage message{};
  message.lpszSubject = const_cast<LPSTR>("s");
  EXPECT_EQ(send_(0, 0, &message, 0, 0), MAPI_E_NOT_SUPPORTED);
  EXPECT_EQ(send_(0, 0, nullptr, MAPI_DIALOG, 0), MAPI_E_FAILURE);
  LHANDLE session = 0;
  ASSERT_EQ(logon_(0, nullptr, nullptr, 0, 0, &session), SUCCESS_SUCCESS);
  composer_.remove();  // gone after the logon
  // The logon found the composer, yet the send fails, so the program must be looked up again at
  // each send.
  EXPECT_EQ(send("s", "b", session), MAPI_E_FAILURE);
  EXPECT_TRUE(composer_.calls().empty());
}

TEST_F(Mapi32, RelativePathEntriesAreNeverSearched) {
  // Its constructor makes the decoys' folder the current one, which gives the relative entries
  // below something to find.
  RelativeDecoy decoy;
  ASSERT_TRUE(decoy.ok());
  LHANDLE session = 0;
  // Only relative entries: the current folder as ".", as an empty entry,
  // and a folder below it.
  setenv("PATH", (decoy.relativeFolder() + ":.::").c_str(), 1);
  // An empty PATH entry conventionally means the current folder, so a search that honoured these
  // entries would find a decoy and let the logon succeed.
  EXPECT_EQ(logon_(0, nullptr, nullptr, 0, 0, &session), MAPI_E_LOGIN_FAILURE);
  EXPECT_EQ(send("s", "b"), MAPI_E_FAILURE);
  // Relative entries first, then the composer's folder: the composer runs.
  composer_.putFirstOnPath(decoy.relativeFolder() + ":.:");
  ASSERT_EQ(logon_(0, nullptr, nullptr, 0, 0, &session), SUCCESS_SUCCESS);
  EXPECT_EQ(send("s", "b", session), SUCCESS_SUCCESS);
  EXPECT_EQ(composer_.calls().size(), 1u);
  EXPECT_FALSE(decoy.ran());
}

TEST_F(Mapi32, UriTooLongForOneArgumentFailsWithoutARun) {
  const std::string head = "mailto:?body=";
  // The head is 13 bytes, so this is 131072 - 1 - 13 = 131058 letters. Each stays one byte in the
  // URI, which fills the argument exactly, and one more letter is too many.
  const std::string longest(kArgumentBytes - 1 - head.size(), 'x');
  const std::string tooLong = longest + "x";
  // Each of these is one byte here and three in the URI.
  const std::string spaces((kArgumentBytes - head.size()) / 3 + 1, ' ');
  // Each is two bytes here, three in UTF-8 and nine in the URI.
  std::string kanji;
  // 131059 / 9 + 1 = 14563 characters make 131067 bytes, or 131080 with the head, which is over
  // the limit. In plain UTF-8 they would be 43689 bytes and fit, so the length must be measured
  // after encoding.
  for (size_t i = 0; i < (kArgumentBytes - head.size()) / 9 + 1; ++i) kanji += Utf8ToCp932("漢");
  // A null pointer stands for a text that is not given. In the third row each text would fit
  // alone, so the limit has to apply to the whole URI.
  const struct {
    const char* name;
    const std::string* subject;
    const std::string* body;
    ULONG result;
  } rows[] = {
      {"longest body", nullptr, &longest, SUCCESS_SUCCESS},
      {"body too long", nullptr, &tooLong, MAPI_E_TEXT_TOO_LARGE},
      {"subject and body too long together", &longest, &longest, MAPI_E_TEXT_TOO_LARGE},
      {"too long once encoded", nullptr, &spaces, MAPI_E_TEXT_TOO_LARGE},
      {"too long once in UTF-8 and encoded", nullptr, &kanji, MAPI_E_TEXT_TOO_LARGE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    composer_.clear();
    EXPECT_EQ(
        send(row.subject ? row.subject->c_str() : nullptr, row.body ? row.body->c_str() : nullptr),
        row.result);
    std::vector<ComposerCall> calls = composer_.calls();
    if (row.result != SUCCESS_SUCCESS) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      // Compared as the raw argument, so nothing may be cut off or added at the limit.
      EXPECT_EQ(calls[0].arguments, (Words{head + longest}));
    }
  }
}

TEST_F(Mapi32, ProfilePasswordAndOriginatorNeverReachTheCommandLine) {
  LHANDLE session = 0;
  ASSERT_EQ(logon_(0, const_cast<LPSTR>("profile-name"), const_cast<LPSTR>("pass-word-42"),
                   MAPI_NEW_SESSION, 0, &session),
            SUCCESS_SUCCESS);
  MapiRecipDesc from{};
  from.ulRecipClass = MAPI_ORIG;
  from.lpszAddress = const_cast<LPSTR>("sender@example.org");
  MapiMessage message{};
  message.lpszSubject = const_cast<LPSTR>("subject");
  message.lpszNoteText = const_cast<LPSTR>("body");
  message.lpOriginator = &from;
  EXPECT_EQ(send_(session, 0, &message, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
  // The loop would pass over an empty list without a check, but onlyCall() itself reports a
  // missing run.
  for (const std::string& word : onlyCall()) {
    for (const char* secret : {"profile-name", "pass-word-42", "sender@example.org"})
      EXPECT_EQ(word.find(secret), std::string::npos) << word;
  }
}

}  // namespace
