// The send commands: strings, lines, CR, characters, the CR delay, the
// clipboard and the received file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "send_ids.h"
#include "send_test_support.h"
#include "win/clipboard.h"

namespace send_test {
namespace {

using namespace send_ids;

// Runs send commands through SendPath::onCommand and compares what a fake host records: bytes on
// the line, delay events and line editor input. The parameterised suites derive from one fixture
// and vary the command id with its text, the recent names or the clipboard contents. The ring is
// allocated before each test body because sendChar refuses every byte without one. Host and path
// are fresh for each test, but the fake clipboard's state is static and the platform's clipboard
// outlives a test, so the paste tests set up both themselves.
class SendCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(path_.allocRing()); }
  // Starts from -1, so a handler that claims the id but leaves the result unwritten fails the
  // tests that expect 0. An id that is not claimed is reported in hex.
  LRESULT command(UINT id, LPARAM lParam = 0) {
    LRESULT result = -1;
    EXPECT_TRUE(path_.onCommand(id, lParam, &result)) << std::hex << id;
    return result;
  }
  LRESULT commandText(UINT id, const char* text) {
    return command(id, reinterpret_cast<LPARAM>(text));
  }

  // Declared before path_, which keeps a reference to it: the host is built first and destroyed
  // last, after the path has freed its ring.
  FakeSendHost host_;
  SendPath path_{host_};
};

struct TextCommandCase {
  const char* name;
  UINT id;
  const char* text;  // lParam (null: 0)
  const char* line;  // what reaches the line
};

void PrintTo(const TextCommandCase& c, std::ostream* os) { *os << c.name; }

class SendTextCommandTest : public SendCommandTest,
                            public ::testing::WithParamInterface<TextCommandCase> {};

TEST_P(SendTextCommandTest, SendsItsText) {
  const TextCommandCase c = GetParam();
  EXPECT_EQ(commandText(c.id, c.text), 0);
  EXPECT_EQ(host_.line, c.line);
}

// Null text differs by command: a null string sends nothing, while a null or empty line still
// sends its CR.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendTextCommandTest,
    ::testing::Values(TextCommandCase{"String", CMD_SEND_STRING, "ls -l", "ls -l"},
                      TextCommandCase{"StringNull", CMD_SEND_STRING, nullptr, ""},
                      TextCommandCase{"Line", CMD_SEND_LINE, "ls", "ls\r"},
                      TextCommandCase{"LineEmpty", CMD_SEND_LINE, "", "\r"},
                      TextCommandCase{"LineNull", CMD_SEND_LINE, nullptr, "\r"},
                      TextCommandCase{"Cr", CMD_SEND_CR, nullptr, "\r"},
                      TextCommandCase{"NoDelay", CMD_SEND_STRING_NO_DELAY, "a\rb", "a\rb"},
                      TextCommandCase{"NoDelayNull", CMD_SEND_STRING_NO_DELAY, nullptr, ""}),
    [](const ::testing::TestParamInfo<TextCommandCase>& info) {
      return std::string(info.param.name);
    });

// Bits above the low byte are ignored: 0x1241 sends 0x41, which is 'A'.
TEST_F(SendCommandTest, SendCharSendsTheLowByte) {
  command(CMD_SEND_CHAR, 0x1241);
  command(CMD_SEND_CHAR, 0x0D);
  EXPECT_EQ(host_.line, "A\r");
}

