// The plug-in's run against a scripted host in this process: what the host
// will say is queued before the run, every request is answered at once (an
// empty line is a time-out, unless the host goes on chattering), and what
// the plug-in sends and shows is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bp_context.h"
#include "peer_run.h"

namespace bplus {
namespace {

namespace fs = std::filesystem;
using qorxfer::test::readFile;
using qorxfer::test::writeFile;

struct ScriptedHost {
  std::deque<BYTE> incoming;
  std::vector<uint8_t> sent;
  std::vector<int32_t> shown;         // status codes, as shown
  std::vector<int32_t> statusAtByte;  // the status when each byte was handed out
  TransferStatus* status = nullptr;
  fs::path folder;
  int backupResult = 1;
  int backups = 0;
  int filesDone = 0;
  std::vector<UINT> modes;
  // Once the script has run out: these bytes over and over, as a 9600 bps
  // line carries them in five minutes at most (then silence).
  std::string chatter;
  size_t chattered = 0;
  static constexpr size_t kChatterCap = 5 * 60 * 960;

  LRESULT answer(UINT id, LPARAM lParam) {
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      const auto* bytes = reinterpret_cast<const BYTE*>(lParam);
      sent.insert(sent.end(), bytes, bytes + (id - XFER_SEND_BLOCK));
      return 1;
    }
    switch (id) {
      case XFER_SEND_CHAR:
        sent.push_back(static_cast<uint8_t>(lParam));
        return 1;
      case XFER_SEND_128:
      case XFER_SEND_1024: {
        const auto* bytes = reinterpret_cast<const BYTE*>(lParam);
        sent.insert(sent.end(), bytes, bytes + (id == XFER_SEND_128 ? 128 : 1024));
        return 1;
      }
      case XFER_SHOW_STATUS:
        shown.push_back(int32_t{status->statusCode});  // a copy: the record is packed
        return 0;
      case XFER_RECV_COUNT:  // never a whole block: bytes go one by one
        if (incoming.empty() && !chatter.empty() && chattered < kChatterCap) return 1;
        return static_cast<LRESULT>(std::min<size_t>(incoming.size(), 127));
      case XFER_RECV_CHAR: {
        if (incoming.empty() && !chatter.empty() && chattered < kChatterCap) {
          return 0x10000 | static_cast<BYTE>(chatter[chattered++ % chatter.size()]);
        }
        if (incoming.empty()) return 0;
        const BYTE byte = incoming.front();
        incoming.pop_front();
        statusAtByte.push_back(int32_t{status->statusCode});
        return 0x10000 | byte;
      }
      case XFER_MAKE_PATH: {
        const char* remote = status->remoteName;  // a copy: the record is packed
        const std::string path = (folder / remote).string();
        lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
        return 0;
      }
      case XFER_BACKUP_FILE:
        ++backups;
        if (backupResult) {
          const std::string path = reinterpret_cast<const char*>(lParam);
          fs::rename(path, path + ".000");
        }
        return backupResult;
      case XFER_FILE_INFO:
        status->fileSize = static_cast<uint32_t>(fs::file_size(status->localPath));
        return 1;
      case XFER_FILE_DONE:
        ++filesDone;
        return 0;
      case XFER_MODE_UPLOAD:
      case XFER_MODE_DOWNLOAD:
        modes.push_back(id);
        return 0;
      case XFER_DATA_NOTIFY:
        return 1;
      default:
        return 0;
    }
  }
};

ScriptedHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

// The host's side of the script: its packets and acknowledgements in order.
class Script {
 public:
  explicit Script(std::deque<BYTE>& out) : out_(out) { startingQuoteFlags(flags_); }
  void raw(std::initializer_list<uint8_t> bytes) { out_.insert(out_.end(), bytes); }
  void junk(size_t n) { out_.insert(out_.end(), n, 'x'); }
  void packet(uint8_t type, const std::string& data) {
    sequence_ = nextSequence(sequence_);
    uint8_t wire[kMaxPacket];
    const size_t n =
        buildPacket(wire, sequence_, typeHasT(type), type,
                    reinterpret_cast<const uint8_t*>(data.data()), data.size(), crc_, flags_);
    out_.insert(out_.end(), wire, wire + n);
  }
  // The same packet once more, with the same sequence character.
  void repeat(uint8_t type, const std::string& data) {
    sequence_ = static_cast<uint8_t>(sequence_ == '0' ? '9' : sequence_ - 1);
    packet(type, data);
  }
  // Acknowledges the plug-in's next packet.
  void acknowledge() {
    sequence_ = nextSequence(sequence_);
    raw({DLE, sequence_});
  }
  // ENQ, our parameters (block size bs, check cm), the acknowledgement of
  // the answer.
  void open(uint8_t bs, uint8_t cm, bool enq = true) {
    offer(bs, cm, enq);
    acknowledge();
    crc_ = cm != 0;
  }
  // ENQ and our parameters, without the acknowledgement.
  void offer(uint8_t bs, uint8_t cm, bool enq = true) {
    if (enq) raw({ENQ});
    std::string offer(17, '\0');
    offer[0] = offer[1] = 1;
    offer[2] = static_cast<char>(bs);
    offer[3] = static_cast<char>(cm);
    offer[14] = 2;
    packet('+', offer);
  }
  void checkWith(bool crc) { crc_ = crc; }
  uint8_t sequence() const { return sequence_; }

