// The X/Ymodem sender and receiver against a scripted host: what the other
// side sends waits on the line from the start, a read of an empty line
// times out at once, and everything the plug-in does is written down.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "xy_context.h"

namespace xymodem {
namespace {

namespace fs = std::filesystem;

// Plays the host window and the far end of the line. route() passes each request to answer(),
// which feeds the session from incoming and logs what it does in transcript. status is borrowed
// from the context under test, so it must be set again whenever that context is replaced.
struct ScriptedHost {
  std::deque<uint8_t> incoming;
  std::string transcript;  // sent bytes (ACK 'A', NAK 'N', CAN 'X', EOT 'E', BS '<'),
                           // "b" for each data block taken, "[n]" for each block sent
  std::vector<int32_t> statuses;
  std::vector<int32_t> fileTimes;  // of XFER_SET_FILE_TIME
  std::vector<size_t> waitsAt;     // the transcript's length at each XFER_WAIT
  TransferStatus* status = nullptr;
  std::string folder;
  bool refuseBackup = false;
  int filesDone = 0;

  // Start characters such as 'C' and 'G' have no case of their own and show as themselves.
  static char shown(uint8_t byte) {
    switch (byte) {
      case ACK:
        return 'A';
      case NAK:
        return 'N';
      case CAN:
        return 'X';
      case EOT:
        return 'E';
      case 0x08:
        return '<';
      default:
        return static_cast<char>(byte);
    }
  }
  void sent(const uint8_t* bytes, size_t n) {
    // Only a frame longer than three bytes is shortened to its number; cancels and single
    // characters are written out one by one. The number is the byte on the line, so block 256
    // would read "[0]".
    if (n > 3 && (bytes[0] == SOH || bytes[0] == STX)) {
      transcript += "[" + std::to_string(bytes[1]) + "]";
      return;
    }
    for (size_t i = 0; i < n; ++i) transcript += shown(bytes[i]);
  }
  LRESULT answer(UINT id, LPARAM lParam) {
    // The length travels in the request id: XFER_SEND_BLOCK + 133 is a block of 133 bytes at
    // lParam.
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      sent(reinterpret_cast<const uint8_t*>(lParam), id - XFER_SEND_BLOCK);
      return 1;
    }
    switch (id) {
      case XFER_SEND_CHAR:
      case XFER_PUT_CHAR: {
        const auto byte = static_cast<uint8_t>(lParam);
        sent(&byte, 1);
        return id == XFER_SEND_CHAR ? 1 : 0;
      }
      case XFER_SEND_128:
      case XFER_SEND_1024:
        sent(reinterpret_cast<const uint8_t*>(lParam), id == XFER_SEND_128 ? 128 : 1024);
        return 1;
      case XFER_RECV_CHAR: {
        if (incoming.empty()) return 0;
        const uint8_t byte = incoming.front();
        incoming.pop_front();
        // The bit above the byte marks success, so a received zero comes back as 0x10000 and
        // differs from the 0 of an empty line.
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        // A block is handed over whole or not at all; a short one stays in the queue and the read
        // fails at once.
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<uint8_t*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        transcript += "b";
        return 1;
      }
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_SHOW_STATUS:
        // Every code shown is kept, because a later one replaces it in the status: an error is
        // soon followed by XST_ABORTED.
        statuses.push_back(status->statusCode);
        return 0;
      case XFER_MAKE_PATH:
        // The name from block 0 is ignored, so all files of a batch land in "received".
        lstrcpyn(status->localPath, (folder + "/received").c_str(), sizeof status->localPath);
        return 0;
      case XFER_BACKUP_FILE:
        // Answering 1 only claims that an older file was moved aside; nothing is moved here.
        return refuseBackup ? 0 : 1;
      case XFER_SET_FILE_TIME:
        fileTimes.push_back(status->fileTime);
        return 0;
      case XFER_FILE_INFO:
        lstrcpyn(status->displayName, "a.txt", sizeof status->displayName);
        // The size comes from the real file, so a test that sends must create it before upload().
        status->fileSize = static_cast<uint32_t>(fs::file_size(status->localPath));
        status->fileTime = 8;
        return 1;
      case XFER_FILE_DONE:
        ++filesDone;
        // upload() goes on with a batch only when this answer is 1, so a scripted batch sends a
        // single file.
        return 0;
      case XFER_WAIT:
        waitsAt.push_back(transcript.size());
        return 1;
      case XFER_DATA_NOTIFY:
        return 1;
      default:
        return 0;
    }
  }
};

// The route is a plain function and carries no object, so the fixture publishes its host here
// between SetUp and TearDown.
ScriptedHost* host = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return host->answer(id, lParam); }

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "xymodem-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    context_ = std::make_unique<XymodemContext>();
    scripted_.status = &context_->status;
    scripted_.folder = folder_.string();
    host = &scripted_;
    hostlink::setRequestRoute(route);
  }
  void TearDown() override {
    // The route goes first, so that no request can reach route() while host is null.
    hostlink::setRequestRoute(nullptr);
    host = nullptr;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Sets by hand the two fields a Session needs from its type, so these tests depend on no INI
  // file.
  void useType(int type) {
    context_->mode = modeOfType(type);
    context_->flyingBurst = kDefaultFlyingBurst;
  }
  std::string received() const {
    std::ifstream in(folder_ / "received", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A block as the other side sends it.
  void queueBlock(int number, const std::string& data, bool crc, size_t length = 128) {
    std::string padded = data;
    // The check bytes below cover the padding as well, so padding must come first. Data longer
    // than length would be cut.
    padded.resize(length, '\0');
    auto& in = scripted_.incoming;
    in.push_back(length == 128 ? SOH : STX);
    in.push_back(static_cast<uint8_t>(number));
    in.push_back(static_cast<uint8_t>(~number));
    in.insert(in.end(), padded.begin(), padded.end());
    const auto* bytes = reinterpret_cast<const uint8_t*>(padded.data());
    if (crc) {
      const uint16_t value = crc16(bytes, length);
      in.push_back(static_cast<uint8_t>(value >> 8));
      in.push_back(static_cast<uint8_t>(value));
    } else {
      in.push_back(checksum8(bytes, length));
    }
  }
  // A plain literal passed here ends at its first zero byte, so blocks with zeros go through
  // queueBlock.
  void queue(const std::string& bytes) {
    scripted_.incoming.insert(scripted_.incoming.end(), bytes.begin(), bytes.end());
  }
  // Sets the path that the session opens, so the sending tests use it for their source file too.
  // Ymodem receivers get theirs from XFER_MAKE_PATH instead.
  void receiveInto(const char* name) {
    lstrcpyn(context_->status.localPath, (folder_ / name).c_str(),
             sizeof context_->status.localPath);
  }
  int32_t lastStatus() const { return context_->status.statusCode; }

  fs::path folder_;
  std::unique_ptr<XymodemContext> context_;
  ScriptedHost scripted_;
};

TEST(XymodemChecks, CrcAndChecksumOfKnownInput) {
  const auto* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc16(digits, 9), 0x31C3);
  // The digits add up to 477, which is 0x1DD; the checksum keeps only 0xDD.
  EXPECT_EQ(checksum8(digits, 9), static_cast<uint8_t>(0x1DD));
}

TEST(XymodemChecks, TypesSelectTheirModes) {
  const struct {
    int type;
    // Modes are sets of bits: type 4 has 0x0B, which is the 0x0A of type 2 joined with the 0x09 of
    // type 3. The value -1 marks a number that is no type.
    int32_t mode;
  } cases[] = {{0, 0x14}, {1, 0x08},  {2, 0x0A},  {3, 0x09},  {4, 0x0B}, {10, 0}, {11, 0x10},
               {12, 0},   {13, 0x34}, {14, 0x30}, {15, 0x20}, {5, -1},   {9, -1}, {16, -1}};
  for (const auto& c : cases) EXPECT_EQ(modeOfType(c.type), c.mode) << c.type;
}

TEST(XymodemBlock0, HoldsNameSizeAndOctalTime) {
  uint8_t block[1024];
  int length = 0;
  buildBlock0(block, &length, "a.txt", 1234, 8);
  ASSERT_EQ(length, 128);
  // The name and its zero take 6 bytes, the decimal size, a space, the octal time and a zero take
  // 9. The literal is split because "\0" followed directly by "12" would be read as one octal
  // escape.
  const std::string expected(
      "a.txt\0"
      "1234 010\0",
      15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), expected.size()), expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 15, 113), std::string(113, '\0'));
  buildBlock0(block, &length, "b", 0, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), std::string("b\0"
                                                                        "0 0\0",
                                                                        6));
  // A name too long for 128 bytes takes a 1024-byte block 0, whole.
  const std::string longName(200, 'n');
  // The 200-character name must come back unshortened, and 7 and 9 must survive the way through
  // decimal and octal text.
  buildBlock0(block, &length, longName.c_str(), 7, 9);
  ASSERT_EQ(length, 1024);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block)), longName);
  uint32_t size = 0;
  int32_t time = 0;
  parseBlock0(block, 1024, &size, &time);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(time, 9);
}

