// The Zmodem session against a scripted host: what it sends and how it ends
// when the other side is silent, cancels, or refuses, and the states each
// sequence of headers leads through.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zm_context.h"

namespace zmodem {
namespace {

// A host whose line delivers the scripted bytes and records what is sent.
// Answers wait for what they answer: each one's bytes arrive once its
// trigger has been sent (after the previous answer's trigger).  With a
// folder, paths are made in it from the remote name.
struct ScriptedHost {
  std::deque<BYTE> incoming;
  std::string sent;  // bytes of the send requests
  std::vector<UINT> requests;
  int32_t lastStatus = -1;
  TransferStatus* status = nullptr;
  std::deque<std::pair<std::string, std::string>> answers;  // trigger, bytes
  size_t answered = 0;  // where the next trigger is looked for in sent
  std::string folder;
  // XFER_UNREAD_CHAR: served (the byte the last request read goes back in
  // front of what is still to come) unless the host is one that does not
  // know it; the bytes put back.
  bool servesUnread = true;
  int lastRead = -1;
  std::string unread;

  void send(LPARAM lParam, size_t n) {
    sent.append(reinterpret_cast<const char*>(lParam), n);
    while (!answers.empty()) {
      const size_t at = sent.find(answers.front().first, answered);
      if (at == std::string::npos) break;
      answered = at + answers.front().first.size();
      incoming.insert(incoming.end(), answers.front().second.begin(), answers.front().second.end());
      answers.pop_front();
    }
  }

  LRESULT answer(UINT id, LPARAM lParam) {
    requests.push_back(id);
    const int justRead = lastRead;
    lastRead = -1;
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      send(lParam, id - XFER_SEND_BLOCK);
      return 1;
    }
    switch (id) {
      case XFER_SEND_128:
        send(lParam, 128);
        return 1;
      case XFER_SEND_1024:
        send(lParam, 1024);
        return 1;
      case XFER_MAKE_PATH:
        if (!folder.empty()) {
          const std::string path = folder + "/" + status->remoteName;
          lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
        }
        return 0;
      case XFER_PUT_CHAR:
        sent.push_back(static_cast<char>(lParam));
        return 0;
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_RECV_CHAR: {
        if (incoming.empty()) return 0;  // a time-out at once: no clock in this host
        const BYTE byte = incoming.front();
        incoming.pop_front();
        lastRead = byte;
        return 0x10000 | byte;
      }
      case XFER_UNREAD_CHAR:
        if (!servesUnread || justRead < 0) return 0;
        incoming.push_front(static_cast<BYTE>(justRead));
        unread.push_back(static_cast<char>(justRead));
        return 1;
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        return 1;
      }
      case XFER_SHOW_STATUS:
        if (status) lastStatus = status->statusCode;
        return 0;
      default:
        return 0;
    }
  }
};

ScriptedHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

class ZmodemSession : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &host;
    hostlink::setRequestRoute(route);
    context = std::make_unique<ZmodemContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
  }
  void TearDown() override { hostlink::setRequestRoute(nullptr); }
  void feed(const std::string& bytes) {
    host.incoming.insert(host.incoming.end(), bytes.begin(), bytes.end());
  }
  std::string hex(uint8_t type, uint32_t position) {
    uint8_t data[4];
    putPosition(data, position);
    uint8_t out[kHexHeaderMax];
    return std::string(reinterpret_cast<char*>(out), encodeHexHeader(out, type, data));
  }
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = host.sent.find(what); at != std::string::npos;
         at = host.sent.find(what, at + 1))
      ++n;
    return n;
  }
  std::string bin(uint8_t type, uint32_t position) {
    uint8_t data[4];
    putPosition(data, position);
    return binData(type, data);
  }
  std::string binData(uint8_t type, const uint8_t data[4]) {
    Escaper escaper;
    uint8_t out[kBinHeaderMax];
    return std::string(reinterpret_cast<char*>(out), encodeBinHeader(out, escaper, type, data));
  }
  std::string sub(const std::string& bytes, uint8_t frameEnd) {
    Escaper escaper;
    std::vector<uint8_t> out(subpacketMax(bytes.size()));
    const size_t n =
        encodeSubpacket(out.data(), escaper, reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size(), frameEnd);
    return std::string(reinterpret_cast<char*>(out.data()), n);
  }
  // ZFILE header and block as a sender puts them on the line.
  std::string offer(const char* name, uint32_t size, uint8_t conversion) {
    const uint8_t data[4] = {0, 0, 0, conversion};
    return binData(ZFILE, data) + sub(encodeFileInfo(name, size, 0), ZCRCW);
  }
  ScriptedHost host;
  std::unique_ptr<ZmodemContext> context;
};

