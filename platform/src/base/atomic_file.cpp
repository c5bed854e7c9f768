// Whole-file reads and atomic replacement.
#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "files.h"

namespace qor::platform {

// Reads files whole under a size cap, replaces files by writing a temporary beside them and
// renaming it, sweeps up temporaries whose writers died, and creates folder paths. Replacement and
// sweep cooperate through flock: a writer locks its temporary until after the rename, and the
// sweep removes just those it can lock at once. Both resolve a symbolic link first and rely on the
// same temporary name, so a change to the pattern must be made in both. The functions that return
// bool leave the reason for a failure in errno.
bool readWholeFile(const std::string& path, std::string& contents, size_t maxBytes) {
  contents.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close() may overwrite errno, so the first error is put aside and restored for the caller.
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
    // With a cap of 10000 and a file of 100 bytes the buffer grows 4196, 8392, 10001. If even the
    // last one fills up, the file is over the cap and reading stops.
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
  // Cuts off the unused room. Until here contents may hold padding, so callers may use it only
  // after a true return.
  contents.resize(used);
  return true;
}

namespace {

// mkostemp's suffix: six letters or digits.
constexpr size_t kTemporarySuffix = 6;

// The file a symbolic link points to, else the path itself.
std::string resolvedPath(const std::string& requested) {
  char resolved[PATH_MAX];
  struct stat st;
  // Renaming onto a link would replace the link and leave its target as it was. A dangling link
  // fails realpath and keeps its own path.
  if (lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      realpath(requested.c_str(), resolved)) {
    return resolved;
  }
  return requested;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "name" gives ".", "/name" gives "/", and "/a/b" gives "/a".
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME." followed by mkostemp's six letters and digits.
bool isTemporaryOf(const char* entry, const std::string& name) {
  size_t length = std::strlen(entry);
  // The length is compared first, which keeps the later indexes inside the entry. For "a.txt" a
  // match has 5 + 2 + 6 = 13 characters, as in ".a.txt.Xy12Zz".
  if (length != name.size() + 2 + kTemporarySuffix || entry[0] != '.' ||
      std::strncmp(entry + 1, name.data(), name.size()) != 0 || entry[name.size() + 1] != '.') {
    return false;
  }
  for (const char* p = entry + name.size() + 2; *p != '\0'; ++p) {
    bool letter = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
    if (!letter) return false;
  }
  return true;
}

}  // namespace

bool replaceFileAtomically(const std::string& requested, const std::string& contents,
                           mode_t newMode, Durability durability, FileMode fileMode) {
  const std::string path = resolvedPath(requested);
  struct stat st;
  mode_t mode = newMode;
  // A private file gets 0600 even where a wider mode existed. Otherwise an existing file keeps its
  // permission bits, and newMode applies just to a new one.
  if (fileMode == FileMode::kPrivate) {
    mode = 0600;
  } else if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  }
  const std::string folder = folderOf(path);
  // The same folder as the target, because rename cannot cross file systems.
  std::string pattern = (folder == "/" ? "" : folder) + "/." + nameOf(path) + ".XXXXXX";
  std::vector<char> temp;
  int fd = -1;
  // The lock is held until the rename: a later start's sweep tells a live
  // replacement from a dead one's leftover by it.  A sweep that came
  // between the creation and the lock took the file: made again.
  for (int attempt = 0; fd < 0; ++attempt) {
    // mkostemp overwrites the X's, so each attempt starts from a fresh copy of the pattern.
    temp.assign(pattern.begin(), pattern.end());
    temp.push_back('\0');
    fd = mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return false;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A link count of zero means a sweep unlinked the file before the lock was obtained. Attempts
    // 0 to 3 make four tries before EAGAIN.
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) break;
    close(fd);
    fd = -1;
    if (attempt == 3) {
      errno = EAGAIN;
      return false;
    }
  }
  auto fail = [&]() {
    int error = errno;
    // Unlinked while the lock is still held, so a sweep cannot take the file in between.
    unlink(temp.data());
    close(fd);
    errno = error;
    return false;
  };
  if (writeAll(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
    return fail();
  if (fchmod(fd, mode) != 0) return fail();
  // Flushed before the rename, or a crash could leave the final name on data that had not reached
  // the disk.
  if (durability == Durability::kFlushed && fsync(fd) != 0) return fail();
  if (rename(temp.data(), path.c_str()) != 0) return fail();
  if (close(fd) != 0) return false;  // the file is in place; the error is only reported
  // Flushing the folder makes the rename itself durable. Errors are ignored here, since the new
  // file is already in place.
  int dir = durability == Durability::kFlushed
                ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

int removeLeftoverTemporaries(const std::string& requested) {
  const std::string path = resolvedPath(requested);
  const std::string folder = folderOf(path);
  const std::string name = nameOf(path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, name)) continue;
    const std::string temp = folder + "/" + entry->d_name;
    // O_NONBLOCK keeps a FIFO of a matching name from blocking the open, and O_NOFOLLOW refuses a
    // link.
    int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Only a regular file of ours whose writer is gone.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(temp.c_str()) == 0) {
      ++removed;
    }
    close(fd);
  }
  closedir(dir);
  return removed;
}

void removeLeftoverTemporariesOnce(const std::string& path) {
  static auto* mutex = new std::mutex;
  static auto* swept = new std::set<std::string>;
  {
    std::lock_guard lock(*mutex);
    // The path is compared as given, without resolving links. The sweep runs outside the lock, so
    // a second caller may return before the first one's sweep has ended.
    if (!swept->insert(path).second) return;
  }
  removeLeftoverTemporaries(path);
}

bool createFolderPath(const std::string& requested) {
  std::string folder = requested;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  // Starts at 1 to skip the root slash: "/a/b/c" creates "/a" and "/a/b" here and the full path
  // below.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // EEXIST is also what mkdir reports for a plain file, so the type is checked. stat follows
  // links, so a link to a folder is accepted.
  if (stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool createParentFolders(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The parent is the current folder or the root, so there is nothing to create.
  if (slash == std::string::npos || slash == 0) return true;
  return createFolderPath(path.substr(0, slash));
}

}  // namespace qor::platform