TEST(XymodemBlock0, ParsingSaturatesAndToleratesMissingFields) {
  const struct {
    std::string block;
    uint32_t size;
    int32_t time;
  } cases[] = {
      {std::string("f\0"
                   "99999999999999 77777777777777777",
                   32),
       0xFFFFFFFFu, 0x7FFFFFFF},
      {std::string("f\0"
                   "12",
                   4),
       12, 0},
      {std::string("f\0", 2), 0, 0},
      {std::string("f", 1), 0, 0},
      {std::string("f\0"
                   "5 13572 644 0 1",
                   17),
       5, 013572},
  };
  for (const auto& c : cases) {
    std::string padded = c.block;
    padded.resize(128, '\0');
    // Starting from 1 shows that the parser itself writes the zeros for missing fields.
    uint32_t size = 1;
    int32_t time = 1;
    // The length passed is the unpadded one, so "f" ends before any zero byte closes the name. The
    // oversized numbers stop at the largest value of their type, and fields after the time are
    // ignored.
    parseBlock0(reinterpret_cast<const uint8_t*>(padded.data()), c.block.size(), &size, &time);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(time, c.time);
  }
}

TEST_F(Engine, XmodemChecksumReceiverAsksWithNakAndKeepsThePadding) {
  useType(0);
  receiveInto("received");
  queueBlock(1, "hello", false);
  queue("\x04");
  EXPECT_EQ(Session(*context_).download(), 1);
  // NAK to start, the block and its ACK, then the ACK of EOT. Without a block 0 no size is known,
  // so all 128 bytes stay in the file.
  EXPECT_EQ(scripted_.transcript, "NbAA");
  EXPECT_EQ(received(), std::string("hello") + std::string(123, '\0'));
  EXPECT_EQ(scripted_.filesDone, 1);
}

