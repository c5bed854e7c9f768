// The host of the transfer plug-ins: every request of the contract served
// over a line, the one way the transfer window, qorxfer, the tests and the
// fuzz targets serve them.  The line is a small interface (a read with a
// wait, a write, what it holds, whether it has dropped); the files (the
// transfer folders, the choosers, the backups) and what the user sees (the
// status, the mode, a finished file, the messages pumped while waiting) are
// the hooks a host's owner overrides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xfer_contract.h"

namespace hostlink {

// The line a plug-in's bytes go over.
class HostLine {
 public:
  virtual ~HostLine() = default;
  // Reads up to `most` bytes, waiting at most waitMs for the first (0: no
  // wait): the count, -1 once the line has ended (the other side went).
  virtual int read(uint8_t* into, size_t most, DWORD waitMs) = 0;
  // Writes up to `length` bytes, waiting at most waitMs for the line to take
  // any: the count taken, -1 once the line has gone.
  virtual int write(const uint8_t* data, size_t length, DWORD waitMs) = 0;
  // The bytes the line holds for a read, or -1 when it cannot tell without
  // reading them.  A line that tells is read only as far as a request needs
  // (a single byte, a block), so that what follows a transfer stays in the
  // line; one that cannot is read ahead.
  virtual int waiting() { return -1; }
  // Drops what the line holds unread.
  virtual void discardInput();
  // True once the line has dropped while it may still give bytes (a port
  // closed, a carrier lost); looked at while the host waits.
  virtual bool dropped() { return false; }
};

class TransferHost {
 public:
  // Limits of the host's own waits: a line that takes no byte, or delivers
  // none to a block receive, for kStallMs ends the wait; a drain stops after
  // kDrainQuietMs without bytes or kDrainMaxMs in all; a wait for the line
  // looks again after at most kSliceMs.
  static constexpr DWORD kStallMs = 10000;
  static constexpr DWORD kDrainQuietMs = 5000;
  static constexpr DWORD kDrainMaxMs = 30000;
  static constexpr DWORD kSliceMs = 100;
  // Bytes read from the line and not yet handed to the plug-in.
  static constexpr size_t kReceiveBuffer = 1 << 18;
  // Bytes to send are held up to this many before they are written; every
  // request that reads from the other side writes them first (without
  // waiting for the line when bytes are already here to be read).
  static constexpr size_t kTransmitBuffer = 16384;
  // Held bytes fewer than kAnswerMax are an answer: it goes out as soon as
  // the plug-in reads, unless kDataBatch bytes or more are still here to be
  // handed out (it then goes with the answers to those, a moment later).
  // More are data (blocks of a window): while bytes already here are read
  // they wait until kDataBatch are held, so a window goes out in a few
  // writes, not one block at a time.
  static constexpr size_t kAnswerMax = 128;
  static constexpr size_t kDataBatch = 1024;
  // How often a query of waiting bytes reads a line that cannot count (more
  // often while bytes keep arriving).
  static constexpr DWORD kCountPollMs = 2;
  // Messages are pumped once per kPumpEvery queries of waiting bytes on a
  // line that cannot count, once per kCountsPerPump on one that can (and on
  // every query while nothing is held), and once per kCharsPerPump single
  // bytes handed out.
  static constexpr unsigned kPumpEvery = 32;
  static constexpr unsigned kCountsPerPump = 8;
  static constexpr unsigned kCharsPerPump = 128;
  // The largest block a plug-in takes in one receive request.
  static constexpr size_t kBlockMax = 1024;

  TransferHost(HostLine& line, bool receiving) : line_(line), receiving_(receiving) {}
  virtual ~TransferHost() = default;
  TransferHost(const TransferHost&) = delete;
  TransferHost& operator=(const TransferHost&) = delete;

  // Serves one request (the id's low word, the parameter).
  LRESULT serve(UINT id, LPARAM lParam);
  // Passes a cancel on to the plug-in, once until it clears it.
  void cancel();
  // Writes what is held for sending; false when the line took nothing for
  // the stall limit or is gone (the transfer is then cancelled).
  bool flush();
  // Writes what is held for sending as far as the line takes it at once,
  // an answer or a batch of data (above): a plug-in that turns to reading
  // has ended what it had to say (an acknowledgement, a part of a window),
  // so the other side hears it while the bytes already here are served.
  void sendWaiting();

