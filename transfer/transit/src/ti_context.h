// The TransIt plug-in's transfer context and the session that runs on it.
#pragma once

#include <cstdint>

#include "hostlink.h"
#include "ti_codec.h"

namespace transit {

constexpr int kMaxRetries = 10;
constexpr int kWindowMax = 4;
constexpr int kCharSeconds = 10;  // time-out per received character
constexpr int kBatchEndWait = 3;  // seconds the receiver waits after the batch ends
constexpr int kBusyChars = 5;     // characters waiting that make the sender read a reply
// Characters one packet receive passes over without finding a line that
// ends before it fails as a damaged packet does.  Without a limit a peer
// that keeps sending characters that never end a line (a host that has
// given up and its shell echoing, line noise) would hold the receive open
// for ever and no retry would be counted.  A good peer sends far less: the
// rest of a window of lines (about 1 KB) and what the line's buffers hold.
// Against junk at 9600 bps ten failed attempts take under a minute and a
// half.
constexpr int kLineJunkLimit = 8192;

// Seconds since 1970.
uint32_t currentTime();

struct SendSlot {
  int32_t count;  // encoded characters, CR included
  uint8_t chars[kSlotChars];
};

struct TransitContext {
  TransferContextHead head;
  int32_t gMode;        // 1: packets travel in the G encoding
  int32_t gOffered;     // the receiver offered G (the sender's record, or the receiver's own)
  int32_t textFlag;     // the header said 't' (kept, not used further)
  int32_t outstanding;  // sender: packets sent and not acknowledged
  int32_t window;       // packets that may be outstanding
  int32_t slotPos;      // next send slot (sender), receive slot (receiver)
  uint16_t sendCount;   // sequence of the next packet to send
  uint16_t base;        // receiver: sequence expected; sender: oldest unacknowledged
  struct {
    int32_t count;
    uint8_t chars[kSlotChars];
  } building;  // a control packet or an answer being sent
  SendSlot sendSlots[kWindowMax];
  Packet recvSlots[kWindowMax];
  char remoteName[kPayloadMax];  // the name of the last file header
  LineCollector line;
  HostRecvBuffer recv;
  TransferStatus status;
  DataNotice notice;
  PluginInfo info;
};

// One run of Download or Upload.
class Session {
 public:
  explicit Session(TransitContext& context) : c_(context), window_(context.head.hostWindow) {}
  int32_t download();
  int32_t upload();

 private:
  // Both sides.  A packet: false on a time-out, a damaged line, the cancel
  // flag, or kLineJunkLimit characters without the end of a line.  Once G
  // has been offered a line in either encoding is taken.
  bool receivePacket(Packet* packet);
  bool sendControl(const uint8_t* payload, size_t length);
  bool sendAnswer(uint8_t letter, uint16_t sequence);
  bool isTerminate(const Packet& packet) const;
  void resetCounters();
  void retry(int failures);
  void closeFile();
  int32_t abortRun();
  bool cancelled() const { return c_.head.cancelFlag != 0; }

  // Receiver.
  enum class Next { File, Done, Failed };
  Next receiveFile();
  bool takeHeader(const Packet& header);
  Next receiveData();

  // Sender.
  enum class Handshake { Done, Terminated, Failed };
  Handshake handshake();
  int32_t sendFiles();
  bool sendHeader();
  bool sendSequenced(const uint8_t* payload, size_t length);
  bool resendOldest();
  enum class Reply { Taken, Failed };
  Reply takeReply();
  bool keepWindow();
  bool drainReplies();

  // Sender: up to n bytes of the file, read ahead in pieces of kReadAhead;
  // the count (0 at the end), -1 on a read error.
  int readData(uint8_t* data, size_t n);

  static constexpr size_t kReadAhead = 4096;
  static constexpr size_t kWriteBehind = 4096;

  TransitContext& c_;
  HWND window_;
  bool aborted_ = false;
  bool lastLineG_ = false;     // the last packet received came in the G encoding
  uint8_t ahead_[kReadAhead];  // file bytes read and not yet sent
  size_t aheadPos_ = 0;
  size_t aheadEnd_ = 0;
  hostlink::WriteBehind<kWriteBehind> behind_;  // payload bytes taken, not yet written
};

}  // namespace transit
