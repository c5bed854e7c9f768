// COM port state and I/O on its tty descriptor.
#include "serial_port.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace qor::platform {
namespace {

int64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool hungUp(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

// Starts an overlapped operation: pending, event reset.
void beginOverlapped(OVERLAPPED* ov) {
  ov->Internal = ERROR_IO_PENDING;
  ov->InternalHigh = 0;
  if (ov->hEvent) ResetEvent(ov->hEvent);
}

// Starts an overlapped read or write, which completes before its call
// returns: the event ends up set either way, so it is not reset first
// (an event that stays set costs no descriptor traffic per block).
void beginCompletedOverlapped(OVERLAPPED* ov) {
  ov->Internal = ERROR_IO_PENDING;
  ov->InternalHigh = 0;
}

void completeOverlapped(OVERLAPPED* ov, DWORD error, DWORD transferred) {
  ov->Internal = error;
  ov->InternalHigh = transferred;
  if (ov->hEvent) SetEvent(ov->hEvent);
}

BOOL finish(DWORD error) {
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CommPort::CommPort(int fd, int wakeFd, bool overlapped)
    : fd_(fd), wakeFd_(wakeFd), overlapped_(overlapped) {
  dcb_.DCBlength = sizeof(DCB);
  dcb_.fBinary = 1;
  dcb_.fDtrControl = DTR_CONTROL_ENABLE;
  dcb_.fRtsControl = RTS_CONTROL_ENABLE;
  dcb_.XonChar = 0x11;
  dcb_.XoffChar = 0x13;
  dcb_.XonLim = static_cast<WORD>(kDriverQueueSize / 4);
  dcb_.XoffLim = static_cast<WORD>(kDriverQueueSize / 4);
  readLineSettings(fd_, &dcb_);
  countsValid_ = readCounts(&counts_);
}

bool CommPort::readCounts(LineErrorCounts* counts) {
  if (readErrorCounts(fd_, counts)) return true;
  // A driver without error counters (a pty, some USB adapters) never gains
  // them: stop asking.  Other failures (a hung-up line) are asked again.
  if (errno == ENOTTY || errno == EINVAL) countsSupported_.store(false, std::memory_order_relaxed);
  return false;
}

bool CommPort::readLines(DWORD* msBits) {
  if (!linesSupported_.load(std::memory_order_relaxed)) return false;
  if (readModemStatus(fd_, msBits)) return true;
  // As the counters: a line without modem control (a pty) never gains it,
  // and a status taken per received block would ask it every time.
  if (errno == ENOTTY || errno == EINVAL) linesSupported_.store(false, std::memory_order_relaxed);
  return false;
}

CommPort::~CommPort() {
  ioctl(fd_, TIOCNXCL);
  close(fd_);
  close(wakeFd_);
}

// ---- Reading and writing -----------------------------------------------------

void CommPort::consumedLocked(DWORD bytes) {
  if (bytes != 0) ++queueTakes_;
  const DWORD before = reportedQueue_;
  reportedQueue_ = before > bytes ? before - bytes : 0;
  if (before != 0 && reportedQueue_ == 0) {
    // Everything announced has been read: a waiter that only looks again
    // after a while watches for new bytes at once.
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) != sizeof one) {
      // The counter is full, so the waiter is already being woken.
    }
  }
}

DWORD CommPort::readBytes(BYTE* buffer, DWORD bytes, DWORD* done, bool mayWait) {
  COMMTIMEOUTS to;
  {
    std::lock_guard lock(mutex_);
    if (gone_) return ERROR_DEVICE_REMOVED;
    to = timeouts_;
  }
  // Time-out rules: MAXDWORD interval with zero totals returns at once;
  // MAXDWORD interval and multiplier with a constant waits for the first
  // byte only; otherwise the totals bound the whole read (0: no bound) and
  // the interval bounds the gap between bytes.
  const bool immediate = to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0 &&
                         to.ReadTotalTimeoutConstant == 0;
  const bool firstByteOnly =
      to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == MAXDWORD &&
      to.ReadTotalTimeoutConstant != 0 && to.ReadTotalTimeoutConstant != MAXDWORD;
  int64_t total = -1;
  if (firstByteOnly) {
    total = to.ReadTotalTimeoutConstant;
  } else if (!immediate && (to.ReadTotalTimeoutMultiplier || to.ReadTotalTimeoutConstant)) {
    total =
        static_cast<int64_t>(to.ReadTotalTimeoutMultiplier) * bytes + to.ReadTotalTimeoutConstant;
  }
  // The clock is read only by a read that may wait for bytes.
  const bool timed = mayWait && !immediate;
  const int64_t start = timed ? nowMs() : 0;
  int64_t lastByte = start;
  DWORD got = 0;
  DWORD error = 0;
  while (got < bytes) {
    ssize_t n = ::read(fd_, buffer + got, bytes - got);
    if (n > 0) {
      got += static_cast<DWORD>(n);
      if (timed) lastByte = nowMs();
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      error = ERROR_DEVICE_REMOVED;
      break;
    }
    if (errno == EINTR) continue;
    if (!mayWait || immediate || (firstByteOnly && got > 0)) break;
    int wait = -1;
    const int64_t now = nowMs();
    if (total >= 0) {
      const int64_t left = start + total - now;
      if (left <= 0) break;
      wait = static_cast<int>(left);
    }
    if (got > 0 && to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != MAXDWORD) {
      const int64_t left = lastByte + to.ReadIntervalTimeout - now;
      if (left <= 0) break;
      wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
    }
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, wait) < 0 && errno != EINTR) {
      error = ERROR_READ_FAULT;
      break;
    }
    if (hungUp(pfd.revents) && !(pfd.revents & POLLIN)) {
      error = ERROR_DEVICE_REMOVED;
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (error == ERROR_DEVICE_REMOVED) gone_ = true;
    consumedLocked(got);
  }
  *done = got;
  return got > 0 ? 0 : error;
}

