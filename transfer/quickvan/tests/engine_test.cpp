// The sender and receiver against a scripted host: what the other side
// says is released as the plug-in's own words reach the line, a receive
// with nothing to hand out times out at once (or, once the script has run
// out, gets the chatter the host was given), and the host keeps the status
// codes shown, the bytes sent and the requests that matter here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "peer_run.h"
#include "qv_context.h"

namespace quickvan {
namespace {

namespace fs = std::filesystem;

// Returns the whole packet, 2 + 129 + 1 = 132 bytes with its zero filling, so a script step that
// waits for a command matches just when every byte of it, check included, was sent. The text holds
// at most kCommandText bytes. The length is passed on because the packet contains zero bytes.
std::string command(const std::string& text) {
  uint8_t packet[kCommandPacket];
  buildCommand(packet, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return std::string(reinterpret_cast<const char*>(packet), sizeof packet);
}
// The sequence byte goes in as given, so callers set bit 7 themselves: block 10 is 0x8A, and a
// packet without a block number uses 0x80. Without text the packet is just STX, type, sequence,
// check and CR, the form the tests use for 'A' and 'N'.
std::string control(char type, uint8_t sequence, const char* text = "") {
  uint8_t packet[4 + kControlTextMax];
  const size_t length = buildControl(packet, static_cast<uint8_t>(type), sequence, text);
  return std::string(reinterpret_cast<const char*>(packet), length);
}
// Data shorter than a block is filled up with zeros, as in the last block of a file. It must not
// exceed kBlockSize bytes, since the copy goes by the length of data and not by the room in the
// array.
std::string block(int number, const std::string& data) {
  uint8_t bytes[kBlockSize] = {};
  std::copy(data.begin(), data.end(), bytes);
  uint8_t packet[kBlockPacket];
  buildBlock(packet, number, bytes);
  return std::string(reinterpret_cast<const char*>(packet), sizeof packet);
}
// The size is a string so that a test can give whatever digits it likes. The time is 13:05:06 on 3
// February 2001, which under the fixture's time zone is 981173106.
std::string header(const std::string& name, const std::string& size) {
  return std::string("101") + name + '\0' + size + '\0' + "20010203130506" + '\0';
}

// Stands in for the host program: the engine's requests arrive in answer(), bytes it sends pile up
// in sent, and each request to receive first calls release() to see whether those bytes earn the
// next part of the script. No time passes here, so a wait ends as soon as the engine has used up
// its tries.
struct ScriptedHost {
  // When the bytes sent so far contain `after` (searched past the last
  // match), `then` becomes readable.
  std::vector<std::pair<std::string, std::string>> script;
  // Steps are taken strictly in order. After a run, nextStep tells how far the conversation got,
  // and a value below script.size() means that the engine did not send what the next step waits
  // for.
  size_t nextStep = 0;
  // Just past the last match in sent. Because of it the same packet can stand in several steps,
  // each of which needs a further copy on the line.
  size_t searchedTo = 0;
  // Bytes released but not yet read; they are taken from the front.
  std::string incoming;
  std::string sent;
  // Kept apart from sent. The failing runs that got as far as talking to the other side leave a
  // single CAN here, and a completed download leaves it empty.
  std::string put;  // XFER_PUT_CHAR bytes
  std::vector<int> shown;
  std::vector<std::string> events;
  // The record shared with the engine, which fills it before a request and reads the answers from
  // it. It has to point into the context in use, and is null in a new ScriptedHost until a test
  // sets it.
  TransferStatus* status = nullptr;
  std::string folder;
  bool backupWorks = true;
  // Once the script has run out: these bytes over and over, as a 9600 bps
  // line carries them in five minutes at most (then silence).
  std::string chatter;
  // Chatter bytes handed out so far; it also picks the next byte, so "\x18x" alternates between
  // its two bytes.
  size_t chattered = 0;
  // 9600 bits per second at ten bits a byte are 960 bytes a second, times 300 seconds: 288000
  // bytes.
  static constexpr size_t kChatterCap = 5 * 60 * 960;

  // Scripted bytes come first: chatter starts when the last step has been released and everything
  // it brought has been read.
  bool chattering() const {
    return incoming.empty() && nextStep == script.size() && !chatter.empty() &&
           chattered < kChatterCap;
  }
  // Loops because one stretch of sent bytes may satisfy several steps. An empty `after` matches at
  // once wherever the search stands, which is how a script lets the other side speak first. The
  // first step without a match stops the loop, even if later ones would fit.
  void release() {
    while (nextStep < script.size()) {
      const size_t at = sent.find(script[nextStep].first, searchedTo);
      if (at == std::string::npos) return;
      searchedTo = at + script[nextStep].first.size();
      incoming += script[nextStep].second;
      ++nextStep;
    }
  }
  LRESULT answer(UINT id, LPARAM lParam) {
    // The request number itself carries the length: XFER_SEND_BLOCK + n sends n bytes from lParam.
    // A range cannot be a case label, so it is tested ahead of the switch.
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      sent.append(reinterpret_cast<const char*>(lParam), id - XFER_SEND_BLOCK);
      return 1;
    }
    switch (id) {
      case XFER_SEND_CHAR:
        sent.push_back(static_cast<char>(lParam));
        return 1;
      case XFER_SEND_128:
        sent.append(reinterpret_cast<const char*>(lParam), 128);
        return 1;
      case XFER_PUT_CHAR:
        put.push_back(static_cast<char>(lParam));
        return 0;
      case XFER_SHOW_STATUS:
        shown.push_back(int{status->statusCode});  // a copy: the record is packed
        return 0;
      // The display name becomes the header's name unchanged, whereas XFER_FILE_INFO puts "info:"
      // before it. The tests tell by this which of the two requests filled the record last.
      case XFER_MAKE_PATH:
        std::snprintf(status->localPath, sizeof status->localPath, "%s/%s", folder.c_str(),
                      status->remoteName);
        std::snprintf(status->displayName, sizeof status->displayName, "%s", status->remoteName);
        return 0;
      case XFER_FILE_INFO: {
        // The file's own size, and a name and time that differ from any
        // header's.
        std::error_code error;
        // The overload with an error code keeps a missing file from throwing; its size is then
        // reported as 0.
        const auto size = fs::file_size(status->localPath, error);
        status->fileSize = error ? 0 : static_cast<uint32_t>(size);
        // One second later than the time in header(), so a test can see which of the two remained
        // in the status.
        status->fileTime = 981173107;
        std::snprintf(status->displayName, sizeof status->displayName, "info:%s",
                      fs::path(status->localPath).filename().c_str());
        events.push_back("info");
        return 1;
      }
      case XFER_BACKUP_FILE:
        // Noted before the refusal below, so a test sees that a backup was asked for even when it
        // failed.
        events.push_back("backup");
        if (!backupWorks) return 0;
        fs::rename(reinterpret_cast<const char*>(lParam), folder + "/aside");
        return 1;
      case XFER_FILE_DONE:
        // Records the name and byte count as they stand at the moment of the request, for example
        // "done one.bin 200".
        events.push_back("done " + std::string(status->displayName) + " " +
                         std::to_string(status->bytesDone));
        return 0;
      case XFER_CLEAR_CANCEL:
        events.push_back("clear cancel");
        return 0;
      case XFER_RECV_COUNT:
        // Released here as well as when reading, so an engine that asks for the count first learns
        // of an answer to what it has just sent.
        release();
        return chattering() ? 1 : static_cast<LRESULT>(incoming.size());
      case XFER_RECV_CHAR: {
        release();
        // The bit above the byte marks that something was read. Without it a received 0x00 would
        // look like the 0 returned for an empty line.
        if (chattering()) return 0x10000 | static_cast<BYTE>(chatter[chattered++ % chatter.size()]);
        if (incoming.empty()) return 0;
        const BYTE byte = static_cast<BYTE>(incoming[0]);
        incoming.erase(0, 1);
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        release();
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        // All or nothing: with too few bytes waiting, none are taken, and they can still be read
        // one at a time. Chatter does not come this way, as incoming is empty while it runs.
        if (incoming.size() < n) return 0;
        std::copy(incoming.begin(), incoming.begin() + static_cast<long>(n),
                  reinterpret_cast<char*>(lParam));
        incoming.erase(0, n);
        return 1;
      }
      // Returns without sleeping, so that runs through ten time-outs finish quickly.
      case XFER_WAIT:
        return 1;
      default:
        return 0;
    }
  }
};

// The route is a plain function with no object of its own, so it finds the host through this
// pointer. Tests that start over assign to the fixture's host in place, which keeps the pointer
// valid.
ScriptedHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

// Ties one context, one scripted host and a folder on disk together. SetUp sends the engine's
// requests to the host; a test then fills host.script and calls download() or upload(). Tests with
// several runs replace the contents of host and *context between them, leaving both objects where
// they are so that the pointers made in SetUp still hold.
class QuickVanEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this notation JST-9 is nine hours ahead of UTC. Header times are local, so without a
    // fixed zone the expected 981173106 would depend on the machine.
    setenv("TZ", "JST-9", 1);
    tzset();
    host.folder = folder.path().string();
    context = std::make_unique<QuickVanContext>();
    // Any handle that is not null will do, since route() ignores it. Resetting the context clears
    // it, so each further run sets it again.
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
    current = &host;
    hostlink::setRequestRoute(route);
  }
  void TearDown() override {
    // The route goes before the pointer it reads, so no request can reach a null host.
    hostlink::setRequestRoute(nullptr);
    current = nullptr;
  }
  int32_t download() { return Session(*context).download(); }
  // Creates the file to send first and puts its path into the status, where the session looks for
  // it. The name in the sent header does not have to be this one: XFER_FILE_INFO supplies a
  // display name too.
  int32_t upload(const std::string& name, const std::string& bytes) {
    qorxfer::test::writeFile(folder / name, bytes);
    std::snprintf(context->status.localPath, sizeof context->status.localPath, "%s",
                  (folder / name).c_str());
    return Session(*context).upload();
  }
  // Looks for the code anywhere in the run; where order matters the tests look at the front or the
  // end of host.shown instead.
  bool showed(int code) const {
    return std::find(host.shown.begin(), host.shown.end(), code) != host.shown.end();
  }
  qorxfer::test::ScratchFolder folder;
  ScriptedHost host;
  std::unique_ptr<QuickVanContext> context;
};

