// A COM port: one tty descriptor held exclusively, with the state the comm
// functions keep for it (device control block, time-outs, event mask and
// the one pending event wait).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "handles.h"

namespace qor::platform {

// The driver's own queues: n_tty's receive buffer and the serial core's
// transmit ring are 4096 bytes each.
constexpr DWORD kDriverQueueSize = 4096;
// A write gives up after this long without progress, or this long in all.
constexpr int kWriteStallMs = 200;
constexpr int kWriteLimitMs = 1000;
// While received bytes wait unread (already reported), an event wait looks
// again after this long instead of spinning on a readable descriptor.
constexpr int kEventRecheckMs = 10;

// Driver error counters (TIOCGICOUNT), turned into CE_ flags by change.
struct LineErrorCounts {
  int frame = 0;
  int overrun = 0;
  int parity = 0;
  int brk = 0;
  int bufferOverrun = 0;
};

// ---- Line settings on the tty (serial_termios.cpp, serial_speed.cpp) ----
// Raw mode, receiver on, modem-control lines ignored for open and hang-up.
bool makeRaw(int fd);
// Applies baud rate, format and flow control of the block; on failure the
// tty keeps its previous settings.
bool applyLineSettings(int fd, const DCB& dcb);
// Fills the block's baud rate, format and flow fields from the tty.
void readLineSettings(int fd, DCB* dcb);
// Any rate: standard ones by their B-code, others as a custom speed.
bool setLineSpeed(int fd, DWORD baud);
DWORD readLineSpeed(int fd);
// Modem lines; false when the tty has no modem control (a pty).
bool readModemStatus(int fd, DWORD* msBits);
// TIOCM_ bits on or off; a tty without modem control succeeds unchanged.
bool setModemLines(int fd, int tiocmBits, bool on);
bool readErrorCounts(int fd, LineErrorCounts* counts);

class CommPort : public CommDevice {
 public:
  CommPort(int fd, int wakeFd, bool overlapped);
  ~CommPort() override;

  BOOL read(void* buffer, DWORD bytes, DWORD* done, void* overlapped) override;
  BOOL write(const void* buffer, DWORD bytes, DWORD* done, void* overlapped) override;

  BOOL getState(DCB* dcb);
  BOOL setState(const DCB& dcb);
  BOOL getTimeouts(COMMTIMEOUTS* timeouts);
  BOOL setTimeouts(const COMMTIMEOUTS& timeouts);
  BOOL setupQueues(DWORD inQueue, DWORD outQueue);
  BOOL properties(COMMPROP* properties);
  BOOL purge(DWORD flags);
  BOOL clearError(DWORD* errors, COMSTAT* status);
  BOOL escape(DWORD function);
  BOOL modemStatus(DWORD* status);
  BOOL setMask(DWORD mask);
  BOOL getMask(DWORD* mask);
  BOOL waitEvent(DWORD* eventMask, OVERLAPPED* overlapped);
  BOOL overlappedResult(OVERLAPPED* overlapped, DWORD* transferred, bool wait, bool* handled);

 private:
  // Result of looking for a due event: kDue (events set), kNotYet, or an
  // error code.
  enum : DWORD { kDue = 0, kNotYet = ERROR_IO_INCOMPLETE };
  DWORD checkEvent(uint64_t generation, DWORD* events, int* queued);
  DWORD waitForEvent(uint64_t generation, DWORD* events, bool block);
  DWORD readBytes(BYTE* buffer, DWORD bytes, DWORD* done, bool mayWait);
  DWORD writeBytes(const BYTE* buffer, DWORD bytes, DWORD* done);
  bool outputHeldByDsr();
  // The driver's error counters; false when it has none or cannot answer.
  bool readCounts(LineErrorCounts* counts);
  // The modem lines as MS_ bits; false when the line has no modem control
  // (a pty) or cannot answer.
  bool readLines(DWORD* msBits);
  // Received bytes taken by a read (mutex_ held).
  void consumedLocked(DWORD bytes);

  const int fd_;
  const int wakeFd_;
  const bool overlapped_;

  std::mutex mutex_;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  DWORD inQueue_ = kDriverQueueSize;
  DWORD outQueue_ = kDriverQueueSize;
  DWORD mask_ = 0;
  uint64_t maskGeneration_ = 0;
  DWORD reportedQueue_ = 0;  // received bytes already announced by EV_RXCHAR
  uint64_t queueTakes_ = 0;  // reads and purges that took received bytes
  bool gone_ = false;
  LineErrorCounts counts_{};
  bool countsValid_ = false;
  std::atomic<bool> countsSupported_{true};
  std::atomic<bool> linesSupported_{true};
  // Writes started, and 1 + the write count at which the output queue was
  // last seen empty (0: not known).
  std::atomic<uint64_t> writeGeneration_{0};
  std::atomic<uint64_t> outputEmptyAt_{0};
  struct PendingWait {
    OVERLAPPED* overlapped = nullptr;
    DWORD* eventMask = nullptr;
    uint64_t generation = 0;
  } pending_;
};

}  // namespace qor::platform