bool CommPort::outputHeldByDsr() {
  bool dsrFlow;
  {
    std::lock_guard lock(mutex_);
    dsrFlow = dcb_.fOutxDsrFlow;
  }
  DWORD status = 0;
  return dsrFlow && readLines(&status) && !(status & MS_DSR_ON);
}

DWORD CommPort::writeBytes(const BYTE* buffer, DWORD bytes, DWORD* done) {
  *done = 0;
  {
    std::lock_guard lock(mutex_);
    if (gone_) return ERROR_DEVICE_REMOVED;
  }
  if (outputHeldByDsr()) return 0;
  // Counted before the bytes go out, so that no status taken from here on
  // trusts an empty output queue seen earlier.
  writeGeneration_.fetch_add(1, std::memory_order_acq_rel);
  const int64_t start = nowMs();
  int64_t lastProgress = start;
  DWORD put = 0;
  while (put < bytes) {
    ssize_t n = ::write(fd_, buffer + put, bytes - put);
    if (n > 0) {
      put += static_cast<DWORD>(n);
      lastProgress = nowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      const int error = errno;
      std::lock_guard lock(mutex_);
      gone_ = error == EIO || error == ENXIO || error == ENODEV;
      *done = put;
      return put > 0 ? 0 : (gone_ ? ERROR_DEVICE_REMOVED : ERROR_WRITE_FAULT);
    }
    const int64_t now = nowMs();
    const int64_t left = std::min(lastProgress + kWriteStallMs, start + kWriteLimitMs) - now;
    if (left <= 0) break;
    pollfd pfd{fd_, POLLOUT, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (hungUp(pfd.revents)) {
      std::lock_guard lock(mutex_);
      gone_ = true;
      *done = put;
      return put > 0 ? 0 : ERROR_DEVICE_REMOVED;
    }
  }
  *done = put;
  return 0;
}

BOOL CommPort::read(void* buffer, DWORD bytes, DWORD* done, void* overlapped) {
  DWORD got = 0;
  auto* ov = static_cast<OVERLAPPED*>(overlapped);
  if (ov) beginCompletedOverlapped(ov);
  const DWORD error = readBytes(static_cast<BYTE*>(buffer), bytes, &got, ov == nullptr);
  if (done) *done = got;
  if (ov) completeOverlapped(ov, error, got);
  return finish(error);
}

BOOL CommPort::write(const void* buffer, DWORD bytes, DWORD* done, void* overlapped) {
  DWORD put = 0;
  auto* ov = static_cast<OVERLAPPED*>(overlapped);
  if (ov) beginCompletedOverlapped(ov);
  const DWORD error = writeBytes(static_cast<const BYTE*>(buffer), bytes, &put);
  if (done) *done = put;
  if (ov) completeOverlapped(ov, error, put);
  return finish(error);
}

// ---- Settings ------------------------------------------------------------------

BOOL CommPort::getState(DCB* dcb) {
  std::lock_guard lock(mutex_);
  *dcb = dcb_;
  return TRUE;
}

BOOL CommPort::setState(const DCB& dcb) {
  if (dcb.DCBlength != sizeof(DCB) || dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 ||
      dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) {
    return finish(ERROR_INVALID_PARAMETER);
  }
  if (!applyLineSettings(fd_, dcb)) return finish(ERROR_INVALID_PARAMETER);
  // DTR and RTS follow their control modes, as on every state change.
  setModemLines(fd_, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
  if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
    setModemLines(fd_, TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
  }
  std::lock_guard lock(mutex_);
  dcb_ = dcb;
  return TRUE;
}

BOOL CommPort::getTimeouts(COMMTIMEOUTS* timeouts) {
  std::lock_guard lock(mutex_);
  *timeouts = timeouts_;
  return TRUE;
}

BOOL CommPort::setTimeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  timeouts_ = timeouts;
  return TRUE;
}

BOOL CommPort::setupQueues(DWORD inQueue, DWORD outQueue) {
  std::lock_guard lock(mutex_);
  inQueue_ = inQueue ? std::min(inQueue, kDriverQueueSize) : kDriverQueueSize;
  outQueue_ = outQueue ? std::min(outQueue, kDriverQueueSize) : kDriverQueueSize;
  return TRUE;
}

BOOL CommPort::properties(COMMPROP* p) {
  *p = COMMPROP{};
  p->wPacketLength = sizeof(COMMPROP);
  p->wPacketVersion = 2;
  p->dwServiceMask = 1;  // SP_SERIALCOMM
  p->dwMaxTxQueue = kDriverQueueSize;
  p->dwMaxRxQueue = kDriverQueueSize;
  p->dwMaxBaud = 0x10000000;  // BAUD_USER: any rate
  p->dwProvSubType = 1;       // PST_RS232
  DWORD lines = 0;
  if (readLines(&lines)) p->dwProvCapabilities = PCF_DTRDSR | PCF_RTSCTS;
  std::lock_guard lock(mutex_);
  p->dwCurrentTxQueue = outQueue_;
  p->dwCurrentRxQueue = inQueue_;
  return TRUE;
}

// ---- Queues, errors and lines ---------------------------------------------------

BOOL CommPort::purge(DWORD flags) {
  if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) tcflush(fd_, TCOFLUSH);
  if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
    tcflush(fd_, TCIFLUSH);
    std::lock_guard lock(mutex_);
    ++queueTakes_;
    reportedQueue_ = 0;
  }
  return TRUE;
}