// ---- Receiving -------------------------------------------------------------

TEST_F(QuickVanEngine, ReceivesTwoFilesAndEndsTheBatch) {
  const std::string first(200, 'a');
  // Read each step as "once we have said this, the other side says that". The 200 bytes travel as
  // two blocks, 128 and 72 bytes with 56 zeros, and the end-of-file command carries the block
  // count 2, which 'T' repeats as 0x82. The empty file has count 0 and thus 'T' with 0x80; its
  // command text needs an explicit length because of the zero byte.
  host.script = {
      {"\x15", command("010300")},
      {control('R', 0x80, "10300"), command(header("one.bin", "200"))},
      {control('P', 0x80, "0"), block(1, first.substr(0, 128)) + block(2, first.substr(128)) +
                                    command(std::string("2\x02") + "0")},
      {control('T', 0x82, "0"), command(header("two.bin", "0"))},
      {control('P', 0x80, "0"), command(std::string("2\x00", 2) + "0")},
      {control('T', 0x80, "0"), "\x04"},
  };
  EXPECT_EQ(download(), 1);
  EXPECT_EQ(qorxfer::test::readFile(folder / "one.bin"), first);  // not the padding
  // No block arrives for a file of size 0, yet it must still come into being.
  EXPECT_TRUE(fs::exists(folder / "two.bin"));
  EXPECT_EQ(fs::file_size(folder / "two.bin"), 0u);
  EXPECT_EQ(host.events, (std::vector<std::string>{"done one.bin 200", "done two.bin 0"}));
  // The ACK that answers the other side's EOT is the last byte of the batch.
  EXPECT_EQ(host.sent.back(), '\x06');
  EXPECT_EQ(host.shown.front(), XST_WAITING);
  EXPECT_TRUE(showed(XST_CONNECTED));
  EXPECT_TRUE(showed(XST_END_OF_FILE));
  EXPECT_EQ(host.shown.back(), XST_COMPLETE);
  EXPECT_TRUE(host.put.empty());
}

