// The OpenFile family: HFILE values are descriptors (0 is valid,
// HFILE_ERROR is failure).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "folder_names.h"
#include "modules.h"

namespace {

using qor::platform::endsWith;
using qor::platform::findEntryInFolder;
using qor::platform::lowerAscii;

// True when the name carries a folder part ('/' or '\\' outside a
// double-byte character) or a drive.
bool hasFolder(LPCSTR name) {
  for (LPCSTR p = name; *p != '\0'; p = CharNext(p)) {
    if (*p == '/' || *p == '\\') return true;
  }
  return false;
}

// Libraries and help files are looked for only in the install folder,
// never in the current folder (which other features move).
bool installOnly(const std::string& lowerName) {
  return endsWith(lowerName, ".dll") || endsWith(lowerName, ".so") || endsWith(lowerName, ".hlp") ||
         endsWith(lowerName, ".drv") || endsWith(lowerName, ".exe");
}

// The names a bare name may have on disk, lower case: itself, and for a
// library name its shared object.
std::vector<std::string> diskNames(const std::string& lowerName) {
  std::vector<std::string> names{lowerName};
  if (endsWith(lowerName, ".dll")) {
    std::string stem = lowerName.substr(0, lowerName.size() - 4);
    names.push_back(stem + ".so");
    names.push_back("lib" + stem + ".so");
  }
  return names;
}

std::string findInInstallFolder(const std::string& systemName) {
  std::string folder = qor::platform::installFolder();
  std::string entry = findEntryInFolder(folder, diskNames(lowerAscii(systemName)));
  return entry.empty() ? entry : (folder == "/" ? "" : folder) + "/" + entry;
}

// The system path OpenFile works on: a bare name is searched for in the
// install folder, then (except libraries and help files) the current one.
std::string resolvePath(LPCSTR name, bool creating) {
  std::string system = PathToSystem(name);
  if (hasFolder(name) || creating) return system;
  std::string found = findInInstallFolder(system);
  if (!found.empty()) return found;
  if (installOnly(lowerAscii(system))) return {};
  return system;
}

DWORD shareFromStyle(UINT style) {
  switch (style & 0x70) {
    case OF_SHARE_EXCLUSIVE:
      return 0;
    case OF_SHARE_DENY_WRITE:
      return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ:
      return FILE_SHARE_WRITE;
    default:  // compatibility mode and deny-none
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

DWORD accessFromStyle(UINT style) {
  switch (style & 0x3) {
    case OF_WRITE:
      return GENERIC_WRITE;
    case OF_READWRITE:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

HFILE fail(LPOFSTRUCT of, DWORD error) {
  if (of != nullptr) of->nErrCode = static_cast<WORD>(error);
  SetLastError(error);
  return HFILE_ERROR;
}

// The absolute form of a system path, for the OFSTRUCT.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return path;
  std::string folder = cwd;
  return (folder == "/" ? "" : folder) + "/" + path;
}

// Stores the full path; false when it does not fit (a cut path could name
// another file).
bool storePath(LPOFSTRUCT of, const std::string& systemPath) {
  std::string text = PathFromSystem(absolute(systemPath));
  if (text.size() >= OFS_MAXPATHNAME) return false;
  std::memcpy(of->szPathName, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style) {
  OFSTRUCT scratch;
  if (of == nullptr) of = &scratch;
  std::string requested =
      (style & OF_REOPEN) ? std::string(of->szPathName) : std::string(name ? name : "");
  of->cBytes = sizeof(OFSTRUCT);
  of->fFixedDisk = 1;
  of->nErrCode = 0;
  if (requested.empty()) return fail(of, ERROR_PATH_NOT_FOUND);
  bool creating = (style & OF_CREATE) != 0;
  std::string path = resolvePath(requested.c_str(), creating);
  if (path.empty()) return fail(of, ERROR_FILE_NOT_FOUND);
  if (style & OF_PARSE) {
    if (!storePath(of, path)) return fail(of, ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (style & OF_DELETE) {
    if (unlink(path.c_str()) != 0) return fail(of, qor::platform::errorFromErrno(errno));
    if (!storePath(of, path)) of->szPathName[0] = '\0';
    return 1;
  }
  struct stat st;
  if (style & OF_EXIST) {
    if (stat(path.c_str(), &st) != 0) return fail(of, qor::platform::errorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return fail(of, ERROR_ACCESS_DENIED);
    if (!storePath(of, path)) return fail(of, ERROR_FILENAME_EXCED_RANGE);
    return 1;  // the classic call returns the (closed) handle: never HFILE_ERROR
  }
  qor::platform::OpenRequest request;
  request.path = path;
  request.access = accessFromStyle(style);
  if (creating) {
    request.access |= GENERIC_READ | GENERIC_WRITE;
    request.creation = qor::platform::Creation::kOpenAlways;
    request.truncate = true;
  }
  request.share = shareFromStyle(style);
  qor::platform::OpenResult opened = qor::platform::openShared(request);
  if (opened.fd < 0) return fail(of, opened.error);
  if (!storePath(of, path)) of->szPathName[0] = '\0';
  SetLastError(ERROR_SUCCESS);
  return opened.fd;
}

HFILE _lopen(LPCSTR name, int mode) {
  if (name == nullptr) return HFILE_ERROR;
  qor::platform::OpenRequest request;
  request.path = PathToSystem(name);
  request.access = accessFromStyle(static_cast<UINT>(mode));
  request.share = shareFromStyle(static_cast<UINT>(mode));
  qor::platform::OpenResult opened = qor::platform::openShared(request);
  if (opened.fd < 0) {
    SetLastError(opened.error);
    return HFILE_ERROR;
  }
  return opened.fd;
}

HFILE _lcreat(LPCSTR name, int attributes) {
  if (name == nullptr) return HFILE_ERROR;
  qor::platform::OpenRequest request;
  request.path = PathToSystem(name);
  request.access = GENERIC_READ | GENERIC_WRITE;
  request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  request.creation = qor::platform::Creation::kOpenAlways;
  request.truncate = true;
  request.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  qor::platform::OpenResult opened = qor::platform::openShared(request);
  if (opened.fd < 0) {
    SetLastError(opened.error);
    return HFILE_ERROR;
  }
  return opened.fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
  if (file < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HFILE_ERROR_UINT;
  }
  ssize_t n = qor::platform::readAll(file, buffer, bytes);
  if (n < 0) {
    qor::platform::failWithErrno();
    return HFILE_ERROR_UINT;
  }
  return static_cast<UINT>(n);
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
  if (file < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HFILE_ERROR_UINT;
  }
  ssize_t n = qor::platform::writeAll(file, buffer, bytes);
  if (n < 0) {
    qor::platform::failWithErrno();
    return HFILE_ERROR_UINT;
  }
  return static_cast<UINT>(n);
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (file < 0 || whence < 0) {
    SetLastError(file < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  off_t position = lseek(file, offset, whence);
  if (position < 0) {
    qor::platform::failWithErrno();
    return -1;
  }
  if (position > LONG_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);  // past what a LONG reports
    return -1;
  }
  return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  if (file < 0 || close(file) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HFILE_ERROR;
  }
  return 0;
}