 private:
  std::deque<BYTE>& out_;
  uint8_t sequence_ = '0';
  bool crc_ = false;
  int32_t flags_[256];
};

class BplusSession : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<BplusContext>();
    context_->head.hostWindow = reinterpret_cast<HWND>(1);
    host_.status = &context_->status;
    host_.folder = scratch_.path();
    current = &host_;
    hostlink::setRequestRoute(route);
  }
  void TearDown() override {
    hostlink::setRequestRoute(nullptr);
    current = nullptr;
  }
  int32_t run(bool autoStarted = false) { return Session(*context_).run(autoStarted); }
  fs::path file(const std::string& name) const { return scratch_.path() / name; }
  // The packets the plug-in sent, as type letters and data; the check is
  // the one-byte sum up to the first '+' packet, then CRC when cm says so.
  struct Sent {
    uint8_t type;
    std::string data;
  };
  std::vector<Sent> sentPackets(bool crcLater) const {
    std::vector<Sent> packets;
    const auto& s = host_.sent;
    bool crc = false;
    size_t i = 0;
    auto value = [&](bool* masked) -> int {
      if (i >= s.size()) return -1;
      *masked = s[i] == DLE;
      if (*masked) {
        if (++i >= s.size()) return -1;
        return unmaskByte(s[i++]);
      }
      return s[i++];
    };
    while (i + 1 < s.size()) {
      if (!(s[i] == DLE && s[i + 1] == 'B')) {
        ++i;
        continue;
      }
      i += 3;  // DLE 'B' and the sequence character
      bool masked = false;
      int type = value(&masked);
      if (type == 'T') type = value(&masked);
      Sent packet{static_cast<uint8_t>(type), std::string()};
      for (int byte = value(&masked); byte >= 0 && !(byte == ETX && !masked);
           byte = value(&masked)) {
        packet.data.push_back(static_cast<char>(byte));
      }
      for (int n = 0; n < (crc ? 2 : 1); ++n) value(&masked);
      if (type == '+') crc = crcLater;
      packets.push_back(packet);
    }
    return packets;
  }
  std::string sentTypes(bool crcLater) const {
    std::string types;
    for (const Sent& p : sentPackets(crcLater)) types.push_back(static_cast<char>(p.type));
    return types;
  }
  // The failure packet the plug-in sent, as its code letter, or 0.
  char failureCode(bool crcLater = false) const {
    for (const Sent& p : sentPackets(crcLater)) {
      if (p.type == 'F') return p.data.empty() ? '?' : p.data[0];
    }
    return 0;
  }
  size_t count(std::initializer_list<uint8_t> bytes) const {
    const std::vector<uint8_t> wanted(bytes);
    size_t n = 0;
    auto at = host_.sent.begin();
    while ((at = std::search(at, host_.sent.end(), wanted.begin(), wanted.end())) !=
           host_.sent.end()) {
      ++n;
      ++at;
    }
    return n;
  }
  qorxfer::test::ScratchFolder scratch_;
  ScriptedHost host_;
  std::unique_ptr<BplusContext> context_;
  Script script_{host_.incoming};
};