TEST_F(QuickVanEngine, AcknowledgesEveryEightBlocksAndAsksAgainAfterADamagedOne) {
  std::string blocks;
  for (int n = 1; n <= 9; ++n) blocks += block(n, std::string(128, static_cast<char>('0' + n)));
  std::string damaged = block(10, std::string(128, 'x'));
  // Byte 131 is the last of the 132, the check. The number and the data stay right, so nothing but
  // the check can give the damage away.
  damaged[131] ^= 1;
  // The size 1280 is exactly ten blocks. 'N' with 0x8A asks for block 10 alone, and the end of the
  // file comes only after that block has been sent again.
  host.script = {
      {"\x15", command("010300")},
      {control('R', 0x80, "10300"), command(header("ack.bin", "1280"))},
      {control('P', 0x80, "0"), blocks + damaged},
      {control('N', 0x8A), block(10, std::string(128, 'x')) + command(std::string("2\x0A") + "0")},
      {control('T', 0x8A, "0"), "\x04"},
  };
  EXPECT_EQ(download(), 1);
  // 'A' after block 8 names block 9 next.
  EXPECT_NE(host.sent.find(control('A', 0x89)), std::string::npos);
  // 1152 is 9 * 128, so this is the tenth block, taken from the second copy.
  EXPECT_EQ(qorxfer::test::readFile(folder / "ack.bin").substr(1152), std::string(128, 'x'));
  EXPECT_TRUE(showed(XST_RETRY_BASE));
}

