// Serial devices behind COMn names, and the comm functions on their handles.
#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial_port.h"

namespace qor::platform {
namespace {

// "COMn", "\\\\.\\COMn" or "//./COMn" (any case): n, else 0.
int comNumber(const char* name) {
  if (!name) return 0;
  const std::string s(name);
  size_t at = 0;
  // Either slash is accepted in each position. For \\.\COM12 the name starts at 4 and the digits
  // at 7.
  if (s.size() > 4 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/') &&
      s[2] == '.' && (s[3] == '\\' || s[3] == '/')) {
    at = 4;
  }
  if (s.size() < at + 4) return 0;
  if (std::toupper(static_cast<unsigned char>(s[at])) != 'C' ||
      std::toupper(static_cast<unsigned char>(s[at + 1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(s[at + 2])) != 'M') {
    return 0;
  }
  int n = 0;
  for (size_t i = at + 3; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    n = n * 10 + (s[i] - '0');
    // Stopping here also keeps n from overflowing on a long run of digits.
    if (n > 256) return 0;
  }
  // COM0 yields 0 as well, which callers treat as not a port.
  return n;
}

// The tty behind COMn: QOR_COMn, else /dev/ttyS<n-1>.
std::string devicePath(int n) {
  const std::string variable = "QOR_COM" + std::to_string(n);
  // A variable that is set but empty counts as unset. Without a mapping, COM1 becomes /dev/ttyS0.
  if (const char* mapped = std::getenv(variable.c_str()); mapped && *mapped) return mapped;
  return "/dev/ttyS" + std::to_string(n - 1);
}

// The reason an open of the device failed, as the code that words it.
DWORD openError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    // EBUSY is what a non-root open gets while another holder has the tty in exclusive mode, so it
    // reads as access denied, like a refused lock below.
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENXIO:
    case ENODEV:
      return ERROR_DEV_NOT_EXIST;
    case EIO:
      return ERROR_GEN_FAILURE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_FILE_NOT_FOUND;
  }
}

HANDLE fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

std::shared_ptr<CommPort> findPort(HANDLE handle) {
  // The shared pointer keeps the port alive for the whole call, even if another thread closes the
  // handle meanwhile. A handle to another kind of object fails like an unknown one.
  auto port = findObjectAs<CommPort>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

}  // namespace

HANDLE openCommPort(const char* name, DWORD access, DWORD flags) {
  const int n = comNumber(name);
  if (n < 1) return fail(ERROR_FILE_NOT_FOUND);
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0) return fail(ERROR_ACCESS_DENIED);
  const std::string path = devicePath(n);
  // O_NONBLOCK keeps the open from waiting for a carrier, and the port's read and write loops rely
  // on EAGAIN to apply their time-outs with poll. O_NOCTTY keeps the tty from becoming the
  // controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(openError(errno));
  // Only a terminal device can stand for a COM port.
  if (!isatty(fd)) {
    ::close(fd);
    return fail(ERROR_BAD_DEVICE);
  }
  // One owner at a time: the lock stops every cooperating opener (root
  // included), TIOCEXCL every other non-root one.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  ioctl(fd, TIOCEXCL);
  if (!makeRaw(fd)) {
    // Exclusive mode belongs to the tty rather than the descriptor, so it is undone before
    // closing; the lock goes with the descriptor.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return fail(ERROR_FILE_NOT_FOUND);
  }
  // Wakes a thread blocked in an event wait when the mask changes or the announced bytes have been
  // read. It is non-blocking so that draining an already empty counter returns at once.
  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  // From here the port owns both descriptors and closes them in its destructor.
  return insertObject(std::make_shared<CommPort>(fd, wakeFd, (flags & FILE_FLAG_OVERLAPPED) != 0));
}

}  // namespace qor::platform

using qor::platform::findPort;

