// The Quick-VAN plug-in's transfer context and the session that runs on it.
#pragma once

#include <cstdint>

#include "hostlink.h"
#include "qv_wire.h"

namespace quickvan {

constexpr int kMaxRetries = 10;
// Bytes one wait passes over without finding what it waits for before it
// fails as a damaged packet does.  Without a limit a peer that keeps sending
// bytes that never form a packet (a receiver that has given up and the shell
// behind it echoing, line noise) would hold a wait open for ever and no
// retry would be counted.  A good peer sends far less: the rest of a window
// of blocks (about 4 KB) and what the line's buffers hold.  Against junk at
// 9600 bps ten failed tries take under three minutes.
constexpr int kJunkLimit = 16384;
constexpr int kNameMax = 130;  // a received name: at most a command text

struct QuickVanContext {
  TransferContextHead head;
  int32_t blockNumber;   // sending: last block sent; receiving: next block expected
  int32_t acknowledged;  // sending
  int32_t outstanding;   // sending: not yet acknowledged; receiving: blocks held
  int32_t window;
  // The packet last received, and the place outgoing packets are built.
  uint8_t packetType;
  uint8_t packetSequence;
  uint8_t packetCheck;
  int32_t textLength;
  uint8_t text[kCommandPacket];
  uint8_t blocks[kMaxWindow][kBlockSize];
  char remoteName[kNameMax];
  HostRecvBuffer recv;
  TransferStatus status;
  DataNotice notice;
  PluginInfo info;
};

// One run of Upload or Download on a context.
class Session {
 public:
  explicit Session(QuickVanContext& context);
  int32_t upload();
  int32_t download();

 private:
  // ---- Link (qv_link.cpp) ----
  enum class Read { Ok, Failed };
  bool recvByte(uint8_t* byte, int seconds);
  // n bytes, each within seconds of the one before; whole blocks of the
  // host's are taken in one request.
  bool recvBytes(uint8_t* out, size_t n, int seconds);
  bool sendBytes(const uint8_t* data, size_t length);
  bool sendControl(uint8_t type, uint8_t sequence, const char* text);
  // Sender: the next control packet (seconds per byte outside a packet);
  // Failed also after kJunkLimit bytes without one.
  Read readControl(int seconds);
  // Sender: the first control packet of this type whose sequence fits.
  Read waitControl(uint8_t type, int seconds);
  // Receiver: the rest of a command packet after SOH 0x00 and its first
  // text byte, into text.  False when it is damaged or cut off.
  bool readCommandRest(uint8_t first);
  // Receiver: the next packet or EOT, skipping other bytes.  A block is
  // kept (blockNumber and outstanding grow) only when takeBlocks is set
  // and its number is the one expected; else it is Dropped.  Failed also
  // after kJunkLimit bytes without a packet.
  enum class Incoming { Command, Block, Dropped, Eot, Failed, RemoteCancel };
  Incoming readIncoming(int seconds, bool takeBlocks);
  void showStatus(int32_t code);
  void showRetry(int failure);  // XST_RETRY_BASE + failure - 1
  uint32_t now() const;

  // ---- Sending (qv_send.cpp) ----
  bool sendCommand(const uint8_t* text, size_t length);
  bool exchangeCommand(const uint8_t* text, size_t length, uint8_t answer);
  bool sendNext(bool* endSent);
  bool takeAnswer(bool* endSent, bool* done);
  void acknowledge(uint8_t next);
  bool resendFrom(uint8_t next);
  bool sendEndOfBatch();
  int32_t failSend();

  // ---- Receiving (qv_recv.cpp) ----
  bool waitParameters(char* answer);
  Incoming waitHeader(const char* answer, bool first);
  bool openReceived();
  Incoming startData();
  bool receiveData();
  bool failedRead(int failures);
  bool endCountFits() const;
  bool flushBlocks(bool acknowledge);
  bool endFile();
  int32_t failReceive();

  // Sending: the next 128 bytes of the file (fewer at its end), read ahead
  // in pieces of kReadAhead; false on a read error.
  bool readBlock(uint8_t* data, size_t* got);
  void dropReadAhead() { aheadPos_ = aheadEnd_ = 0; }

  static constexpr size_t kReadAhead = 32 * kBlockSize;
  static constexpr size_t kWriteBehind = 128 * kBlockSize;

  QuickVanContext& c_;
  HWND window_;
  uint8_t ahead_[kReadAhead];  // sending: file bytes read and not yet sent
  size_t aheadPos_ = 0;
  size_t aheadEnd_ = 0;
  hostlink::WriteBehind<kWriteBehind> behind_;  // receiving: bytes taken, not yet written
  uint32_t file_ = 0;
  uint32_t resumeBase_ = 0;  // sending: the byte offset that block 1 starts at
  int32_t heldNumber_ = 0;   // receiving: the number of the block read last
};

}  // namespace quickvan