TEST_F(QuickVanEngine, AFileCutOffKeepsEveryBlockWritten) {
  // The sender cancels after block 9 (the ninth is not yet written), or the
  // line falls silent after block 17 (each failed read writes what is held).
  const struct {
    const char* name;
    int blocks;
    const char* after;
    // Blocks reach the disk in eights, so on a cancel the ninth is lost and 1024 bytes remain. In
    // the silent case 17 * 128 = 2176 bytes remain, the seventeenth block included.
    size_t kept;
  } cases[] = {{"cancel", 9, "\x18", 8 * 128}, {"silent line", 17, "", 17 * 128}};
  for (const auto& c : cases) {
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    // Assigned rather than swapped for another object, as route() keeps pointing at host. The
    // context is emptied in place for the same reason: host.status points into it.
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    std::string blocks;
    for (int n = 1; n <= c.blocks; ++n) blocks += block(n, std::string(128, static_cast<char>(n)));
    // Each case gets its own name, so the second run does not meet the file the first one left.
    const std::string name = std::string(c.name[0] == 'c' ? "cut" : "quiet") + ".bin";
    host.script = {
        {"\x15", command("010300")},
        {control('R', 0x80, "10300"), command(header(name, "9000"))},
        {control('P', 0x80, "0"), blocks + c.after},
    };
    EXPECT_EQ(download(), 0) << c.name;
    const std::string kept = qorxfer::test::readFile(folder / name);
    ASSERT_EQ(kept.size(), c.kept) << c.name;
    // Block n is filled with the byte n, so the last 128 bytes show which block ended up there: 8
    // after the cancel and 17 after the silence.
    EXPECT_EQ(kept.substr(c.kept - 128), std::string(128, static_cast<char>(c.kept / 128)))
        << c.name;
  }
}

TEST_F(QuickVanEngine, ASmallerFileIsReceivedAnewFromTheStart) {
  // A file holding whole blocks is kept under a numbered name rather than
  // resumed; one shorter than a block is written over.  Either way the
  // resume point is 0.
  const struct {
    size_t existing;
    std::vector<std::string> events;
    bool aside;  // moved aside, keeping its bytes
  } cases[] = {
      {1000, {"info", "backup", "clear cancel"}, true},
      {128, {"info", "backup", "clear cancel"}, true},
      {127, {"info", "clear cancel"}, false},
  };
  for (const auto& c : cases) {
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    // Left over from the case before; it would make the check that nothing was moved aside fail
    // for the 127-byte file.
    fs::remove(folder / "aside");
    std::string eightBlocks;
    // Exactly eight, so that all of them are written before the CAN ends the run and the file's
    // contents can be compared.
    for (int n = 1; n <= 8; ++n) eightBlocks += block(n, std::string(128, 'a'));
    qorxfer::test::writeFile(folder / "r.bin", std::string(c.existing, 'z'));
    host.script = {
        {"\x15", command("010300")},
        {control('R', 0x80, "10300"), command(header("r.bin", "5000"))},
        {control('P', 0x80, "0"), eightBlocks + "\x18"},
    };
    EXPECT_EQ(download(), 0) << c.existing;
    EXPECT_EQ(host.events, c.events) << c.existing;
    // The blocks are released by 'P' with "0" and nothing else, so a script that ran to its end
    // proves the resume point.
    EXPECT_EQ(host.nextStep, host.script.size()) << c.existing << ": no 'P' with 0";
    if (c.aside) {
      EXPECT_EQ(qorxfer::test::readFile(folder / "aside"), std::string(c.existing, 'z'));
    } else {
      EXPECT_FALSE(fs::exists(folder / "aside")) << c.existing;
    }
    // Block 1 is the file's first block.
    EXPECT_EQ(qorxfer::test::readFile(folder / "r.bin"), std::string(8 * 128, 'a')) << c.existing;
    // The header's name, size and time stay in the status.
    EXPECT_STREQ(context->status.displayName, "r.bin") << c.existing;
    // The braces make a copy, because the check takes its arguments by reference and a field of a
    // packed record cannot be bound to one.
    EXPECT_EQ(uint32_t{context->status.fileSize}, 5000u) << c.existing;
    // XFER_FILE_INFO wrote 5000's rival, the old file's size, and a time one second later into the
    // same record, so these values hold only if the header's were put back afterwards.
    EXPECT_EQ(int32_t{context->status.fileTime}, 981173106) << c.existing;
  }
}