TEST_F(BplusSession, AutoStartedRunAnswersAtOnceWithoutWaitingForEnq) {
  script_.open(8, 1, false);
  script_.packet('D', "Bauto.txt");
  script_.packet('N', "hello");
  script_.packet('C', "");
  EXPECT_EQ(run(true), 1);
  const std::vector<uint8_t> opening = {DLE, '+', '+', DLE, '0'};
  ASSERT_GE(host_.sent.size(), opening.size());
  EXPECT_TRUE(std::equal(opening.begin(), opening.end(), host_.sent.begin()));
  EXPECT_EQ(readFile(file("auto.txt")), "hello");
  EXPECT_EQ(host_.filesDone, 1);
  EXPECT_EQ(host_.modes, std::vector<UINT>{XFER_MODE_DOWNLOAD});
}

TEST_F(BplusSession, WithoutAutoStartOtherBytesBeforeEnqAreIgnored) {
  script_.raw({'\r', '\n', 'x'});
  script_.open(8, 1);
  script_.packet('D', "Bplain.txt");
  script_.packet('C', "");
  EXPECT_EQ(run(false), 1);
  EXPECT_TRUE(fs::exists(file("plain.txt")));
}

TEST_F(BplusSession, NoEnqEndsAfterTenTimeOutsWithoutAFailurePacket) {
  EXPECT_EQ(run(false), 0);
  EXPECT_TRUE(host_.sent.empty());
  ASSERT_FALSE(host_.shown.empty());
  EXPECT_EQ(host_.shown.back(), XST_TOO_MANY_RETRIES);
  EXPECT_EQ(host_.shown.front(), XST_RETRY_BASE);
}

// How a receive ends, by what the host does after the transfer packet.
struct Ending {
  const char* name;
  void (*script)(Script&);
  bool oldFile;  // a file of that name is here before the run
  int backupResult;
  int32_t result;
  char failure;  // the failure packet's code, 0 for none
  int32_t lastStatus;
  const char* contents;  // of the file afterwards
};

const Ending kEndings[] = {
    {"host failure packet",
     [](Script& s) {
       s.packet('N', "part");
       s.raw({DLE, '+'});
       s.packet('F', "AError");
     },
     false, 1, 0, 0, XST_REMOTE_CANCEL, "part"},
    {"refused resume while not resuming", [](Script& s) { s.packet('f', ""); }, false, 1, 0, 'N',
     XST_ABORTED, ""},
    {"unknown packet type", [](Script& s) { s.packet('Z', ""); }, false, 1, 0, 'N', XST_ABORTED,
     ""},
    {"old file with the checksum moved aside",
     [](Script& s) {
       s.packet('N', "new");
       s.packet('C', "");
     },
     true, 1, 1, 0, XST_PROGRESS, "new"},
    {"old file that cannot be moved aside is kept", [](Script& s) { s.packet('N', "new"); }, true,
     0, 0, 'C', XST_ABORTED, "old contents"},
    {"repeated sequence is refused and the rest comes",
     [](Script& s) {
       s.packet('N', "one ");
       s.repeat('N', "one ");
       s.packet('N', "two");
       s.packet('C', "");
     },
     false, 1, 1, 0, XST_PROGRESS, "one two"},
    {"masked ETX is data",
     [](Script& s) {
       s.packet('N', std::string("a\x03z", 3));
       s.packet('C', "");
     },
     false, 1, 1, 0, XST_PROGRESS, "a\x03z"},
};

