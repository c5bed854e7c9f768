// Whole-file reads and atomic replacement.
#include "atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "files.h"

namespace qor::platform {

bool readWholeFile(const std::string& path, std::string& contents, size_t maxBytes) {
  contents.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    errno = EFBIG;
    return false;
  }
  // Room for one byte past the cap, so growth during the read shows.
  contents.resize(std::min(static_cast<size_t>(st.st_size) + 4096, maxBytes + 1));
  size_t used = 0;
  for (;;) {
    if (used == contents.size()) {
      if (contents.size() > maxBytes) break;
      contents.resize(std::min(contents.size() * 2, maxBytes + 1));
    }
    ssize_t n = read(fd, contents.data() + used, contents.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  if (used > maxBytes) {
    errno = EFBIG;  // grew while being read
    return false;
  }
  contents.resize(used);
  return true;
}

bool replaceFileAtomically(const std::string& requested, const std::string& contents,
                           mode_t newMode, Durability durability) {
  std::string path = requested;
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      realpath(requested.c_str(), resolved)) {
    path = resolved;
  }
  mode_t mode = newMode;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return false;
  auto fail = [&]() {
    int error = errno;
    close(fd);
    unlink(temp.data());
    errno = error;
    return false;
  };
  if (writeAll(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
    return fail();
  if (fchmod(fd, mode) != 0) return fail();
  if (durability == Durability::kFlushed && fsync(fd) != 0) return fail();
  if (close(fd) != 0) {
    int error = errno;
    unlink(temp.data());
    errno = error;
    return false;
  }
  if (rename(temp.data(), path.c_str()) != 0) {
    int error = errno;
    unlink(temp.data());
    errno = error;
    return false;
  }
  int dir = durability == Durability::kFlushed
                ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool createFolderPath(const std::string& requested) {
  std::string folder = requested;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool createParentFolders(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return createFolderPath(path.substr(0, slash));
}

}  // namespace qor::platform