TEST_F(Engine, CrcReceiverRepeatsItsStartCharacterUntilTheFirstBlock) {
  useType(11);
  receiveInto("received");
  // Nothing for two attempts, then the file, then a bad block and its resend.
  EXPECT_EQ(Session(*context_).download(), 0);  // nothing ever came
  EXPECT_EQ(scripted_.transcript.substr(0, 10), "CCCCCCCCCC");
  EXPECT_EQ(lastStatus(), XST_TOO_MANY_RETRIES);

  scripted_.transcript.clear();
  // The second half needs a fresh context, since the first left its final status behind. Replacing
  // it frees the old one, so the host's status pointer has to follow before the next request.
  context_ = std::make_unique<XymodemContext>();
  scripted_.status = &context_->status;
  useType(11);
  receiveInto("received");
  queueBlock(1, "one", true);
  // The header of block 2 is valid, 0xFD being the complement of 2, but no data follows. The read
  // fails and a NAK goes out; only the first four characters are compared because more retries
  // come after.
  queue("\x01\x02\xFD");  // a block cut short
  EXPECT_EQ(Session(*context_).download(), 0);
  EXPECT_EQ(scripted_.transcript.substr(0, 4), "CbAN");
}

TEST_F(Engine, RepeatOfThePreviousBlockIsAcknowledgedAndDropped) {
  useType(10);
  receiveInto("received");
  queueBlock(1, "first", true, 1024);
  queueBlock(1, "first", true, 1024);
  queueBlock(2, "second", true, 128);
  queue("\x04");
  EXPECT_EQ(Session(*context_).download(), 1);
  // The repeat gets its ACK like the others, as a sender repeats a block when the ACK was lost.
  // The file size shows that it was not written twice, and that a 128-byte block may follow
  // 1024-byte ones.
  EXPECT_EQ(scripted_.transcript, "CbAbAbAA");
  const std::string file = received();
  ASSERT_EQ(file.size(), 1024u + 128u);
  EXPECT_EQ(file.substr(1024, 6), "second");
}