DWORD QueryDosDevice(LPCSTR deviceName, LPSTR targetPath, DWORD size) {
  const int n = qor::platform::comNumber(deviceName);
  if (n < 1) {
    SetLastError(deviceName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::string path = qor::platform::devicePath(n);
  // The list of targets: this one, then the empty name that ends it.
  if (targetPath == nullptr || path.size() + 2 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(targetPath, path.c_str(), path.size() + 1);
  targetPath[path.size() + 1] = '\0';
  return static_cast<DWORD>(path.size() + 2);
}

BOOL GetCommState(HANDLE comm, LPDCB dcb) {
  auto port = findPort(comm);
  // Copies the settings held by the port; the tty is not asked again.
  return port && dcb ? port->getState(dcb) : FALSE;
}

BOOL SetCommState(HANDLE comm, LPDCB dcb) {
  auto port = findPort(comm);
  // The line is changed before the settings are stored, so a rejected DCB leaves the stored ones
  // as they were.
  return port && dcb ? port->setState(*dcb) : FALSE;
}

BOOL GetCommTimeouts(HANDLE comm, LPCOMMTIMEOUTS timeouts) {
  auto port = findPort(comm);
  return port && timeouts ? port->getTimeouts(timeouts) : FALSE;
}

BOOL SetCommTimeouts(HANDLE comm, LPCOMMTIMEOUTS timeouts) {
  auto port = findPort(comm);
  // A read copies the time-outs when it starts, so new values apply from the next read on.
  return port && timeouts ? port->setTimeouts(*timeouts) : FALSE;
}

BOOL SetupComm(HANDLE comm, DWORD inQueue, DWORD outQueue) {
  auto port = findPort(comm);
  // The sizes are only recorded for GetCommProperties: zero selects the driver's size and larger
  // values are capped to it.
  return port ? port->setupQueues(inQueue, outQueue) : FALSE;
}

BOOL GetCommProperties(HANDLE comm, LPCOMMPROP properties) {
  auto port = findPort(comm);
  return port && properties ? port->properties(properties) : FALSE;
}

BOOL PurgeComm(HANDLE comm, DWORD flags) {
  auto port = findPort(comm);
  // Clearing input also resets the count of announced bytes, so the next arrival raises EV_RXCHAR
  // again.
  return port ? port->purge(flags) : FALSE;
}

BOOL ClearCommError(HANDLE comm, LPDWORD errors, LPCOMSTAT status) {
  auto port = findPort(comm);
  // The error flags cover what changed since the previous call. Either output pointer may be null.
  return port ? port->clearError(errors, status) : FALSE;
}

BOOL EscapeCommFunction(HANDLE comm, DWORD function) {
  auto port = findPort(comm);
  return port ? port->escape(function) : FALSE;
}

BOOL GetCommModemStatus(HANDLE comm, LPDWORD modemStatus) {
  auto port = findPort(comm);
  // A line without modem control still succeeds: it reports CTS and DSR on, and a carrier until
  // the far end hangs up.
  return port && modemStatus ? port->modemStatus(modemStatus) : FALSE;
}

BOOL SetCommMask(HANDLE comm, DWORD mask) {
  auto port = findPort(comm);
  // Any call, even with the same mask, ends a wait in progress, which then succeeds with an event
  // mask of 0.
  return port ? port->setMask(mask) : FALSE;
}

BOOL GetCommMask(HANDLE comm, LPDWORD mask) {
  auto port = findPort(comm);
  return port && mask ? port->getMask(mask) : FALSE;
}

BOOL WaitCommEvent(HANDLE comm, LPDWORD eventMask, LPOVERLAPPED overlapped) {
  auto port = findPort(comm);
  // A wait left pending returns FALSE with ERROR_IO_PENDING. Both pointers must then stay valid,
  // because GetOverlappedResult writes through them later. A second wait is refused while one is
  // pending.
  return port ? port->waitEvent(eventMask, overlapped) : FALSE;
}

BOOL SetCommBreak(HANDLE comm) { return EscapeCommFunction(comm, SETBREAK); }

BOOL ClearCommBreak(HANDLE comm) { return EscapeCommFunction(comm, CLRBREAK); }

BOOL TransmitCommChar(HANDLE comm, char c) {
  auto port = findPort(comm);
  if (!port) return FALSE;
  DWORD written = 0;
  if (!port->write(&c, 1, &written, nullptr)) return FALSE;
  // The write can succeed with nothing sent, when DSR flow control holds the output or the line
  // stalls; that is reported as a time-out.
  if (written != 1) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The port is asked first because a pending event wait also has ERROR_IO_PENDING in Internal,
  // and only the port can check or finish it. It leaves handled false for reads and writes, which
  // take the path below. findPort is not used, since other handles are valid here and must not set
  // an error.
  if (auto port = qor::platform::findObjectAs<qor::platform::CommPort>(file)) {
    bool handled = false;
    BOOL result = port->overlappedResult(overlapped, transferred, wait != FALSE, &handled);
    if (handled) return result;
  }
  // Every other operation completed when it was started.
  if (overlapped->Internal == ERROR_IO_PENDING) {
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  // Stored before the error check, so a failed operation reports its byte count too.
  if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  if (overlapped->Internal != 0) {
    SetLastError(static_cast<DWORD>(overlapped->Internal));
    return FALSE;
  }
  return TRUE;
}