TEST_F(QuickVanEngine, ALargerFileThatCannotBeMovedAsideCannotBeCreated) {
  // Larger than the 5000 bytes announced, and well over one block, so the receiver asks for a
  // backup before it makes the new file.
  qorxfer::test::writeFile(folder / "big.bin", std::string(9000, 'z'));
  host.backupWorks = false;
  host.script = {
      {"\x15", command("010300")},
      {control('R', 0x80, "10300"), command(header("big.bin", "5000"))},
  };
  EXPECT_EQ(download(), 0);
  EXPECT_EQ(host.events, (std::vector<std::string>{"info", "backup", "clear cancel"}));
  EXPECT_TRUE(showed(XST_CANNOT_CREATE));
  EXPECT_EQ(host.shown.back(), XST_ABORTED);
  EXPECT_EQ(host.put, "\x18");
  // With the backup refused, the old file must keep every byte.
  EXPECT_EQ(qorxfer::test::readFile(folder / "big.bin"), std::string(9000, 'z'));
}

// A header that gives no size leaves the file's length unknown: it is
// refused before anything is made, moved aside or written over.
TEST_F(QuickVanEngine, AHeaderWithoutASizeIsRefused) {
  // Together with "101" these 126 letters take up all 129 bytes of the command text, leaving no
  // zero to end the name. The next case drops one letter, so the last byte is that zero and no
  // digits can follow.
  const std::string filling(kCommandText - 3, 's');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a name that fills the text", "101" + filling},
      {"a name that leaves room for its NUL only", "101" + filling.substr(1)},
      {"an empty size", std::string("101s.bin") + '\0' + '\0' + "20010203130506"},
      {"a size that is no number", std::string("101s.bin") + '\0' + "x5" + '\0'},
      {"no name", std::string("101") + '\0' + "500" + '\0'},
  };
  for (const auto& c : cases) {
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    // The whole folder is emptied so that the listing at the end shows anything the run created,
    // under whatever name.
    fs::remove_all(host.folder);
    fs::create_directories(host.folder);
    // Stands under the name that two of the headers give. It would be written over if the receiver
    // went by the name and ignored the size.
    qorxfer::test::writeFile(folder / "s.bin", std::string(50, 'z'));
    // The third step offers a block and an end of file to a receiver that accepts the header.
    // nextStep staying at 2 shows that it was not reached.
    host.script = {
        {"\x15", command("010300")},
        {control('R', 0x80, "10300"), command(c.text)},
        {control('P', 0x80, "0"),
         block(1, std::string(128, 'a')) + command(std::string("2\x01") + "0")},
    };
    EXPECT_EQ(download(), 0) << c.name;
    // Neither "info" nor "backup" appears: the refusal comes before the receiver looks at an
    // existing file.
    EXPECT_EQ(host.events, std::vector<std::string>{"clear cancel"}) << c.name;
    EXPECT_TRUE(showed(XST_CANNOT_CREATE)) << c.name;
    EXPECT_EQ(host.shown.back(), XST_ABORTED) << c.name;
    EXPECT_EQ(host.put, "\x18") << c.name;
    EXPECT_EQ(host.nextStep, 2u) << c.name << ": no 'P' sent";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host.folder)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"s.bin"}) << c.name;
    EXPECT_EQ(qorxfer::test::readFile(folder / "s.bin"), std::string(50, 'z')) << c.name;
  }
}