BOOL CommPort::clearError(DWORD* errors, COMSTAT* status) {
  int inQueue = 0;
  int outQueue = 0;
  // Only this port's own writes fill its output queue: once the queue was
  // seen empty and nothing was written since, it is still empty and the
  // driver is not asked again (a receive loop calls this per block).
  const uint64_t writes = writeGeneration_.load(std::memory_order_acquire);
  const bool knownEmpty = outputEmptyAt_.load(std::memory_order_acquire) == writes + 1;
  if (ioctl(fd_, FIONREAD, &inQueue) != 0 ||
      (!knownEmpty && ioctl(fd_, TIOCOUTQ, &outQueue) != 0)) {
    std::lock_guard lock(mutex_);
    gone_ = true;
    return finish(ERROR_DEVICE_REMOVED);
  }
  if (!knownEmpty && outQueue == 0) outputEmptyAt_.store(writes + 1, std::memory_order_release);
  LineErrorCounts now;
  const bool counted = countsSupported_.load(std::memory_order_relaxed) && readCounts(&now);
  DWORD flags = 0;
  bool ctsFlow;
  bool dsrFlow;
  {
    std::lock_guard lock(mutex_);
    if (counted) {
      if (countsValid_) {
        if (now.frame != counts_.frame) flags |= CE_FRAME;
        if (now.overrun != counts_.overrun) flags |= CE_OVERRUN;
        if (now.parity != counts_.parity) flags |= CE_RXPARITY;
        if (now.brk != counts_.brk) flags |= CE_BREAK;
        if (now.bufferOverrun != counts_.bufferOverrun) flags |= CE_RXOVER;
      }
      counts_ = now;
      countsValid_ = true;
    }
    ctsFlow = dcb_.fOutxCtsFlow;
    dsrFlow = dcb_.fOutxDsrFlow;
  }
  if (errors) *errors = flags;
  if (status) {
    *status = COMSTAT{};
    status->cbInQue = static_cast<DWORD>(std::max(inQueue, 0));
    status->cbOutQue = static_cast<DWORD>(std::max(outQueue, 0));
    DWORD lines = 0;
    if ((ctsFlow || dsrFlow) && readLines(&lines)) {
      status->fCtsHold = ctsFlow && !(lines & MS_CTS_ON);
      status->fDsrHold = dsrFlow && !(lines & MS_DSR_ON);
    }
  }
  return TRUE;
}

