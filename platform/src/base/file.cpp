// CreateFile and the calls on its handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"

using qor::platform::FileObject;

namespace {

// "COM1".."COM9", also as "\\.\COMn": serial devices.
bool isCommName(LPCSTR name) {
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  return (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
         (name[2] == 'M' || name[2] == 'm') && name[3] >= '1' && name[3] <= '9' && name[4] == '\0';
}

// Sets the last error itself, so callers only return their own failure value. The shared pointer
// they hold keeps the object alive during the call, even if another thread closes the handle.
std::shared_ptr<FileObject> fileOf(HANDLE handle) {
  auto file = qor::platform::findObjectAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

FILETIME fromTimespec(const timespec& t) {
  // FILETIME counts 100 ns ticks from 1601 and timespec counts from 1970; the constant is the
  // distance between them. 250 ns after 1970 gives 2 ticks above it. Times before 1970 also work,
  // as the unsigned sum wraps round to the right value.
  ULONGLONG ticks = static_cast<ULONGLONG>(t.tv_sec) * 10000000ULL +
                    static_cast<ULONGLONG>(t.tv_nsec) / 100 + 116444736000000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

timespec toTimespec(const FILETIME& f) {
  LONGLONG ticks =
      static_cast<LONGLONG>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) -
      116444736000000000LL;
  LONGLONG seconds = ticks / 10000000;
  LONGLONG rest = ticks % 10000000;
  // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives
  // seconds 0 and rest -1, which becomes second -1 and 999999900 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

}  // namespace

HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                  DWORD flags, HANDLE) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Tested on the name as given, before it is converted to a path. The share mode and the
  // disposition play no part for a port.
  if (isCommName(name)) return qor::platform::openCommPort(name, access, flags);
  qor::platform::OpenRequest request;
  request.path = PathToSystem(name);
  // Other access bits are dropped. The same two bits are kept in the FileObject, where ReadFile
  // and WriteFile check them.
  request.access = access & (GENERIC_READ | GENERIC_WRITE);
  request.share = share;
  switch (disposition) {
    case CREATE_NEW:
      request.creation = qor::platform::Creation::kCreateNew;
      break;
    case CREATE_ALWAYS:
      // Asked for as open-or-create with truncation, so an existing file is emptied and a missing
      // one is made.
      request.creation = qor::platform::Creation::kOpenAlways;
      request.truncate = true;
      break;
    case OPEN_EXISTING:
      // Keeps the creation mode that a new OpenRequest starts with.
      break;
    case OPEN_ALWAYS:
      request.creation = qor::platform::Creation::kOpenAlways;
      break;
    case TRUNCATE_EXISTING:
      // Emptying a file is a write, so it is refused without write access before anything is
      // opened.
      if (!(access & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      request.truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  qor::platform::OpenResult opened = qor::platform::openShared(request);
  if (opened.fd < 0) {
    SetLastError(opened.error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      qor::platform::insertObject(std::make_shared<FileObject>(opened.fd, request.access));
  // On success the last error still carries news: for these two dispositions it tells the caller
  // whether the file was there before. It is set after insertObject so that this is the value the
  // caller sees.
  bool reportExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reportExisting && opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, LPDWORD read, LPVOID overlapped) {
  // Cleared before any check, so the failure returns below leave a count of 0.
  if (read != nullptr) *read = 0;
  // Serial ports (serial.cpp) do their own reading, overlapped included.
  if (auto device = qor::platform::findObjectAs<qor::platform::CommDevice>(handle)) {
    return device->read(buffer, bytes, read, overlapped);
  }
  auto file = fileOf(handle);
  if (!file) return FALSE;
  // Checked here so that a handle without read access gets ERROR_ACCESS_DENIED and the descriptor
  // is not touched.
  if (!(file->access() & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Reads at the descriptor's current position; overlapped is not used for plain files. Only a
  // negative result is a failure, so a count of 0, as at the end of the file, still returns TRUE.
  ssize_t n = qor::platform::readAll(file->fd(), buffer, bytes);
  if (n < 0) return qor::platform::failWithErrno();
  if (read != nullptr) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes, LPDWORD written, LPVOID overlapped) {
  if (written != nullptr) *written = 0;
  // Serial ports (serial.cpp) do their own writing, overlapped included.
  if (auto device = qor::platform::findObjectAs<qor::platform::CommDevice>(handle)) {
    return device->write(buffer, bytes, written, overlapped);
  }
  auto file = fileOf(handle);
  if (!file) return FALSE;
  if (!(file->access() & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Mirrors ReadFile: the current position is used, overlapped is ignored, and the count is stored
  // only on success.
  ssize_t n = qor::platform::writeAll(file->fd(), buffer, bytes);
  if (n < 0) return qor::platform::failWithErrno();
  if (written != nullptr) *written = static_cast<DWORD>(n);
  return TRUE;
}

// distanceHigh is both input and output. With it, the two halves form one signed 64-bit distance:
// a high part of -1 and a low part of -10 join to -10. On return it receives the upper half of the
// new position.
DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  auto file = fileOf(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value.
  off_t offset =
      distanceHigh != nullptr
          ? static_cast<off_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                               static_cast<uint32_t>(distance))
          : static_cast<off_t>(distance);
  // The target is worked out here and not left to lseek, so that it can be checked before the file
  // position moves. A refused seek leaves the position as it was.
  off_t current = lseek(file->fd(), 0, SEEK_CUR);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : 0;
  if (whence == SEEK_END) {
    struct stat st;
    if (fstat(file->fd(), &st) != 0) {
      qor::platform::failWithErrno();
      return INVALID_SET_FILE_POINTER;
    }
    base = st.st_size;
  }
  if (base + offset < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // The largest position allowed is 0xFFFFFFFE, because 0xFFFFFFFF is the failure value
  // INVALID_SET_FILE_POINTER.
  if (distanceHigh == nullptr && base + offset > 0xFFFFFFFELL) {
    SetLastError(ERROR_INVALID_PARAMETER);  // not reportable in 32 bits
    return INVALID_SET_FILE_POINTER;
  }
  off_t position = lseek(file->fd(), base + offset, SEEK_SET);
  if (position < 0) {
    qor::platform::failWithErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr)
    *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // With a high part, the low half of a valid position may equal the failure value. The cleared
  // last error is what tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = fileOf(handle);
  if (!file) return FALSE;
  // The current position becomes the new size: the file is cut there, or extended with zero bytes
  // when the position lies past its end. The position itself does not move.
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd(), position) != 0) return qor::platform::failWithErrno();
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = fileOf(handle);
  if (!file) return FALSE;
  // fsync gives EINVAL for descriptors that cannot be synchronised, such as pipes; having nothing
  // to flush counts as success.
  if (fsync(file->fd()) != 0 && errno != EINVAL) return qor::platform::failWithErrno();
  return TRUE;
}

// Returns the low half of the size. For 5 GiB that is 0x40000000, with 1 in sizeHigh; a caller
// that passes null does not learn of the upper half.
DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = fileOf(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    qor::platform::failWithErrno();
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so success is marked by
  // clearing the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME access, LPFILETIME write) {
  auto file = fileOf(handle);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return qor::platform::failWithErrno();
  // Linux keeps no creation time here; the last-write time stands in.
  if (creation != nullptr) *creation = fromTimespec(st.st_mtim);
  if (access != nullptr) *access = fromTimespec(st.st_atim);
  if (write != nullptr) *write = fromTimespec(st.st_mtim);
  return TRUE;
}

// The creation time is accepted and ignored. A null access or write pointer leaves that time
// unchanged.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  auto file = fileOf(handle);
  if (!file) return FALSE;
  timespec times[2];
  // UTIME_OMIT tells futimens to skip an entry, whose tv_sec is then not looked at. The entries
  // are replaced below only for the times that were passed.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = toTimespec(*access);
  if (write != nullptr) times[1] = toTimespec(*write);
  if (futimens(file->fd(), times) != 0) return qor::platform::failWithErrno();
  return TRUE;
}