TEST_F(SendCommandTest, NoDelaySendsWithoutPausesAndRestoresTheDelay) {
  command(CMD_SET_CR_DELAY, 500);
  EXPECT_EQ(path_.crDelay, 500);
  // Two CRs go out and no event is recorded, so the 500 ms delay is off for this text only. The
  // CMD_SEND_CR below waits again, which shows the delay is back in effect and not just in the
  // field.
  commandText(CMD_SEND_STRING_NO_DELAY, "a\rb\r");
  EXPECT_EQ(host_.events, std::vector<std::string>{});
  EXPECT_EQ(path_.crDelay, 500);
  command(CMD_SEND_CR);
  EXPECT_EQ(host_.events, (std::vector<std::string>{"hold", "wait 500", "release"}));
  command(CMD_SET_CR_DELAY, 0);
  // Events accumulate in the host, so those of the delayed CR must go before the zero delay is
  // checked.
  host_.events.clear();
  commandText(CMD_SEND_STRING, "\r");
  EXPECT_EQ(host_.events, std::vector<std::string>{});
}

TEST_F(SendCommandTest, OtherIdsAreNotTheSendPaths) {
  LRESULT result = 7;
  EXPECT_FALSE(path_.onCommand(0x0517, 0, &result));
  // The first id past the menu's range, which ends at kRecentNameFirst + kRecentNameCount - 1. The
  // 7 must survive both calls: an unclaimed id leaves the result alone.
  EXPECT_FALSE(path_.onCommand(kRecentNameFirst + kRecentNameCount, 0, &result));
  EXPECT_EQ(result, 7);
}

// sendTextFile tests this flag before each line, so clearing it while a message is pumped ends the
// send after the current line. No file is open here, hence the flag set by hand.
TEST_F(SendCommandTest, CancelTextSendClearsTheFlag) {
  path_.textSending = 1;
  command(CMD_CANCEL_TEXT_SEND);
  EXPECT_EQ(path_.textSending, 0);
}

struct RecentCase {
  const char* name;
  std::vector<std::string> names;  // oldest first
  UINT id;
  const char* line;
};

void PrintTo(const RecentCase& c, std::ostream* os) { *os << c.name; }

class SendRecentNameTest : public SendCommandTest,
                           public ::testing::WithParamInterface<RecentCase> {};

TEST_P(SendRecentNameTest, SendsTheChosenName) {
  const RecentCase c = GetParam();
  host_.recentNames = c.names;
  command(c.id);
  EXPECT_EQ(host_.line, c.line);
}

const std::vector<std::string> kThree = {"old.txt", "mid.lzh", "new.zip"};

// Menu ids index from the oldest name, so kRecentNameFirst + 1 gives "mid.lzh", while
// CMD_SEND_RECENT_FILE_NAME takes the last one, "new.zip". With three names held, kRecentNameFirst
// + 3 is still claimed but sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRecentNameTest,
    ::testing::Values(RecentCase{"Newest", kThree, CMD_SEND_RECENT_FILE_NAME, "new.zip"},
                      RecentCase{"Oldest", kThree, kRecentNameFirst, "old.txt"},
                      RecentCase{"Second", kThree, kRecentNameFirst + 1, "mid.lzh"},
                      RecentCase{"PastTheHeld", kThree, kRecentNameFirst + 3, ""},
                      RecentCase{"NoneHeld", {}, CMD_SEND_RECENT_FILE_NAME, ""},
                      RecentCase{"EmptyEntry", {""}, CMD_SEND_RECENT_FILE_NAME, ""}),
    [](const ::testing::TestParamInfo<RecentCase>& info) { return std::string(info.param.name); });

// A clipboard that holds one CF_TEXT block, or is busy, or holds no text.
struct FakeClipboard {
  // Static because SendClipboard is filled with plain functions, which carry no object. The values
  // persist from case to case, so each case sets them again.
  static inline bool available = true;
  static inline HGLOBAL text = nullptr;
  static inline int opens = 0;
  static inline int closes = 0;
  static BOOL open(HWND) {
    ++opens;
    return available;
  }
  static HANDLE getData(UINT format) { return format == CF_TEXT ? text : nullptr; }
  static BOOL close() {
    ++closes;
    return TRUE;
  }
};