BOOL CommPort::escape(DWORD function) {
  switch (function) {
    case SETXOFF:
      return tcflow(fd_, TCOOFF) == 0 ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case SETXON:
      return tcflow(fd_, TCOON) == 0 ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case SETRTS:
      return setModemLines(fd_, TIOCM_RTS, true) ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case CLRRTS:
      return setModemLines(fd_, TIOCM_RTS, false) ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case SETDTR:
      return setModemLines(fd_, TIOCM_DTR, true) ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case CLRDTR:
      return setModemLines(fd_, TIOCM_DTR, false) ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case SETBREAK:
      return ioctl(fd_, TIOCSBRK) == 0 ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case CLRBREAK:
      return ioctl(fd_, TIOCCBRK) == 0 ? TRUE : finish(ERROR_INVALID_FUNCTION);
    case RESETDEV:
      return TRUE;
    default:
      return finish(ERROR_INVALID_PARAMETER);
  }
}

BOOL CommPort::modemStatus(DWORD* status) {
  if (!readLines(status)) {
    // No modem-control lines: a three-wire line that is always ready, with
    // a carrier until the far end has hung up (a pty whose master closed).
    *status = MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON;
    pollfd pfd{fd_, 0, 0};
    bool hungUpNow = poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP) != 0;
    std::lock_guard lock(mutex_);
    if (gone_ || hungUpNow) *status &= ~static_cast<DWORD>(MS_RLSD_ON);
  }
  return TRUE;
}

// ---- Events ----------------------------------------------------------------------

BOOL CommPort::setMask(DWORD mask) {
  std::lock_guard lock(mutex_);
  mask_ = mask;
  ++maskGeneration_;
  if (pending_.overlapped) {
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) != sizeof one) {
      // The counter is full, so the waiter is already being woken.
    }
  }
  return TRUE;
}

BOOL CommPort::getMask(DWORD* mask) {
  std::lock_guard lock(mutex_);
  *mask = mask_;
  return TRUE;
}

