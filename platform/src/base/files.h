// Internal: descriptors opened with emulated share modes, shared by
// CreateFile, the OpenFile family and CopyFile.
#pragma once

#include <string>

#include "handles.h"

namespace qor::platform {

// The classic error code for an errno value.
DWORD errorFromErrno(int error);
// Sets the last error from errno and returns false.
bool failWithErrno();
// Sets the last error from this errno value, kept for FormatMessage.
void setLastErrorFromErrno(int error);

enum class Creation {
  kOpenExisting,  // fails when missing
  kOpenAlways,    // creates when missing
  kCreateNew,     // fails when present
};

struct OpenRequest {
  std::string path;  // system form
  DWORD access = 0;  // GENERIC_READ | GENERIC_WRITE
  DWORD share = 0;   // FILE_SHARE_READ | FILE_SHARE_WRITE
  Creation creation = Creation::kOpenExisting;
  bool truncate = false;  // empty the file once the share check passed
  mode_t mode = 0666;     // for a created file (before the umask)
};

struct OpenResult {
  int fd = -1;
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
};

// Opens without truncating, takes the share locks (a conflicting open of
// this or another process fails with ERROR_SHARING_VIOLATION), then
// truncates when asked.
OpenResult openShared(const OpenRequest& request);

// A file opened with CreateFile.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access) : fd_(fd), access_(access) {}
  ~FileObject() override;
  int fd() const { return fd_; }
  DWORD access() const { return access_; }

 private:
  int fd_;
  DWORD access_;
};

// Reads or writes all bytes unless end of file or an error (-1).
ssize_t readAll(int fd, void* buffer, size_t bytes);
ssize_t writeAll(int fd, const void* buffer, size_t bytes);

}  // namespace qor::platform