TEST_F(QuickVanEngine, ReceiverEndings) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> script;
    std::vector<int> lastShown;  // the end of the codes shown
  } cases[] = {
      // Ten NAKs unanswered.
      {"silence", {}, {XST_RETRY_BASE + 8, XST_TOO_MANY_RETRIES, XST_ABORTED}},
      // CAN and a second of silence in the data.
      {"remote cancel",
       {{"\x15", command("010300")},
        {control('R', 0x80, "10300"), command(header("c.bin", "500"))},
        {control('P', 0x80, "0"), block(1, "x") + "\x18"}},
       {XST_REMOTE_CANCEL, XST_ABORTED}},
      // Blocks that never come after the resume point.
      {"no data",
       {{"\x15", command("010300")},
        {control('R', 0x80, "10300"), command(header("n.bin", "500"))}},
       {XST_RETRY_BASE + 8, XST_TOO_MANY_RETRIES, XST_ABORTED}},
  };
  for (const auto& c : cases) {
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    fresh.script = c.script;
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    EXPECT_EQ(download(), 0) << c.name;
    // Stops the test here if too few codes were shown, as the subtraction below would otherwise
    // reach before the start of the vector.
    ASSERT_GE(host.shown.size(), c.lastShown.size()) << c.name;
    EXPECT_EQ(std::vector<int>(host.shown.end() - static_cast<long>(c.lastShown.size()),
                               host.shown.end()),
              c.lastShown)
        << c.name;
    EXPECT_EQ(host.put, "\x18") << c.name;
    EXPECT_EQ(host.events.back(), "clear cancel") << c.name;
  }
}

// ---- Sending ---------------------------------------------------------------

TEST_F(QuickVanEngine, SendsTwoPaddedBlocksAndEndsWithEot) {
  const std::string bytes(200, 's');
  // The empty first `after` lets the receiver's NAK arrive before the sender has said anything.
  host.script = {
      {"", "\x15"},
      {command("010300"), control('R', 0x80, "10300")},
      {"\x01\x00"
       "1",
       control('P', 0x80, "0")},
      {command(std::string("2\x02") + "0"), control('T', 0x82, "0")},
      {"\x04", "\x06"},
  };
  EXPECT_EQ(upload("s.bin", bytes), 1);
  const std::string second = block(2, bytes.substr(128));
  // Searching for both packets joined shows that block 2 follows block 1 directly, without waiting
  // for an answer.
  ASSERT_NE(host.sent.find(block(1, bytes.substr(0, 128)) + second), std::string::npos);
  // Three bytes stand before the data, and 200 - 128 = 72 bytes of it belong to the file; the
  // other 56 are zeros.
  EXPECT_EQ(second.substr(3 + 72, 56), std::string(56, '\0'));
  EXPECT_EQ(host.shown.back(), XST_COMPLETE);
  EXPECT_TRUE(showed(XST_END_OF_FILE));
  // The count is the file's 200 bytes and not the 256 that went out with the filling.
  EXPECT_EQ(host.events.back(), "done info:s.bin 200");
}

TEST_F(QuickVanEngine, SendsAgainFromTheBlockTheReceiverNames) {
  std::string bytes;
  for (int n = 0; n < 10; ++n) bytes += std::string(128, static_cast<char>('a' + n));
  // After block 10 the receiver says 'A' with 0x85 and 'N' with 0x87: it expects block 5 next,
  // then wants everything from 7 on. The search continues behind block 10, so the step waiting for
  // block 7 is met by the second copy and not by the first.
  host.script = {
      {"", "\x15"},
      {command("010300"), control('R', 0x80, "10300")},
      {"\x01\x00"
       "1",
       control('P', 0x80, "0")},
      {block(10, bytes.substr(9 * 128)), control('A', 0x85) + control('N', 0x87)},
      {block(7, bytes.substr(6 * 128, 128)), ""},
      {command(std::string("2\x0A") + "0"), control('T', 0x8A, "0")},
      {"\x04", "\x06"},
  };
  EXPECT_EQ(upload("n.bin", bytes), 1);
  // After 'N' naming block 7, blocks 7 to 10 go out once more.
  const size_t resent = host.sent.rfind(block(7, bytes.substr(6 * 128, 128)));
  const size_t first = host.sent.find(block(7, bytes.substr(6 * 128, 128)));
  EXPECT_NE(resent, first);
  EXPECT_TRUE(showed(XST_RETRY_BASE));
}

TEST_F(QuickVanEngine, AnAcknowledgementFreesTheBlocksBeforeTheOneItNames) {
  // Window 4: after block 4, 'A' naming block 3 as the next expected takes
  // blocks 1 and 2, so blocks 5 and 6 fill the window again; no answer
  // follows, and block 7 never goes out.
  std::string bytes;
  for (int n = 0; n < 10; ++n) bytes += std::string(128, static_cast<char>('a' + n));
  // The third and fourth digits of the 'R' text are the window: "10040" gives 4, where "10300" in
  // the other tests gives 30.
  host.script = {
      {"", "\x15"},
      {command("010300"), control('R', 0x80, "10040")},
      {"\x01\x00"
       "1",
       control('P', 0x80, "0")},
      {block(4, bytes.substr(3 * 128, 128)), control('A', 0x83)},
  };
  // With nothing more from the receiver the upload fails. Blocks 3 to 6 are then out and
  // unanswered, which is the full window of 4.
  EXPECT_EQ(upload("a.bin", bytes), 0);
  EXPECT_NE(host.sent.find(block(6, bytes.substr(5 * 128, 128))), std::string::npos);
  EXPECT_EQ(host.sent.find(block(7, bytes.substr(6 * 128, 128))), std::string::npos);
  // Progress counts acknowledged blocks: 1 and 2, so 256 bytes, although six blocks were sent.
  EXPECT_EQ(uint32_t{context->status.bytesDone}, 2u * 128);
}

