// Operations on names: delete, no-replace rename, copy, folders, safe
// replacement, attributes, the current folder and temporary files.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "files.h"
#include "win/folders.h"

using qor::platform::failWithErrno;

namespace {

// Copies text into a caller's buffer: the length without terminator, or
// the size needed with terminator when it does not fit.
DWORD giveText(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// Renames without ever replacing an existing target.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails on an existing target.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    int error = errno;
    unlink(to.c_str());
    errno = error;
    return false;
  }
  return true;
}

bool copyContents(const std::string& from, const std::string& to, bool failIfExists,
                  bool removeSource) {
  qor::platform::OpenRequest source;
  source.path = from;
  source.access = GENERIC_READ;
  source.share = FILE_SHARE_READ;
  qor::platform::OpenResult in = qor::platform::openShared(source);
  if (in.fd < 0) {
    SetLastError(in.error);
    return false;
  }
  struct stat st;
  fstat(in.fd, &st);
  qor::platform::OpenRequest target;
  target.path = to;
  target.access = GENERIC_WRITE;
  target.share = 0;
  target.creation =
      failIfExists ? qor::platform::Creation::kCreateNew : qor::platform::Creation::kOpenAlways;
  target.truncate = true;
  target.mode = st.st_mode & 0777;
  qor::platform::OpenResult out = qor::platform::openShared(target);
  if (out.fd < 0) {
    close(in.fd);
    SetLastError(out.error == ERROR_FILE_EXISTS ? ERROR_FILE_EXISTS : out.error);
    return false;
  }
  char block[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = qor::platform::readAll(in.fd, block, sizeof(block));
    if (n < 0 || (n > 0 && qor::platform::writeAll(out.fd, block, static_cast<size_t>(n)) != n)) {
      ok = false;
      break;
    }
    if (n < static_cast<ssize_t>(sizeof(block))) break;
  }
  int error = errno;
  if (ok) {
    timespec times[2] = {st.st_atim, st.st_mtim};  // a copy keeps the last-write time
    futimens(out.fd, times);
  }
  if (close(out.fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  close(in.fd);
  if (!ok) {
    unlink(to.c_str());
    SetLastError(qor::platform::errorFromErrno(error));
    return false;
  }
  if (removeSource) unlink(from.c_str());
  return true;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

BOOL DeleteFile(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = PathToSystem(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) return failWithErrno();
  return TRUE;
}

BOOL MoveFile(LPCSTR from, LPCSTR to) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string source = PathToSystem(from);
  std::string target = PathToSystem(to);
  if (renameNoReplace(source, target)) return TRUE;
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (errno == EXDEV) {
    struct stat st;
    if (stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Another file system: copy, then remove the original.
      if (!copyContents(source, target, true, true)) {
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      return TRUE;
    }
  }
  return failWithErrno();
}

BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return copyContents(PathToSystem(from), PathToSystem(to), failIfExists != FALSE, false) ? TRUE
                                                                                          : FALSE;
}

BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (mkdir(PathToSystem(name).c_str(), 0777) != 0) {
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    return failWithErrno();
  }
  return TRUE;
}

BOOL QorCreateFolderPath(LPCSTR folder) {
  if (folder == nullptr || folder[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!qor::platform::createFolderPath(PathToSystem(folder))) return failWithErrno();
  return TRUE;
}

BOOL QorReplaceFile(LPCSTR path, LPCVOID data, DWORD size) {
  if (path == nullptr || path[0] == '\0' || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string contents(static_cast<const char*>(data), size);
  if (!qor::platform::replaceFileAtomically(PathToSystem(path), contents, 0600,
                                            qor::platform::Durability::kFlushed)) {
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    return failWithErrno();
  }
  return TRUE;
}

int QorRemoveLeftoverTemporaries(LPCSTR path) {
  if (path == nullptr || path[0] == '\0') return 0;
  return qor::platform::removeLeftoverTemporaries(PathToSystem(path));
}

BOOL RemoveDirectory(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (rmdir(PathToSystem(name).c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
      return FALSE;
    }
    return failWithErrno();
  }
  return TRUE;
}

DWORD GetFileAttributes(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = PathToSystem(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    failWithErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                     : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE
                                           : FILE_ATTRIBUTE_DEVICE;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 1 && base[0] == '.' && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) {
    failWithErrno();
    return 0;
  }
  return giveText(PathFromSystem(cwd), buffer, size);
}

BOOL SetCurrentDirectory(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(PathToSystem(name).c_str()) != 0) {
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    return failWithErrno();
  }
  return TRUE;
}

// The absolute form of a name, with '/' separators and "." and ".."
// components resolved; no file-system access besides the current folder.
DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart != nullptr) *filePart = nullptr;
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string input;
  if (!isSeparator(name[0])) {
    char current[MAX_PATH * 4];
    DWORD length = GetCurrentDirectory(sizeof(current), current);
    if (length == 0 || length >= sizeof(current)) return 0;
    input = std::string(current) + "/";
  }
  input += name;
  std::string result;
  std::string component;
  bool endsWithSeparator = false;
  auto flush = [&]() {
    if (component == "." || component.empty()) {
    } else if (component == "..") {
      size_t cut = result.rfind('/');
      result.erase(cut == std::string::npos ? 0 : cut);
    } else {
      result += "/" + component;
    }
    component.clear();
  };
  for (LPCSTR p = input.c_str(); *p != '\0';) {
    LPCSTR next = CharNext(p);
    if (next == p + 1 && isSeparator(*p)) {
      flush();
      endsWithSeparator = true;
    } else {
      component.append(p, next);
      endsWithSeparator = false;
    }
    p = next;
  }
  flush();
  if (result.empty() || endsWithSeparator) result += "/";
  DWORD written = giveText(result, buffer, size);
  if (written == result.size() && filePart != nullptr && !endsWithSeparator) {
    size_t cut = result.rfind('/');
    *filePart = buffer + cut + 1;
  }
  return written;
}

DWORD GetTempPath(DWORD size, LPSTR buffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && dir[0] == '/') ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return giveText(PathFromSystem(path), buffer, size);
}

// "<path>/<up to 3 prefix bytes><hex>.TMP".  With unique 0 a new empty
// file is created (mode 0600) under a free number, which is returned.
UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer) {
  if (path == nullptr || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = path;
  if (folder.empty() || !isSeparator(folder.back())) folder += '/';
  std::string head = prefix == nullptr ? "" : std::string(prefix).substr(0, 3);
  auto makeName = [&](UINT number) {
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%X", number & 0xFFFF);
    return folder + head + hex + ".TMP";
  };
  if (unique != 0) {
    std::string name = makeName(unique);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  UINT start = static_cast<UINT>(getpid() ^ time(nullptr)) & 0xFFFF;
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT number = ((start + i) & 0xFFFF) == 0 ? 1 : ((start + i) & 0xFFFF);
    std::string name = makeName(number);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    int fd = open(PathToSystem(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::memcpy(buffer, name.c_str(), name.size() + 1);
      return number;
    }
    if (errno != EEXIST) {
      failWithErrno();
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