TEST_F(Engine, TheEndIsNotAcknowledgedWhenTheFileCannotBeWritten) {
  // Files of this process may not grow past 1500 bytes: the data blocks
  // are acknowledged as they come, the file is written in pieces, and the
  // end gets the abort run instead of its ACK.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 1500;
  // Growing past the limit raises SIGXFSZ, which would end the process; ignored, it lets the write
  // fail with an error instead.
  void (*const signalBefore)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  useType(10);
  receiveInto("received");
  queueBlock(1, "one", true, 1024);
  queueBlock(2, "two", true, 1024);
  queue("\x04");
  const int32_t result = Session(*context_).download();
  // The limit applies to the whole process, so it is lifted before any check can write output.
  // Only the soft limit was lowered, which is why it can be raised again.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, signalBefore);
  EXPECT_EQ(result, 0);
  // Both blocks have their 'A', EOT has none: eight cancels and eight backspaces follow.
  EXPECT_EQ(scripted_.transcript, "CbAbAXXXXXXXX<<<<<<<<");
  EXPECT_NE(std::find(scripted_.statuses.begin(), scripted_.statuses.end(), XST_WRITE_ERROR),
            scripted_.statuses.end());
  EXPECT_EQ(context_->status.fileHandle, 0u);
  EXPECT_EQ(received().substr(0, 3), "one");  // what could be written stays
}

TEST_F(Engine, YmodemFileIsCutToItsSizeAndGetsItsTime) {
  useType(1);
  queueBlock(0,
             std::string("x.bin\0"
                         "1000 01750\0",
                         17),
             true);
  queueBlock(1, std::string(1024, 'y'), true, 1024);
  queue("\x04");
  EXPECT_EQ(Session(*context_).download(), 1);
  // Block 0 gives 1000 bytes, so the last 24 of the 1024 are cut off.
  EXPECT_EQ(received(), std::string(1000, 'y'));
  ASSERT_EQ(scripted_.fileTimes.size(), 1u);
  EXPECT_EQ(scripted_.fileTimes[0], 01750);
  // Block 0 is acknowledged and followed by a second 'C' that asks for the data; the last two ACKs
  // are for the block and for EOT.
  EXPECT_EQ(scripted_.transcript, "CbACbAA");
}

TEST_F(Engine, EmptyBlock0EndsABatch) {
  useType(3);
  queueBlock(0,
             std::string("x.bin\0"
                         "3 0\0",
                         10),
             true);
  queueBlock(1, "abc", true);
  queue("\x04");
  queueBlock(0, "", true);
  EXPECT_EQ(Session(*context_).download(), 1);
  EXPECT_EQ(received(), "abc");
  EXPECT_EQ(scripted_.filesDone, 1);
  // After the ACK of EOT the receiver asks again with 'C'. The empty block 0 is acknowledged but
  // not counted as a file, so filesDone stays at 1.
  EXPECT_EQ(scripted_.transcript, "CbACbAACbA");
}

TEST_F(Engine, ABatchPausesBeforeItsFirstFileOnly) {
  // The sender of a batch waits for our start character after each file:
  // the pause that lets it get ready comes once, before the first.
  useType(3);
  for (const char* name : {"x.bin", "y.bin"}) {
    queueBlock(0, name + std::string(1, '\0') + "3 0", true);
    queueBlock(1, "abc", true);
    queue("\x04");
  }
  queueBlock(0, "", true);
  EXPECT_EQ(Session(*context_).download(), 1);
  EXPECT_EQ(scripted_.filesDone, 2);
  EXPECT_EQ(scripted_.transcript, "CbACbAACbACbAACbA");
  // Position 0 means the pause came before anything was sent. One before the second file would add
  // a 7, the length of "CbACbAA".
  EXPECT_EQ(scripted_.waitsAt, std::vector<size_t>{0});
}