TEST_F(QuickVanEngine, ResumeStartsAtTheBlocksTheReceiverHolds) {
  std::string bytes;
  for (int n = 0; n < 10; ++n) bytes += std::string(128, static_cast<char>('a' + n));
  // 'P' with "7" means that seven blocks are already there. Three of the ten remain and are
  // numbered from 1 again, hence the count 3 in the end-of-file command and 0x83 in 'T'.
  host.script = {
      {"", "\x15"},
      {command("010300"), control('R', 0x80, "10300")},
      {"\x01\x00"
       "1",
       control('P', 0x80, "7")},
      {command(std::string("2\x03") + "0"), control('T', 0x83, "0")},
      {"\x04", "\x06"},
  };
  EXPECT_EQ(upload("r.bin", bytes), 1);
  // Block 1 is the eighth block of the file.
  EXPECT_NE(host.sent.find(block(1, bytes.substr(7 * 128, 128))), std::string::npos);
  EXPECT_EQ(host.sent.find(block(4, std::string())), std::string::npos);
}

TEST_F(QuickVanEngine, SenderEndings) {
  // The header would need at least 3 + 110 + 1 for the name, 2 for the size and 15 for the time,
  // 131 bytes in all, while the command text holds 129.
  const std::string longName(110, 'n');
  const struct {
    const char* name;
    std::string file;
    std::vector<std::pair<std::string, std::string>> script;
    std::vector<int> lastShown;
    // What the run leaves in host.put: a CAN, or nothing for the name that is refused before the
    // session starts talking.
    const char* put;
  } cases[] = {
      {"silence", "q.bin", {}, {XST_ABORTED}, "\x18"},
      {"cancel at the start", "q.bin", {{"", "\x18"}}, {XST_REMOTE_CANCEL, XST_ABORTED}, "\x18"},
      {"window above 30",
       "q.bin",
       {{"", "\x15"}, {command("010300"), control('R', 0x80, "10310")}},
       {XST_PROGRESS, XST_ABORTED},
       "\x18"},
      // NAK and silence ten times: the parameters are sent ten times.
      {"nak and silence",
       "q.bin",
       {{"", "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"},
        {command("010300"), "\x15"}},
       {XST_RETRY_BASE + 8, XST_TOO_MANY_RETRIES, XST_ABORTED},
       "\x18"},
      // A name the header cannot hold: nothing is sent at all.
      {"name too long", longName, {{"", "\x15"}}, {XST_CANNOT_OPEN}, ""},
  };
  for (const auto& c : cases) {
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    fresh.script = c.script;
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    EXPECT_EQ(upload(c.file, "data"), 0) << c.name;
    ASSERT_GE(host.shown.size(), c.lastShown.size()) << c.name;
    EXPECT_EQ(std::vector<int>(host.shown.end() - static_cast<long>(c.lastShown.size()),
                               host.shown.end()),
              c.lastShown)
        << c.name;
    EXPECT_EQ(host.put, c.put) << c.name;
    if (std::string(c.name) == "name too long") {
      EXPECT_TRUE(host.sent.empty());
    }
    if (std::string(c.name) == "nak and silence") {
      size_t count = 0;
      // Steps on by one byte after each match, so every copy of the packet is counted.
      for (size_t at = host.sent.find(command("010300")); at != std::string::npos;
           at = host.sent.find(command("010300"), at + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 10u);
    }
  }
}

// ---- A peer that only chatters ----------------------------------------------

// At each point of either side's run: every wait passes over a limited
// number of bytes and then fails as a damaged packet does, so the run ends
// by its own retry limit, well within the chatter a 9600 bps line carries
// in five minutes.
TEST_F(QuickVanEngine, AChatteringPeerEndsTheRunByItsRetryLimit) {
  // Brings a receiver as far as the data, where chatter takes the place of block 2.
  const std::vector<std::pair<std::string, std::string>> toData = {
      {"\x15", command("010300")},
      {control('R', 0x80, "10300"), command(header("c.bin", "500"))},
      {control('P', 0x80, "0"), block(1, "x")},
  };
  const std::vector<std::pair<std::string, std::string>> toEnd = {
      {"", "\x15"},
      {command("010300"), control('R', 0x80, "10300")},
      {"\x01\x00"
       "1",
       control('P', 0x80, "0")},
  };
  // The same conversation taken one step further. The four bytes of "data" make one block, hence
  // the count 1 and 0x81.
  std::vector<std::pair<std::string, std::string>> toEot = toEnd;
  toEot.push_back({command(std::string("2\x01") + "0"), control('T', 0x81, "0")});
  const struct {
    const char* name;
    bool receiving;
    std::vector<std::pair<std::string, std::string>> script;
    const char* chatter;
    // Whether retry codes are expected. The sender's first wait, for the receiver to start, ends
    // in an abort without showing any.
    bool retried;
  } cases[] = {
      {"receiver: before the parameters", true, {}, "x", true},
      {"receiver: cancels each followed by a byte", true, {}, "\x18x", true},
      {"receiver: in the data", true, toData, "x", true},
      {"receiver: EOTs in the data", true, toData, "\x04", true},
      {"sender: before the receiver's start", false, {}, "x", false},
      {"sender: before the answer to the parameters", false, {{"", "\x15"}}, "x", true},
      {"sender: NAKs each followed by a byte", false, {{"", "\x15"}}, "\x15x", true},
      {"sender: before the answer to the end of the file", false, toEnd, "x", true},
      {"sender: before the answer to EOT", false, toEot, "x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "c.bin");  // received afresh each time
    ScriptedHost fresh;
    fresh.folder = host.folder;
    fresh.status = &context->status;
    fresh.script = c.script;
    fresh.chatter = c.chatter;
    host = fresh;
    *context = QuickVanContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    EXPECT_EQ(c.receiving ? download() : upload("q.bin", "data"), 0);
    // Below the cap, the run stopped by itself while chatter was still to be had; at the cap,
    // silence might have ended it.
    EXPECT_LT(host.chattered, ScriptedHost::kChatterCap);
    EXPECT_EQ(showed(XST_RETRY_BASE + kMaxRetries - 2), c.retried) << "the tries before the last";
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), XST_ABORTED);
    EXPECT_EQ(host.put, "\x18");
  }
}

