// Sending text files: line by line with a message processed between
// lines, CR kept and LF dropped, end-of-file marks skipped, the icon
// pressed meanwhile; a file that cannot be opened is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "send_ids.h"
#include "send_test_support.h"
#include "shell/error_box.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "testsupport/temp_folder.h"
#include "win/testing.h"

namespace send_test {
namespace {

using namespace send_ids;

const std::string kIconDown = "icon 1f00 0514";
const std::string kIconUp = "icon 1f01 0514";

// Gives each test its own folder, host and path, so queue contents and recorded events do not
// carry over.
class SendTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    // A fatal failure in SetUp keeps the test body from running, so no test sends without its
    // ring.
    ASSERT_TRUE(path_.allocRing());
  }
  std::string write(const std::string& bytes, const std::string& name = "send.txt") {
    const std::string file = folder_ / name;
    // The temporary stream is closed when the statement ends, before the path opens the file.
    // Binary mode keeps CR, LF and 0x1A exactly as given.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  qor::testing::TempFolder folder_{"qorsendfile"};
  FakeSendHost host_;
  // Declared after host_ because it is built on a reference to it: members are constructed in this
  // order and destroyed in reverse.
  SendPath path_{host_};
};

struct FileCase {
  const char* name;
  std::string bytes;
  std::string line;
  int pumps;  // lines read
};

// Lets googletest name a failing case instead of dumping the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SendTextFileCaseTest : public SendTextFileTest,
                             public ::testing::WithParamInterface<FileCase> {};

TEST_P(SendTextFileCaseTest, SendsTheLines) {
  const FileCase c = GetParam();
  path_.sendTextFile(write(c.bytes).c_str());
  EXPECT_EQ(hex(host_.line), hex(c.line));
  // The whole list is compared, so an unexpected error, wait or extra pump fails the case as well
  // as a missing one.
  std::vector<std::string> events = {kIconDown};
  for (int i = 0; i < c.pumps; ++i) events.push_back("pump");
  events.push_back(kIconUp);
  EXPECT_EQ(host_.events, events);
  EXPECT_EQ(path_.textSending, 0);
}

const std::string kLong(300, 'x');

// The long line is 300 bytes and still expects a single CR, but three pumps, one for each piece
// read. The literal with the end-of-file mark is split because a "b" right after \x1a would be
// taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendTextFileCaseTest,
    ::testing::Values(FileCase{"CrLfLinesSendCr", "one\r\ntwo\r\n", "one\rtwo\r", 2},
                      FileCase{"LfOnlyLinesSendNoLineEnds", "one\ntwo\nthree", "onetwothree", 3},
                      FileCase{"EndOfFileMarkSkipped",
                               "a\x1a"
                               "b\r\n\x1a",
                               "ab\r", 1},
                      FileCase{"EmptyLinesStillPump", "\n\n", "", 2},
                      FileCase{"EmptyFile", "", "", 0},
                      FileCase{"LongLineInPieces", kLong + "\r\n", kLong + "\r", 3},
                      FileCase{"Japanese", "日本語\r\n", "日本語\r", 1}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The command arrives during the first pump, while textSending is 1. "one" has already gone out,
// the other two lines are not sent, and the icon is still released.
TEST_F(SendTextFileTest, CancelEndsTheSendAfterTheCurrentLine) {
  const std::string file = write("one\ntwo\nthree\n");
  host_.onPump = [&] {
    EXPECT_EQ(path_.textSending, 1);
    LRESULT result;
    path_.onCommand(CMD_CANCEL_TEXT_SEND, 0, &result);
  };
  path_.sendTextFile(file.c_str());
  EXPECT_EQ(host_.line, "one");
  EXPECT_EQ(host_.events, (std::vector<std::string>{kIconDown, "pump", kIconUp}));
}

TEST_F(SendTextFileTest, StopsWhenThePortCloses) {
  const std::string file = write("one\ntwo\n");
  // The port closes in the pump after the first line, so "two" must not reach it.
  host_.onPump = [&] { host_.portOpen = false; };
  path_.sendTextFile(file.c_str());
  EXPECT_EQ(host_.line, "one");
}

TEST_F(SendTextFileTest, CharactersTypedBetweenLinesAreSent) {
  const std::string file = write("one\ntwo\n");
  // Types one character in each pump, which must land behind the line just sent and ahead of the
  // next.
  host_.onPump = [&] { path_.typeChar('!'); };
  path_.sendTextFile(file.c_str());
  EXPECT_EQ(host_.line, "one!two!");
}

TEST_F(SendTextFileTest, TicksBetweenLinesDrainTheQueue) {
  const std::string piece(100, 'q');
  std::string file;
  for (int i = 0; i < 18; ++i) file += piece + "\n";  // 18 lines, no line ends sent
  // With no byte taken singly, line can grow only through the block sends made by flushSendQueue.
  host_.chrAccepts = false;                           // every byte waits in the queue
  int ticks = 0;
  host_.onPump = [&] {
    ++ticks;
    path_.flushSendQueue();
  };
  path_.sendTextFile(write(file).c_str());
  EXPECT_EQ(ticks, 18);
  // The queue reached 1024 bytes after the eleventh line and went out on
  // that line's tick; the rest waits for later ticks.
  EXPECT_EQ(host_.line.size(), 1100u);
  // Eighteen lines make 1800 bytes. Eleven of them, 1100 bytes, went out together, and the last
  // seven stay below 1024, so they are still queued.
  EXPECT_EQ(path_.queue.count, 700);
  // Puts the idle count at its limit, so that the next flush sends the short remainder too.
  path_.queue.idleTicks = SEND_QUEUE_IDLE_TICKS;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  EXPECT_EQ(host_.line, std::string(1800, 'q'));
}

TEST_F(SendTextFileTest, AFileThatCannotBeOpenedIsReportedAndNothingSent) {
  const std::string missing = folder_ / "missing.txt";
  path_.sendTextFile(missing.c_str());
  // The error is the only event: the icon is not pressed for a file that does not open.
  EXPECT_EQ(
      host_.events,
      (std::vector<std::string>{"error " + std::to_string(IDS_CANNOT_OPEN_FILE) + " " + missing}));
  EXPECT_EQ(host_.line, "");
  LRESULT result;
  host_.events.clear();
  path_.onCommand(CMD_SEND_TEXT_FILE, 0, &result);  // no path: nothing at all
  EXPECT_EQ(host_.events, std::vector<std::string>{});
}

// The error text as the window shows it, through the shell's error box.
class ErrorBoxHost : public FakeSendHost {
 public:
  // Goes to the shell's box instead of events, so the test can read the finished message from the
  // message box records.
  void showErrorWithText(UINT id, LPCSTR text) override { showErrorBoxWithText(id, text); }
};

TEST_F(SendTextFileTest, TheErrorBoxSaysCanNotOpenFileAndThePath) {
  // The fixture's path_ is tied to host_, so this host needs a path, and a ring, of its own.
  ErrorBoxHost host;
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  // Discards boxes recorded earlier, so the count below covers this command alone.
  TakeMessageBoxRecords();
  const std::string missing = folder_ / "missing.txt";
  LRESULT result;
  // The path travels as a bare pointer in LPARAM, so the string has to live until the command
  // returns.
  path.onCommand(CMD_SEND_TEXT_FILE, reinterpret_cast<LPARAM>(missing.c_str()), &result);
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can not open file" + missing);
}

TEST_F(SendTextFileTest, TheDialogCommandChoosesInTheSendDirectory) {
  std::strcpy(Settings.Directory.Send, folder_.path().c_str());
  host_.chooserAnswer = 1;
  host_.chooserPath = write("ab\r\n");
  LRESULT result;
  ASSERT_TRUE(path_.onCommand(CMD_SEND_TEXT_FILE_DIALOG, 0, &result));
  EXPECT_EQ(host_.line, "ab\r");
  ASSERT_FALSE(host_.events.empty());
  // The brackets make empty arguments visible: the title and the initial path are both expected to
  // be empty.
  EXPECT_EQ(host_.events[0], "choose [" + folder_.path() + "] [] []");

  host_.events.clear();
  host_.line.clear();
  // An answer of 0 stands for a cancelled chooser, after which no file is opened and the icon is
  // not touched.
  host_.chooserAnswer = 0;
  path_.onCommand(CMD_SEND_TEXT_FILE_DIALOG, 0, &result);
  EXPECT_EQ(host_.line, "");
  EXPECT_EQ(host_.events.size(), 1u);  // the chooser only
  // Settings is shared by the whole process, so the folder is cleared for the tests that follow.
  Settings.Directory.Send[0] = '\0';
}

}  // namespace
}  // namespace send_test
