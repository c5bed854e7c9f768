// The B Plus plug-in's transfer context and the session that runs on it.
#pragma once

#include <cstdint>

#include "bp_wire.h"
#include "hostlink.h"

namespace bplus {

constexpr int kMaxRetries = 10;
// Bytes one wait passes over without finding what it waits for before it
// ends as a time-out does.  Without a limit a peer that keeps sending bytes
// that never form a packet (a host that has given up and its shell echoing,
// line noise) would hold a wait open for ever and no retry would be
// counted.  A good peer sends far less: the rest of a packet under way (at
// most about 2 KB masked) and what the line's buffers hold.  Against junk at
// 9600 bps ten failed tries of the longest kind (an answer awaited, then a
// query) take under three minutes.
constexpr int kJunkLimit = 8192;

struct BplusContext {
  TransferContextHead head;
  int32_t useCrc;         // 0 checksum, 1 CRC-16
  int32_t resumeAllowed;  // from the agreed DR
  int32_t quote[256];     // 1: the byte goes masked
  uint8_t sequence;       // of the last packet built or accepted
  uint8_t receivedSequence;
  uint8_t sendType;
  int32_t sendLength;
  uint8_t sendData[kMaxData];
  uint8_t receivedType;  // for a 'T' packet, the byte after the 'T'
  int32_t receivedLength;
  uint8_t receivedData[kMaxData + 1];
  int32_t blockSize;
  int32_t packetLength;
  uint8_t packet[kMaxPacket];  // the last packet built, masked
  uint8_t receivedCheck[2];
  char remoteName[kMaxData + 1];  // the name in the transfer packet
  // The records are packed; each starts on a boundary that suits the
  // widest of its fields, so that hosts may read them in place.
  alignas(8) HostRecvBuffer recv;
  alignas(8) TransferStatus status;
  alignas(8) DataNotice notice;
  alignas(8) PluginInfo info;
};

// Failure codes of the failure packet.
enum : uint8_t {
  kFailCancelled = 'A',  // also a line failure
  kFailFile = 'C',       // cannot create, check or write the file to receive
  kFailRead = 'I',       // cannot read the file to send
  kFailNoFile = 'M',
  kFailUnexpected = 'N',
  kFailRetries = 'S',
};

class Session {
 public:
  explicit Session(BplusContext& context) : c_(context), window_(context.head.hostWindow) {}
  // The whole run: the opening exchange, then one file either way.
  int32_t run(bool autoStarted);

 private:
  enum class Ack { Got, Failed, Cancelled };

  // Sending.
  bool sendBytes(const uint8_t* bytes, size_t length);
  bool sendTwo(uint8_t first, uint8_t second);
  void buildPacket(uint8_t type, const uint8_t* data, size_t length);
  bool sendPacket();
  bool acknowledge();  // DLE and the current sequence character
  // Receiving.
  int nextByte(int seconds);    // through the buffered receive; the byte, or -1
  int directByte(int seconds);  // what the buffer holds, else one request
  // nextByte within a wait that has taken *taken bytes so far: -1 also once
  // kJunkLimit bytes have been taken.
  int waitByte(int seconds, int* taken);
  bool readPacket();
  // After one ENQ: the second, then our acknowledgement twice; the bytes
  // it passes over count in the caller's *taken.
  bool answerQuery(int* taken);
  // Waits for the acknowledgement of our last packet; failing, it fails the
  // transfer with giveUp after too many time-outs ('A' when cancelled).
  bool waitAcknowledgement(uint8_t giveUp);
  bool readPacketWithRetries(bool (*wanted)(uint8_t type));
  // What the buffer holds, else one request, within a wait's byte limit.
  int directWaitByte(int seconds, int* taken);
  // After our ENQ ENQ: the sequence character of the other side's answer,
  // or -1 when none comes.
  int queryReply();
  int32_t fail(uint8_t code);
  void noteStart();
  bool cancelled() const { return c_.head.cancelFlag != 0; }

  int32_t sendFile();
  int32_t receiveFile();
  bool resumeCheck();
  bool openAfresh();  // moves an old file aside and creates the new one
  void closeFile();
  void readInfo();
  // The answer to a data packet or the end packet; 1 delivered, 0 failed
  // (already reported), with the status to show before each resend.
  int32_t deliver(int32_t resendStatus, bool endPacket);
  int32_t giveUp(bool endPacket);

  BplusContext& c_;
  HWND window_;
  bool resuming_ = false;
};

}  // namespace bplus