// Junk a little short of what a wait passes over before everything the
// other side says: both runs still go through at the first try.
TEST_F(QuickVanEngine, PacketsAfterJunkWithinAWaitsLimitAreTaken) {
  // The limit applies to each wait anew. The receiver meets this junk six times or more in one
  // run, which together is far beyond a single limit.
  const std::string junk(kJunkLimit - 100, 'x');
  const std::string data(300, 'd');
  host.script = {
      {"\x15", junk + command("010300")},
      {control('R', 0x80, "10300"), junk + command(header("j.bin", "300"))},
      {control('P', 0x80, "0"),
       junk + block(1, data.substr(0, 128)) + junk + block(2, data.substr(128, 128)) + junk +
           block(3, data.substr(256)) + junk + command(std::string("2\x03") + "0")},
      {control('T', 0x83, "0"), junk + "\x04"},
  };
  EXPECT_EQ(download(), 1);
  EXPECT_EQ(qorxfer::test::readFile(folder / "j.bin"), data);
  // A single retry would mean that some packet was missed behind its junk and had to be asked for
  // again.
  EXPECT_FALSE(showed(XST_RETRY_BASE));

  // The sending half gets a new host, so the codes and bytes of the download cannot satisfy the
  // checks below.
  ScriptedHost fresh;
  fresh.folder = host.folder;
  fresh.status = &context->status;
  fresh.script = {
      {"", junk + "\x15"},
      {command("010300"), junk + control('R', 0x80, "10300")},
      {"\x01\x00"
       "1",
       junk + control('P', 0x80, "0")},
      {command(std::string("2\x01") + "0"), junk + control('T', 0x81, "0")},
      {"\x04", junk + "\x06"},
  };
  host = fresh;
  *context = QuickVanContext{};
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  EXPECT_EQ(upload("s.bin", "data"), 1);
  EXPECT_FALSE(showed(XST_RETRY_BASE));
  EXPECT_EQ(host.shown.back(), XST_COMPLETE);
}

}  // namespace
}  // namespace quickvan