TEST_F(BplusSession, ReceiveEndings) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    context_ = std::make_unique<BplusContext>();
    context_->head.hostWindow = reinterpret_cast<HWND>(1);
    host_ = ScriptedHost{};
    host_.status = &context_->status;
    host_.folder = scratch_.path();
    host_.backupResult = e.backupResult;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) fs::remove(entry.path());
    if (e.oldFile) writeFile(file("f.bin"), "old contents");
    Script script(host_.incoming);
    script.open(8, 0);  // the checksum: an old file is never resumed
    script.packet('D', "Bf.bin");
    e.script(script);
    EXPECT_EQ(run(), e.result);
    EXPECT_EQ(failureCode(), e.failure);
    ASSERT_FALSE(host_.shown.empty());
    EXPECT_EQ(host_.shown.back(), e.lastStatus);
    EXPECT_EQ(readFile(file("f.bin")), e.contents);
    if (e.oldFile && e.backupResult) {
      EXPECT_EQ(readFile(file("f.bin.000")), "old contents");
    }
    if (e.oldFile) {
      EXPECT_EQ(host_.backups, 1);
    }
    EXPECT_EQ(uint32_t{context_->status.fileHandle}, 0u);
  }
}

TEST_F(BplusSession, RepeatedSequenceIsAnsweredWithNak) {
  script_.open(8, 1);
  script_.packet('D', "Br.bin");
  script_.packet('N', "x");
  script_.repeat('N', "x");
  script_.packet('C', "");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(count({NAK}), 1u);
  EXPECT_EQ(readFile(file("r.bin")), "x");
}

TEST_F(BplusSession, SendingTwoBlocksSendsTwoDataPacketsThenTheEnd) {
  writeFile(file("two.bin"), std::string(1024, 'q'));
  script_.open(4, 1);  // 512-byte blocks
  script_.packet('U', "Btwo.bin");
  script_.acknowledge();  // first block
  script_.acknowledge();  // second block
  script_.acknowledge();  // the end
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host_.modes, std::vector<UINT>{XFER_MODE_UPLOAD});
  EXPECT_EQ(sentTypes(true), "+NNC");
  EXPECT_EQ(uint32_t{context_->status.bytesDone}, 1024u);
  EXPECT_EQ(host_.filesDone, 1);
  ASSERT_FALSE(host_.statusAtByte.empty());
  EXPECT_EQ(host_.statusAtByte.back(), XST_END_OF_FILE);
}

TEST_F(BplusSession, SendingANakedPacketIsResentWhenTheQueryNamesThePreviousOne) {
  writeFile(file("n.bin"), "abc");
  script_.open(8, 1);
  script_.packet('U', "Bn.bin");
  const uint8_t transfer = script_.sequence();
  script_.raw({NAK, DLE, transfer, DLE, transfer});  // refused; the host still has only the last
  script_.acknowledge();
  script_.acknowledge();  // the end
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(count({ENQ, ENQ}), 1u);
  EXPECT_EQ(sentTypes(true), "+NNC");
}

TEST_F(BplusSession, SendingANakedPacketIsNotResentWhenTheQueryNamesIt) {
  writeFile(file("n.bin"), "abc");
  script_.open(8, 1);
  script_.packet('U', "Bn.bin");
  const uint8_t data = nextSequence(script_.sequence());
  script_.raw({NAK, DLE, data, DLE, data});  // it did arrive
  script_.acknowledge();                     // consumes the data packet's number
  script_.acknowledge();                     // the end
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(count({ENQ, ENQ}), 1u);
  EXPECT_EQ(sentTypes(true), "+NC");
}

TEST_F(BplusSession, CancelSendsFailureA) {
  script_.open(8, 1);
  script_.packet('D', "Bc.bin");
  context_->head.cancelFlag = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(failureCode(true), 'A');
}