// Every state a run goes through, in order, as one line.
class StateLog : public StateWatcher {
 public:
  void changed(SendState from, SendState to) override { add(stateName(from), stateName(to)); }
  void changed(RecvState from, RecvState to) override { add(stateName(from), stateName(to)); }
  std::string line;

 private:
  void add(const char* from, const char* to) {
    if (line.empty()) line = from;
    line += ' ';
    line += to;
  }
};

// A folder of its own for each test that touches files.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/zmstatesXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

TEST_F(ZmodemSession, SilentLineEndsTheReceiveAfterItsRetries) {
  context->receiving = 1;
  EXPECT_EQ(Session(*context).download(), 0);
  EXPECT_EQ(count(hex(ZRINIT, 0x03000000)), 1u);
  EXPECT_EQ(count(hex(ZNAK, 0)), 10u);  // one per failure before the limit
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
  EXPECT_NE(host.sent.find(std::string(8, '\x18') + std::string(10, '\x08')), std::string::npos);
  EXPECT_EQ(host.requests.back(), XFER_DRAIN);
}

TEST_F(ZmodemSession, SilentLineEndsTheSendAfterItsRetries) {
  EXPECT_EQ(Session(*context).upload(false), 0);
  EXPECT_EQ(count(hex(ZRQINIT, 0)), 10u);
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
}

TEST_F(ZmodemSession, CancelSequenceEndsTheReceiveAtOnce) {
  context->receiving = 1;
  feed("\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08");
  EXPECT_EQ(Session(*context).download(), 0);
  EXPECT_EQ(host.lastStatus, XST_REMOTE_CANCEL);
  EXPECT_EQ(count(hex(ZNAK, 0)), 0u);
}

TEST_F(ZmodemSession, ReceiverAnswersZrqinitAndEndsOnZfin) {
  context->receiving = 1;
  feed(hex(ZRQINIT, 0) + hex(ZFIN, 0) + "OO");
  EXPECT_EQ(Session(*context).download(), 1);
  EXPECT_EQ(count(hex(ZRINIT, 0x03000000)), 2u);
  EXPECT_EQ(count(hex(ZFIN, 0)), 1u);
}