TEST_F(Engine, ExistingFileThatCannotBeMovedAsideFailsWithoutOverwriting) {
  useType(1);
  std::ofstream(folder_ / "received") << "older";
  scripted_.refuseBackup = true;
  queueBlock(0,
             std::string("x.bin\0"
                         "3 0\0",
                         10),
             true);
  EXPECT_EQ(Session(*context_).download(), 0);
  // The refusal must be noticed before the file is opened for writing, or the old content would be
  // lost.
  EXPECT_EQ(received(), "older");
  EXPECT_NE(std::find(scripted_.statuses.begin(), scripted_.statuses.end(), XST_CANNOT_CREATE),
            scripted_.statuses.end());
}

TEST_F(Engine, YmodemGNeverAcknowledgesDataAndGivesUpOnTheFirstBadBlock) {
  useType(2);
  queueBlock(0,
             std::string("x.bin\0"
                         "0\0",
                         8),
             true);
  queueBlock(1, "one", true);
  queueBlock(2, "two", true);
  queueBlock(4, "four", true);  // out of order
  EXPECT_EQ(Session(*context_).download(), 0);
  // Block 0, its second 'G', two data blocks without ACK, then the abort run.
  EXPECT_EQ(scripted_.transcript, "GbGbbbXXXXXXXX<<<<<<<<");
  EXPECT_EQ(received().substr(0, 3), "one");
}

TEST_F(Engine, FlyingReceiverAcknowledgesInBursts) {
  useType(14);
  receiveInto("received");
  for (int n = 1; n <= 12; ++n) queueBlock(n, "data", true);
  queue("\x04");
  EXPECT_EQ(Session(*context_).download(), 1);
  const std::string burst(10, 'A');
  // The first block releases ten ACKs at once, which cover that block and the nine after it.
  // Blocks 2 to 11 then arrive without an answer in between, the next burst follows, and block 12
  // needs none. EOT gets a single ACK.
  EXPECT_EQ(scripted_.transcript, "Cb" + burst + std::string(10, 'b') + burst + "bA");
}

TEST_F(Engine, TwoCancelsEndAReceiveAsARemoteCancel) {
  useType(10);
  receiveInto("received");
  queueBlock(1, "data", true, 1024);
  // Two cancels are enough for a receiver, whereas the sender's awaitAck() wants four.
  queue("\x18\x18");
  EXPECT_EQ(Session(*context_).download(), 0);
  EXPECT_EQ(lastStatus(), XST_REMOTE_CANCEL);
}

TEST_F(Engine, SenderStopsOnFourCancelsInARow) {
  useType(11);
  receiveInto("source");
  // At 128 bytes a block, 300 bytes would need three blocks, so a missing "[3]" shows that sending
  // stopped.
  std::ofstream(folder_ / "source") << std::string(300, 's');
  queue("C");
  queue("\x06");              // block 1
  // Three cancels would not do: the line would then be empty, the wait would time out and block 2
  // would be sent again.
  queue("\x18\x18\x18\x18");  // block 2
  EXPECT_EQ(Session(*context_).upload(), 0);
  EXPECT_EQ(lastStatus(), XST_REMOTE_CANCEL);
  EXPECT_EQ(scripted_.transcript, "[1][2]");
  // The flag is still set because the scripted host does nothing when asked to clear it.
  EXPECT_EQ(context_->head.cancelFlag, 1);
}

TEST_F(Engine, YmodemBatchSenderSendsBlock0TheFileAndTheEnd) {
  useType(3);
  receiveInto("source");
  std::ofstream(folder_ / "source") << std::string(1500, 's');
  // In order: start and ACK of block 0, start and ACKs of two data blocks, ACK of EOT, then start
  // and ACK of the closing block 0. The literal is split because a hex escape swallows every hex
  // digit after it, and 'C' is one.
  queue(
      "C\x06"
      "C\x06\x06"
      "\x06"
      "C\x06");
  EXPECT_EQ(Session(*context_).upload(), 1);
  EXPECT_EQ(scripted_.transcript, "[0][1][2]E[0]");
  const uint32_t done = context_->status.bytesDone;  // a packed field
  // Block 2 carried 476 bytes of the file, so the count is 1500 and not the 2048 sent.
  EXPECT_EQ(done, 1500u);
  EXPECT_EQ(scripted_.filesDone, 1);
}

}  // namespace
}  // namespace xymodem