// A peer that only chatters, at each point of the run: every wait passes
// over a limited number of bytes and then counts as a failed try, so the
// run ends by its own retry limit, well within the chatter a 9600 bps line
// carries in five minutes.
struct Chattering {
  const char* name;
  void (*script)(Script&);
  bool autoStarted;
  const char* chatter;
  char failure;  // the failure packet's code, 0 for none
  bool tooManyShown;
};

const Chattering kChatterings[] = {
    {"before the ENQ", [](Script&) {}, false, "x", 0, true},
    {"before the parameters", [](Script&) {}, true, "x", 'S', true},
    {"queries that never end in a packet", [](Script&) {}, true, "\x05x", 'S', true},
    {"before the acknowledgement of our parameters", [](Script& s) { s.offer(8, 1); }, false,
     "\x10x", 'S', true},
    {"before a data packet",
     [](Script& s) {
       s.open(8, 1);
       s.packet('D', "Bin.bin");
     },
     false, "\x10x", 'S', true},
    {"before the answer to a data packet",
     [](Script& s) {
       s.open(8, 1);
       s.packet('U', "Bout.bin");
     },
     false, "x", 'S', true},
    {"DLEs in place of the answer to a data packet",
     [](Script& s) {
       s.open(8, 1);
       s.packet('U', "Bout.bin");
     },
     false, "\x10", 'S', true},
    {"before the answer to the end packet",
     [](Script& s) {
       s.open(8, 1);
       s.packet('U', "Bout.bin");
       s.acknowledge();
     },
     false, "x", 0, false},
};

TEST_F(BplusSession, AChatteringPeerEndsTheRunByItsRetryLimit) {
  for (const Chattering& c : kChatterings) {
    SCOPED_TRACE(c.name);
    context_ = std::make_unique<BplusContext>();
    context_->head.hostWindow = reinterpret_cast<HWND>(1);
    host_ = ScriptedHost{};
    host_.status = &context_->status;
    host_.folder = scratch_.path();
    host_.chatter = c.chatter;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) fs::remove(entry.path());
    writeFile(file("out.bin"), "abc");
    Script script(host_.incoming);
    c.script(script);
    EXPECT_EQ(run(c.autoStarted), 0);
    EXPECT_LT(host_.chattered, ScriptedHost::kChatterCap);
    EXPECT_EQ(failureCode(true), c.failure);
    const auto shown = [&](int32_t code) {
      return std::find(host_.shown.begin(), host_.shown.end(), code) != host_.shown.end();
    };
    EXPECT_TRUE(shown(XST_RETRY_BASE + kMaxRetries - 2)) << "the tries before the last";
    EXPECT_EQ(shown(XST_TOO_MANY_RETRIES), c.tooManyShown);
    EXPECT_EQ(uint32_t{context_->status.fileHandle}, 0u);
  }
}

// Junk a little short of what a wait passes over, before every byte the
// host sends that starts something: each is still taken at the first try.
TEST_F(BplusSession, PacketsAfterJunkWithinAWaitsLimitAreTaken) {
  const size_t junk = kJunkLimit - 100;
  script_.junk(junk);
  script_.offer(8, 1);
  script_.junk(junk);
  script_.acknowledge();
  script_.checkWith(true);
  script_.junk(junk);
  script_.packet('D', "Bj.bin");
  script_.junk(junk);
  script_.packet('N', "after junk");
  script_.junk(junk);
  script_.packet('C', "");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(readFile(file("j.bin")), "after junk");
  EXPECT_EQ(count({NAK}), 0u);
}

TEST_F(BplusSession, AcknowledgementsAfterJunkWithinAWaitsLimitAreTaken) {
  writeFile(file("j.bin"), "abc");
  script_.open(8, 1);
  script_.packet('U', "Bj.bin");
  script_.junk(kJunkLimit - 100);
  script_.acknowledge();  // the data
  script_.junk(kJunkLimit - 100);
  script_.acknowledge();  // the end
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(count({ENQ, ENQ}), 0u);
  EXPECT_EQ(host_.filesDone, 1);
}

}  // namespace
}  // namespace bplus