  bool receiving() const { return receiving_; }
  // A cancel is in force (until the plug-in clears it).
  bool cancelled() const { return cancelled_; }
  // Cancelled at some time in this run (a plug-in clears its cancel once it
  // has told the other side; the transfer was still stopped).
  bool stopped() const { return stopped_; }
  // The line ended or dropped: every read, send and wait fails at once from
  // then on, also after XFER_CLEAR_CANCEL.
  bool lineGone() const { return lineGone_; }

  // Bytes received before the run (another reader's) come first.
  void holdReceived(const uint8_t* data, size_t length);
  // Takes out the bytes read from the line and not handed to the plug-in.
  std::vector<uint8_t> takeUnread();
  size_t unreadCount() const { return tail_ - head_; }

 protected:
  // ---- What the owner shows and does ----
  // The host's clock in milliseconds (a scripted host keeps its own, moved
  // on by its waits).
  virtual DWORD now() { return GetTickCount(); }
  // Processes at most one queued message.
  virtual void pump() {}
  // Waits with nothing to do for at most `ms` (a host with a window wakes
  // for its messages).
  virtual void idle(DWORD ms);
  // Calls the plug-in's Cancel.
  virtual void cancelPlugin() {}
  // How many times the user has asked to stop: the first request cancels
  // the transfer; the abort run's drain stops only at a further one.
  virtual int interrupts() { return 0; }
  virtual void showStatus() {}
  virtual void modeChanged() {}
  // A file ended: the reply (1 tells a sender to ask for its next file).
  virtual LRESULT fileDone(TransferStatus*) { return 0; }

  // ---- Files ----
  // The folder received names become paths in, for the direction.
  virtual std::string transferFolder(bool receiving) = 0;
  // The path of a received name was made (an empty localPath: refused).
  virtual void pathMade(TransferStatus*, const char* /*remote*/) {}
  // The plug-in asked about the file at status.localPath.
  virtual void fileAskedAbout(const TransferStatus&) {}
  virtual LRESULT chooseSend(TransferStatus*) { return 0; }
  virtual LRESULT chooseSave(TransferStatus*) { return 0; }
  // Moves an existing file aside: 1 done, 0 not.
  virtual LRESULT backup(const char* path);

 private:
  bool countingLine() { return line_.waiting() >= 0; }
  size_t available() const { return tail_ - head_; }
  int takeByte() { return head_ == tail_ ? -1 : buffer_[head_++]; }
  void queue(const uint8_t* data, size_t length);
  size_t queued() const { return out_.size() - outHead_; }
  int writeQueued(DWORD timeoutMs);
  // Reads up to `most` bytes (0: as many as there is room for); false once
  // the line has ended (the transfer is then cancelled).
  bool readLine(DWORD timeoutMs, size_t most = 0);
  bool stopRequested();  // cancelled, interrupted or the line gone
  void noteLineGone();
  LRESULT recvChar(LPARAM seconds);
  LRESULT recvBlock(BYTE* buffer, size_t length);
  LRESULT sendBytes(const BYTE* data, size_t length);
  LRESULT putChar(BYTE byte);
  LRESULT wait(LPARAM seconds);
  LRESULT drain();
  LRESULT recvCount();
  void flushRecv();
  void makePath(TransferStatus* status);
  void fileInfo(TransferStatus* status);
  void setFileTime(const TransferStatus* status);

  HostLine& line_;
  bool receiving_;
  bool cancelled_ = false;
  bool stopped_ = false;
  bool lineGone_ = false;
  int interruptsSeen_ = 0;
  // Left uninitialised: a host is made for every run of a fuzz target.
  std::unique_ptr<uint8_t[]> buffer_{new uint8_t[kReceiveBuffer]};
  size_t head_ = 0;  // next byte to hand out
  size_t tail_ = 0;  // end of the bytes read
  std::vector<uint8_t> out_;
  size_t outHead_ = 0;
  DWORD lastCountPoll_ = 0;
  bool lastReadGot_ = false;  // the last read of the line found bytes
  bool charRead_ = false;     // the last request was XFER_RECV_CHAR and gave a byte
  unsigned countQueries_ = 0;
  unsigned charsHanded_ = 0;
};

// Moves an existing file aside to NAME.000 ... NAME.997 (the extension of
// the last component replaced).  True when it was moved or there was no
// file; false when no free name was found or the move failed.
bool renameToNumberedBackup(const char* path);

}  // namespace hostlink
