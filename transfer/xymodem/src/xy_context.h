// The X/Ymodem plug-in's transfer context and the session that runs on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostlink.h"

namespace xymodem {

// Mode bits, chosen by the type given to Initialize.
enum : int32_t {
  kBatch = 0x01,     // go on with the next file; an empty block 0 ends the batch
  kG = 0x02,         // no acknowledgement per block, no retries; start character 'G'
  kChecksum = 0x04,  // 8-bit sum instead of CRC; start character NAK
  kBlock0 = 0x08,    // each file is announced by block 0 (name, size, time)
  kShort = 0x10,     // send 128-byte blocks (else 1024)
  kFlying = 0x20,    // the receiver acknowledges in bursts; no retries
};

// The mode bits of a type (0-4, 10-15); -1 for any other type.
int32_t modeOfType(int32_t type);

constexpr uint8_t SOH = 0x01;
constexpr uint8_t STX = 0x02;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t kStartCrc = 'C';
constexpr uint8_t kStartG = 'G';

constexpr int kMaxAttempts = 10;
constexpr int kCancels = 8;
constexpr int kBackspaces = 8;
constexpr int kDefaultFlyingBurst = 10;
constexpr int kBlockTimeout = 10;  // seconds for the first byte of a block
constexpr int kByteTimeout = 5;    // seconds for the other bytes of a block
// Bytes one search for a block start, a start character or an answer may
// pass over before it fails.  Each byte has its own time limit, so without
// this a peer that keeps sending bytes that mean nothing (a receiver that
// gave up and the shell behind it echoing, line noise) would hold the
// search open for ever and no retry would be counted.  A good peer sends
// far less: the rest of a 1024-byte block under way and a few kilobytes in
// the line's buffers.
constexpr size_t kSearchJunkLimit = 16384;
// Received bytes are written to the file in pieces of up to this many.
constexpr size_t kWritePiece = 32768;

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected).
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc = 0);
// The 8-bit sum of the bytes.
uint8_t checksum8(const uint8_t* data, size_t length);
// Block 0 for a file: name, NUL, size in decimal, a blank, the time in octal
// with a leading 0 ("0" for no time), NUL, zeros.  The length of the block
// (128, or 1024 when the name needs it) goes to *length.
void buildBlock0(uint8_t* block, int* length, const char* name, uint32_t size, int32_t time);
// The size and time after the name's NUL of a received block 0.
void parseBlock0(const uint8_t* block, size_t length, uint32_t* size, int32_t* time);

struct XymodemContext {
  TransferContextHead head;
  int32_t mode;
  int32_t flyingBurst;    // acknowledgements per burst
  uint16_t blockCounter;  // number of the next block expected or sent
  uint8_t recvNumber;
  uint8_t recvComplement;
  uint8_t recvChecksum;
  uint8_t recvCrcLow;
  uint8_t recvCrcHigh;
  int32_t blockLength;  // 128, 1024; 0 after EOT, -1 after CAN; sending: the block size
  int32_t writeLength;  // bytes of the current received block that belong to the file
  uint8_t block[2048];  // one block's data; block 0 as built or received
  TransferStatus status;
  DataNotice notice;
  PluginInfo info;
};

// One run of Download or Upload.
class Session {
 public:
  explicit Session(XymodemContext& context) : c_(context), window_(context.head.hostWindow) {}
  int32_t download();
  int32_t upload();

 private:
  // What one attempt to receive a block gave.
  enum class Got { Block, Repeat, Eot, Cancel, RemoteCancel, Fail };
  enum class File { Done, BatchEnd, Failed };

  // Receiving (xy_recv.cpp).
  File receiveFile(bool first);  // first: the first file of this run
  bool receiveBlock0();
  Got receiveBlock(int seconds);
  Got receiveDataBlock();
  bool acknowledge();
  bool openReceived();
  // The file's bytes of the current block, held until a piece is full;
  // false when the file took nothing or less.
  bool writeReceived(const uint8_t* data, size_t length);
  bool flushReceived();  // writes what is held; false on a write error
  File writeFailed();    // the file closed, the write error shown, the abort run
  uint8_t startCharacter() const;

  // Sending (xy_send.cpp).
  bool awaitStart();
  bool sendBlock0();
  bool sendFileData();
  bool sendEnd();
  bool sendBlock(int number, const uint8_t* data, int length);
  bool awaitAck(int seconds, bool endOfFile);

  // Shared (xy_session.cpp).
  bool readByte(uint8_t* byte, int seconds);
  // readByte within a search that has taken *taken bytes so far: false
  // also once kSearchJunkLimit bytes have been taken.
  bool readSearchByte(uint8_t* byte, int seconds, size_t* taken);
  bool cancelled() const { return c_.head.cancelFlag != 0; }
  bool has(int32_t bits) const { return (c_.mode & bits) != 0; }
  void retry(int attempt);  // attempt counts from 0
  int32_t abortRun(bool receiving);
  int32_t remoteCancel();
  void closeFile();  // after writing what is held (its failure is not reported)
  uint32_t now() const;

  XymodemContext& c_;
  HWND window_;
  int pushedBack_ = -1;             // a byte read ahead and not yet used
  bool dataBlockCame_ = false;      // a data block of this file has arrived
  std::vector<uint8_t> unwritten_;  // received for the file, not yet written
  uint8_t out_[1024 + 5];           // a block as it goes on the line
};

}  // namespace xymodem
