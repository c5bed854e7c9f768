// Share modes on Linux: each open holds shared OFD locks on marker bytes
// far past any real data, one marker for "opened for reading", "opened for
// writing", "denies reading" and "denies writing".  A new open tests the
// markers that conflict with it.  OFD locks belong to the open file
// description, so a second open in this process conflicts like another
// process's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "files.h"

namespace qor::platform {
namespace {

constexpr off_t kMarkerBase = 0x7FFFFFFFFFFF0000LL;
enum Marker : off_t { kReading = 0, kWriting = 1, kDenyingRead = 2, kDenyingWrite = 3 };

// Serialises test-then-lock within the process.
std::mutex& shareMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

bool markerHeld(int fd, Marker marker) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool holdMarker(int fd, Marker marker) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// False when another open conflicts with this one.  An open without read
// or write access (an attribute query) takes no part.
bool takeShareLocks(int fd, DWORD access, DWORD share, bool canLock) {
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0) return true;
  bool reads = (access & GENERIC_READ) != 0;
  bool writes = (access & GENERIC_WRITE) != 0;
  bool denyRead = (share & FILE_SHARE_READ) == 0;
  bool denyWrite = (share & FILE_SHARE_WRITE) == 0;
  if ((reads && markerHeld(fd, kDenyingRead)) || (writes && markerHeld(fd, kDenyingWrite)) ||
      (denyRead && markerHeld(fd, kReading)) || (denyWrite && markerHeld(fd, kWriting))) {
    return false;
  }
  if (!canLock) return true;  // a write-only descriptor cannot hold read locks
  if (reads) holdMarker(fd, kReading);
  if (writes) holdMarker(fd, kWriting);
  if (denyRead) holdMarker(fd, kDenyingRead);
  if (denyWrite) holdMarker(fd, kDenyingWrite);
  return true;
}

}  // namespace

DWORD errorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
      return ERROR_BUSY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

bool failWithErrno() {
  setLastErrorFromErrno(errno);
  return false;
}

OpenResult openShared(const OpenRequest& request) {
  OpenResult result;
  if (request.path.empty()) {
    result.error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  bool writes = (request.access & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | O_NOCTTY | (writes ? O_RDWR : O_RDONLY);
  struct stat before;
  result.existed = stat(request.path.c_str(), &before) == 0;
  if (request.creation == Creation::kCreateNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (request.creation == Creation::kOpenAlways) {
    flags |= O_CREAT;
  }
  int fd;
  do {
    fd = open(request.path.c_str(), flags, request.mode);
  } while (fd < 0 && errno == EINTR);
  bool canLock = true;
  if (fd < 0 && writes && errno == EACCES && !(request.access & GENERIC_READ)) {
    // Write permission without read permission: write-only, no locks held.
    flags = (flags & ~O_RDWR) | O_WRONLY;
    fd = open(request.path.c_str(), flags, request.mode);
    canLock = false;
  }
  if (fd < 0) {
    result.error = errorFromErrno(errno);
    if (errno == EEXIST) result.error = ERROR_FILE_EXISTS;
    return result;
  }
  {
    std::lock_guard lock(shareMutex());
    if (!takeShareLocks(fd, request.access, request.share, canLock)) {
      close(fd);
      result.error = ERROR_SHARING_VIOLATION;
      return result;
    }
  }
  if (request.truncate && ftruncate(fd, 0) != 0) {
    result.error = errorFromErrno(errno);
    close(fd);
    return result;
  }
  result.fd = fd;
  return result;
}

FileObject::~FileObject() {
  if (fd_ >= 0) close(fd_);
}

ssize_t readAll(int fd, void* buffer, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t writeAll(int fd, const void* buffer, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = write(fd, static_cast<const char*>(buffer) + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace qor::platform