DWORD CommPort::checkEvent(uint64_t generation, DWORD* events, int* queued) {
  // The queue's size is looked at outside the lock; a read or purge that
  // took bytes after the look and was counted before this check would
  // leave the old size as announced, and an arrival up to it unannounced:
  // then the size is looked at again.
  std::unique_lock lock(mutex_);
  int count = 0;
  bool readable = false;
  for (;;) {
    const uint64_t takes = queueTakes_;
    lock.unlock();
    count = 0;
    readable = ioctl(fd_, FIONREAD, &count) == 0;
    lock.lock();
    if (queueTakes_ == takes) break;
  }
  *queued = count;
  if (maskGeneration_ != generation) {
    *events = 0;
    return kDue;
  }
  if (gone_ || !readable) {
    gone_ = true;
    return ERROR_DEVICE_REMOVED;
  }
  const DWORD now = static_cast<DWORD>(std::max(count, 0));
  if (now < reportedQueue_) reportedQueue_ = now;
  if ((mask_ & EV_RXCHAR) && now > reportedQueue_) {
    reportedQueue_ = now;
    *events = EV_RXCHAR;
    return kDue;
  }
  return kNotYet;
}

DWORD CommPort::waitForEvent(uint64_t generation, DWORD* events, bool block) {
  for (;;) {
    int queued = 0;
    const DWORD result = checkEvent(generation, events, &queued);
    if (result != kNotYet || !block) return result;
    // Bytes already announced but not read yet keep the descriptor readable:
    // then only watch for hang-up and look again shortly.
    pollfd fds[2] = {{fd_, static_cast<short>(queued > 0 ? 0 : POLLIN), 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, queued > 0 ? kEventRecheckMs : -1) < 0 && errno != EINTR)
      return ERROR_READ_FAULT;
    if (fds[1].revents & POLLIN) {
      uint64_t value = 0;
      if (::read(wakeFd_, &value, sizeof value) < 0) {
        // Already drained by an earlier round.
      }
    }
    if (hungUp(fds[0].revents)) {
      std::lock_guard lock(mutex_);
      if (maskGeneration_ != generation) {
        *events = 0;
        return kDue;
      }
      gone_ = true;
      return ERROR_DEVICE_REMOVED;
    }
  }
}

BOOL CommPort::waitEvent(DWORD* eventMask, OVERLAPPED* ov) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (pending_.overlapped) return finish(ERROR_INVALID_PARAMETER);
    generation = maskGeneration_;
  }
  DWORD events = 0;
  if (!overlapped_ || !ov) {
    const DWORD error = waitForEvent(generation, &events, true);
    if (error == 0 && eventMask) *eventMask = events;
    return finish(error);
  }
  beginOverlapped(ov);
  const DWORD error = waitForEvent(generation, &events, false);
  if (error != kNotYet) {
    if (error == 0 && eventMask) *eventMask = events;
    completeOverlapped(ov, error, 0);
    return finish(error);
  }
  std::lock_guard lock(mutex_);
  pending_ = PendingWait{ov, eventMask, generation};
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL CommPort::overlappedResult(OVERLAPPED* ov, DWORD* transferred, bool wait, bool* handled) {
  PendingWait pending;
  {
    std::lock_guard lock(mutex_);
    if (pending_.overlapped != ov) {
      *handled = false;
      return FALSE;
    }
    pending = pending_;
  }
  *handled = true;
  DWORD events = 0;
  const DWORD error = waitForEvent(pending.generation, &events, wait);
  if (error == kNotYet) return finish(ERROR_IO_INCOMPLETE);
  {
    std::lock_guard lock(mutex_);
    pending_ = PendingWait{};
  }
  if (error == 0 && pending.eventMask) *pending.eventMask = events;
  if (transferred) *transferred = 0;
  completeOverlapped(ov, error, 0);
  return finish(error);
}

}  // namespace qor::platform