// After the sender's ZFIN only its "OO" is taken: the host's own text
// behind it (a shell's prompt once sz has ended, with or without "OO"
// before it) stays on the line, its first byte handed back unread.  A host
// that cannot take a byte back loses that one byte and no more.
TEST_F(ZmodemSession, ReceiverLeavesTheHostsTextBehindTheSender) {
  const std::string text = "sent-ok\r\n$ ";
  const struct {
    const char* name;
    std::string fin;  // the sender's ZFIN and what follows it
    bool servesUnread;
    std::string left;  // what stays on the line
    std::string unread;
  } cases[] = {
      {"no OO", hex(ZFIN, 0) + text, true, text, "s"},
      {"OO", hex(ZFIN, 0) + "OO" + text, true, text, ""},
      {"one O", hex(ZFIN, 0) + "O" + text, true, text, "s"},
      {"binary ZFIN, a line feed after it", bin(ZFIN, 0) + "\n" + text, true, "\n" + text, "\n"},
      {"host without unread", hex(ZFIN, 0) + text, false, text.substr(1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = ScriptedHost{};
    host.status = &context->status;
    host.servesUnread = c.servesUnread;
    *context = ZmodemContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    context->receiving = 1;
    feed(hex(ZRQINIT, 0) + c.fin);
    EXPECT_EQ(Session(*context).download(), 1);
    EXPECT_EQ(std::string(host.incoming.begin(), host.incoming.end()), c.left);
    EXPECT_EQ(host.unread, c.unread);
    EXPECT_EQ(count(hex(ZFIN, 0)), 1u);
  }
}

TEST_F(ZmodemSession, CrcThirtyTwoIsOfferedWhenTheSenderShowsIt) {
  context->receiving = 1;
  feed(hex(ZRQINIT, 0x20000000) + hex(ZFIN, 0) + "OO");
  EXPECT_EQ(Session(*context).download(), 1);
  EXPECT_EQ(count(hex(ZRINIT, 0x23000000)), 1u);
}

TEST_F(ZmodemSession, CancelFlagAbortsTheSender) {
  context->head.cancelFlag = 1;
  EXPECT_EQ(Session(*context).upload(false), 0);
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
  EXPECT_EQ(count(hex(ZRQINIT, 0)), 1u);
}

// Header sequences from a sender, without files (the host makes no path,
// so an offered file is refused).
TEST_F(ZmodemSession, ReceiverStatesFollowTheHeaders) {
  uint8_t badCrc[kHexHeaderMax];
  const uint8_t zero[4] = {0, 0, 0, 0};
  std::string corrupt(reinterpret_cast<char*>(badCrc), encodeHexHeader(badCrc, ZRQINIT, zero));
  corrupt[corrupt.size() - 4] ^= 1;  // last CRC digit
  std::string badBlock = offer("a.bin", 3, ZCBIN);
  badBlock[badBlock.size() - 1] ^= 1;
  const std::string end = hex(ZFIN, 0) + "OO";
  const struct {
    const char* name;
    std::string input;
    const char* states;
    const char* mustSend;  // a header the run must have sent ("" for none)
    std::string header;
  } cases[] = {
      {"zrqinit", hex(ZRQINIT, 0) + end, "invite await-file await-file end-session complete", "",
       ""},
      {"zsinit", bin(ZSINIT, 0) + sub("attn", ZCRCW) + end,
       "invite await-file await-file end-session complete", "ack", hex(ZACK, 0)},
      {"bad header", corrupt + end, "invite await-file nak await-file end-session complete", "nak",
       hex(ZNAK, 0)},
      {"bad file block", badBlock + end, "invite await-file nak await-file end-session complete",
       "nak", hex(ZNAK, 0)},
      {"no usable path", offer("a.bin", 3, ZCBIN) + end,
       "invite await-file open-file skip await-file end-session complete", "skip", hex(ZSKIP, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = ScriptedHost{};
    host.status = &context->status;
    *context = ZmodemContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    context->receiving = 1;
    feed(c.input);
    StateLog log;
    EXPECT_EQ(Session(*context, &log).download(), 1);
    EXPECT_EQ(log.line, c.states);
    if (!c.header.empty()) {
      EXPECT_EQ(count(c.header), 1u) << c.mustSend;
    }
  }
}

// Files arriving in a folder: created, resumed, or refused when the old one
// cannot be moved aside.
TEST_F(ZmodemSession, ReceiverStatesForFiles) {
  const std::string end = hex(ZFIN, 0) + "OO";
  const uint32_t oldCrc = ~crc32(reinterpret_cast<const uint8_t*>("hel"), 3);
  std::string badData = sub("hello", ZCRCE);
  badData[badData.size() - 1] ^= 1;
  const struct {
    const char* name;
    const char* existing;  // the file already in the folder, or null
    std::string input;
    const char* states;
    int32_t result;
    const char* after;  // the file's bytes after the run
  } cases[] = {
      {"new file", nullptr,
       offer("f.txt", 5, ZCBIN) + bin(ZDATA, 0) + sub("hel", ZCRCG) + sub("lo", ZCRCE) +
           hex(ZEOF, 5) + end,
       "invite await-file open-file create ask-position data data await-data file-done invite "
       "await-file end-session complete",
       1, "hello"},
      {"data at another position", nullptr,
       offer("f.txt", 5, ZCBIN) + bin(ZDATA, 7) + bin(ZDATA, 0) + sub("hello", ZCRCE) +
           hex(ZEOF, 5) + end,
       "invite await-file open-file create ask-position ask-position data await-data file-done "
       "invite await-file end-session complete",
       1, "hello"},
      {"bad subpacket", nullptr,
       offer("f.txt", 5, ZCBIN) + bin(ZDATA, 0) + badData + bin(ZDATA, 0) + sub("hello", ZCRCE) +
           hex(ZEOF, 5) + end,
       "invite await-file open-file create ask-position data ask-position data await-data "
       "file-done invite await-file end-session complete",
       1, "hello"},
      {"resumed", "hel",
       offer("f.txt", 5, ZCBIN) + hex(ZCRC, oldCrc) + bin(ZDATA, 3) + sub("lo", ZCRCE) +
           hex(ZEOF, 5) + end,
       "invite await-file open-file check-file ask-position data await-data file-done invite "
       "await-file end-session complete",
       1, "hello"},
      {"not resumed, old file kept", "old",
       offer("f.txt", 5, ZCBIN) + hex(ZCRC, oldCrc) + bin(ZDATA, 0) + sub("hello", ZCRCE),
       "invite await-file open-file check-file move-aside aborted", 0, "old"},
      {"text mode never resumes", "hel",
       offer("f.txt", 5, ZCNL) + bin(ZDATA, 0) + sub("hello", ZCRCE),
       "invite await-file open-file move-aside aborted", 0, "hel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    if (c.existing) folder.write("f.txt", c.existing);
    host = ScriptedHost{};
    host.status = &context->status;
    host.folder = folder.path();
    *context = ZmodemContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    context->receiving = 1;
    context->exactResume = 1;
    feed(c.input);
    StateLog log;
    EXPECT_EQ(Session(*context, &log).download(), c.result);
    EXPECT_EQ(log.line, c.states);
    EXPECT_EQ(folder.read("f.txt"), c.after);
    if (c.existing && std::string(c.existing) == "hel" && c.result == 1) {
      EXPECT_EQ(count(hex(ZCRC, 3)), 1u);  // the exact length is checked
      EXPECT_EQ(count(hex(ZRPOS, 3)), 1u);
    }
  }
}

// Answers of a receiver to a file of 3000 bytes, sent without the opening
// exchange unless the case asks for it.
TEST_F(ZmodemSession, SenderStatesFollowTheAnswers) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  folder.write("up.bin", std::string(3000, 'u'));
  const std::string eof = hex(ZEOF, 3000);
  const std::string fin = hex(ZFIN, 0);
  const uint8_t offerData[4] = {0, 0, 4, ZCBIN};
  const std::string zfile = binData(ZFILE, offerData);
  const std::string dataFrame = bin(ZDATA, 0).substr(0, 4);  // '*' ZDLE 'A' ZDATA
  using Answers = std::deque<std::pair<std::string, std::string>>;
  const Answers plain = {{eof, hex(ZRINIT, 0)}, {fin, fin}};
  const Answers finOnly = {{fin, fin}};
  const Answers back = {{eof, hex(ZRPOS, 2048)}, {eof, hex(ZRINIT, 0)}, {fin, fin}};
  const Answers zackAfterTheEnd = {{eof, hex(ZACK, 3000) + hex(ZRINIT, 0)}, {fin, fin}};
  const struct {
    const char* name;
    bool opening;
    std::string input;
    Answers answers;
    const char* states;
    int32_t result;
    size_t offers;      // ZFILE headers sent
    size_t dataFrames;  // ZDATA headers sent
  } cases[] = {
      {"plain", false, hex(ZRPOS, 0), plain,
       "begin offer offered send-data eof-sent file-done finish await-fin complete", 1, 1, 1},
      {"with the opening exchange", true, hex(ZRINIT, 0) + hex(ZRPOS, 0), plain,
       "opening begin offer offered send-data eof-sent file-done finish await-fin complete", 1, 1,
       1},
      {"asked to start twice", false, hex(ZRINIT, 0) + hex(ZRPOS, 0), plain,
       "begin offer offered offered-ahead send-data eof-sent file-done finish await-fin complete",
       1, 1, 1},
      {"zrinit repeated", false, hex(ZRINIT, 0) + hex(ZRINIT, 0) + hex(ZRPOS, 0), plain,
       "begin offer offered offered send-data eof-sent file-done finish await-fin complete", 1, 2,
       1},
      {"zfile damaged", false, hex(ZNAK, 0) + hex(ZRPOS, 0), plain,
       "begin offer offered offered send-data eof-sent file-done finish await-fin complete", 1, 2,
       1},
      {"skipped", false, hex(ZSKIP, 0), finOnly,
       "begin offer offered skipped file-done finish await-fin complete", 1, 1, 0},
      {"back after the end", false, hex(ZRPOS, 0), back,
       "begin offer offered send-data eof-sent send-data eof-sent file-done finish await-fin "
       "complete",
       1, 1, 2},
      {"zack after the end", false, hex(ZRPOS, 0), zackAfterTheEnd,
       "begin offer offered send-data eof-sent eof-sent file-done finish await-fin complete", 1, 1,
       1},
      {"stopped by incoming bytes", false, hex(ZRPOS, 0) + hex(ZACK, 1024), plain,
       "begin offer offered send-data streaming send-data eof-sent file-done finish await-fin "
       "complete",
       1, 1, 2},
      {"zabort", false, hex(ZABORT, 0), Answers{}, "begin offer offered aborted", 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = ScriptedHost{};
    host.status = &context->status;
    host.answers = c.answers;
    *context = ZmodemContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    lstrcpyn(context->status.localPath, folder.file("up.bin").c_str(),
             sizeof context->status.localPath);
    context->status.fileSize = 3000;
    feed(c.input);
    StateLog log;
    EXPECT_EQ(Session(*context, &log).upload(!c.opening), c.result);
    EXPECT_EQ(log.line, c.states);
    EXPECT_EQ(count(zfile), c.offers);
    EXPECT_EQ(count(dataFrame), c.dataFrames);
  }
}

}  // namespace
}  // namespace zmodem
