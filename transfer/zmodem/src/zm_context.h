// The Zmodem plug-in's transfer context and the session that runs on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostlink.h"
#include "zm_reader.h"
#include "zm_states.h"
#include "zm_wire.h"

namespace zmodem {

constexpr int kMaxRetries = 10;
constexpr int kCancels = 8;
constexpr int kBackspaces = 10;
constexpr int kPieceSize = 1024;

struct ZmodemContext {
  TransferContextHead head;
  int32_t receiving;
  int32_t exactResume;  // 1: the resume check asks for the exact local length
  int32_t textMode;
  Escaper escaper;  // escape high bytes, last byte sent
  // The last header sent, for resending.
  int32_t outFormat;  // 1 hex, 0 binary
  uint8_t outType;
  uint8_t outData[4];
  // The last header received.
  Header in;
  uint8_t frameEnd;
  int32_t subCount;
  int32_t storedLength;
  uint8_t data[6144];  // file data, the ZFILE block, the remote name
  uint8_t out[subpacketMax(kPieceSize) + kBinHeaderMax + kHexHeaderMax];
  HostRecvBuffer recv;
  TransferStatus status;
  DataNotice notice;
  PluginInfo info;
};

// Bytes from the host through the buffered receive.
class HostSource : public ByteSource {
 public:
  explicit HostSource(ZmodemContext& context) : context_(context) {}
  // Bytes already fetched are handed out here, as the buffered receive
  // would; the host is asked only when the buffer is empty.
  int next(int seconds) override {
    HostRecvBuffer& buffer = context_.recv;
    if (buffer.count > 0) {
      const int byte = buffer.data[buffer.pos++];
      if (buffer.pos >= buffer.count) {
        buffer.count = 0;
        buffer.pos = 0;
      }
      return byte;
    }
    return fetch(seconds);
  }
  size_t span(const uint8_t** data) override {
    HostRecvBuffer& buffer = context_.recv;
    if (buffer.count == 0) return 0;
    *data = buffer.data + buffer.pos;
    return static_cast<size_t>(buffer.count - buffer.pos);
  }
  void advance(size_t n) override {
    HostRecvBuffer& buffer = context_.recv;
    buffer.pos += static_cast<int32_t>(n);
    if (buffer.pos >= buffer.count) {
      buffer.count = 0;
      buffer.pos = 0;
    }
  }

 private:
  int fetch(int seconds);
  ZmodemContext& context_;
};

// One run of Download or Upload: a state machine each, one handler per
// state, every change of state through change().
class Session {
 public:
  explicit Session(ZmodemContext& context, StateWatcher* watcher = nullptr)
      : c_(context),
        window_(context.head.hostWindow),
        raw_(context),
        in_(raw_),
        watcher_(watcher) {}
  int32_t upload(bool autoStarted);
  int32_t download();

 private:
  // Sending.
  bool sendRaw(const uint8_t* bytes, size_t length);
  bool sendHexHeader(uint8_t type, uint32_t position);
  bool sendHexHeaderData(uint8_t type, const uint8_t data[4]);
  bool sendBinHeader(uint8_t type, const uint8_t data[4]);
  bool resendLastHeader();
  bool sendFileHeader();
  bool cancelled() const { return c_.head.cancelFlag != 0; }
  Read readHeader();

  // Upload: the machine and its handlers (zm_send.cpp).
  void change(SendState& state, SendState next);
  SendState step(SendState state);
  SendState opening();
  SendState begin();
  SendState offer();
  SendState awaitReply(SendState state);
  SendState onReply(SendState state);
  SendState offeredAhead();
  SendState sendDataStep();
  SendState skipped();
  SendState fileSent();
  SendState finish();
  SendState awaitFin();
  SendState progress(SendState next);
  SendState failedReply(SendState again);
  int32_t endUpload(SendState state);
  enum class Data { Sent, Stopped, Failed };
  bool openFileToSend(bool first);
  Data sendData();

  // Download: the machine and its handlers (zm_recv.cpp).
  void change(RecvState& state, RecvState next);
  RecvState step(RecvState state);
  RecvState invite();
  RecvState awaitFile();
  RecvState nak();
  RecvState openFile();
  RecvState checkFile();
  RecvState moveAside();
  RecvState create();
  RecvState skip();
  RecvState askPosition();
  RecvState awaitData();
  RecvState onDataHeader();
  RecvState data();
  RecvState fileReceived();
  RecvState endSession();
  bool endByte(BYTE* byte, bool* fromHost);
  RecvState fileReady();
  RecvState failedPass(RecvState again);
  RecvState readFailed(Read result, RecvState again);
  int32_t endDownload(RecvState state);
  uint8_t receiverCapabilities() const;
  // The data subpacket behind the header in c_.in, into c_.data; the frame
  // end and lengths are kept in the context.
  Read readData(bool textMode);
  bool resumeCheck();

  // Received data goes to the file in pieces of up to kWriteBuffer bytes;
  // closeFile writes what is held first.  False on a write error (what was
  // held is then dropped).
  static constexpr size_t kWriteBuffer = 32768;
  bool writeReceived(const uint8_t* data, size_t length);
  bool flushReceived();

  // Endings.
  int32_t abortRun(bool drain);
  int32_t remoteCancel(bool drain);
  void closeFile();
  void retry(int& counter);
  uint32_t now() const;

  ZmodemContext& c_;
  HWND window_;
  HostSource raw_;
  FilteredSource in_;
  StateWatcher* watcher_;
  int retries_ = 0;  // failures in a row in the current phase
  size_t held_ = 0;
  uint8_t toWrite_[kWriteBuffer];
};

}  // namespace zmodem