struct PasteCase {
  const char* name;
  bool available;
  const char* text;  // null: no CF_TEXT
  int blockBytes;    // block size (0: the text and its terminator)
  LPARAM lParam;
  const char* line;
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class SendPasteTest : public SendCommandTest, public ::testing::WithParamInterface<PasteCase> {
 protected:
  // The test owns the block, and pasting must not free it. Resetting the handle keeps a later case
  // without text from seeing a freed block.
  void TearDown() override {
    if (FakeClipboard::text != nullptr) GlobalFree(FakeClipboard::text);
    FakeClipboard::text = nullptr;
  }
};

TEST_P(SendPasteTest, SendsTheClipboardTextOrTypesTheKey) {
  const PasteCase c = GetParam();
  FakeClipboard::available = c.available;
  FakeClipboard::opens = FakeClipboard::closes = 0;
  if (c.text != nullptr) {
    // With blockBytes 0, "ls" gets 3 bytes and the zeroed memory supplies the terminator. With
    // blockBytes 4, "abcdef" fills the block as "abcd" with no terminator, so the paste has to
    // stop at the block's size.
    const size_t size = c.blockBytes != 0 ? c.blockBytes : std::strlen(c.text) + 1;
    FakeClipboard::text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    std::memcpy(GlobalLock(FakeClipboard::text), c.text, std::min(size, std::strlen(c.text)));
    GlobalUnlock(FakeClipboard::text);
  }
  path_.clipboard =
      SendClipboard{FakeClipboard::open, FakeClipboard::getData, FakeClipboard::close};
  EXPECT_EQ(command(CMD_PASTE, c.lParam), 0);
  EXPECT_EQ(hex(host_.line), hex(c.line));
  // Close must pair with a successful open, even when no text was found; after a refused open it
  // must not be called.
  EXPECT_EQ(FakeClipboard::closes, c.available ? 1 : 0);
}

// lParam carries the character of the key that asked for the paste, sent only when there is no
// text to paste. 0 and 0xFF stand for no character and send nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendPasteTest,
    ::testing::Values(PasteCase{"CrLfLineEnds", true, "ls\r\npwd\r\n", 0, 0, "ls\r\npwd\r\n"},
                      PasteCase{"Japanese", true, "日本\r\n", 0, 0, "日本\r\n"},
                      PasteCase{"UnterminatedBlock", true, "abcdef", 4, 0, "abcd"},
                      PasteCase{"NoTextTypesTheKey", true, nullptr, 0, 0x16, "\x16"},
                      PasteCase{"BusyTypesTheKey", false, "ls", 0, 0x16, "\x16"},
                      PasteCase{"KeyWithoutCharacter", true, nullptr, 0, 0xFF, ""},
                      PasteCase{"IconOrMenuTypesNoNul", true, nullptr, 0, 0, ""}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// The fallback character follows the route of typed input, so an open line editor receives it
// instead of the line.
TEST_F(SendCommandTest, PasteWithoutTextTypesIntoTheLineEditorWhenOpen) {
  path_.clipboard = SendClipboard{};
  host_.editorOpen = true;
  command(CMD_PASTE, 0x16);
  EXPECT_EQ(host_.editor, "\x16");
  EXPECT_EQ(host_.line, "");
}

// The platform's clipboard: text a program put there is pasted with its
// CR LF line ends.
TEST_F(SendCommandTest, PastesTheSystemClipboard) {
  const std::string text = "echo 日本\r\nls\r\n";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so the test neither frees nor touches it
  // afterwards.
  ASSERT_NE(SetClipboardData(CF_TEXT, block), nullptr);
  ASSERT_TRUE(CloseClipboard());

  command(CMD_PASTE, 0x16);
  EXPECT_EQ(hex(host_.line), hex(text));
  // The clipboard was closed again: another opener gets it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  host_.line.clear();
  command(CMD_PASTE, 0x16);  // now without text: the key's character
  EXPECT_EQ(host_.line, "\x16");
}

}  // namespace
}  // namespace send_test
