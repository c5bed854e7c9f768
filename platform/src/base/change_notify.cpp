// Folder change notifications on inotify.  The object is signalled while
// its inotify descriptor holds events; taking the signal drains them.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files.h"

namespace {

// Subfolders watched below a folder at most (a subtree watch).
constexpr int kMaxSubtreeWatches = 4096;

// Owns the inotify descriptor. Closing it in the destructor also drops the watches added to it, so
// the watch numbers need not be kept.
class ChangeObject : public qor::platform::KernelObject {
 public:
  explicit ChangeObject(int fd) : fd_(fd) {}
  ~ChangeObject() override { close(fd_); }
  int waitDescriptor() const override { return fd_; }
  // Reads until the queue is empty, so a burst of changes counts as one signal. The events
  // themselves are thrown away: the caller learns only that something changed. False when nothing
  // was queued, as when another waiter drained it first.
  bool acquire() override {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof(buffer));
      if (n > 0) {
        any = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EAGAIN: drained
    }
    return any;
  }

 private:
  int fd_;
};

// Flags that share inotify bits are simply or-ed together. A filter with none of the flags tested
// here gives 0, which the caller refuses as an invalid parameter.
uint32_t maskOf(DWORD filter) {
  uint32_t mask = 0;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME)) {
    mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  }
  if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) mask |= IN_ATTRIB;
  if (filter & FILE_NOTIFY_CHANGE_SIZE) mask |= IN_MODIFY;
  // A file replaced by a rename also has a new last-write time.
  if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE)
    mask |= IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
  return mask;
}

// Depth first. The budget is one counter shared by the whole recursion, so it limits the subtree
// as a whole and not each level. A folder that cannot be opened is skipped.
void watchSubfolders(int fd, const std::string& folder, uint32_t mask, int& budget) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || budget <= 0) continue;
    std::string path = folder + "/" + name;
    // lstat does not follow symbolic links, so a link back to a folder higher up cannot make the
    // recursion endless.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // A folder that cannot be watched costs no budget and is not entered.
    if (inotify_add_watch(fd, path.c_str(), mask | IN_ONLYDIR) >= 0) {
      --budget;
      watchSubfolders(fd, path, mask, budget);
    }
  }
  closedir(dir);
}

}  // namespace

HANDLE FindFirstChangeNotification(LPCSTR path, BOOL subtree, DWORD filter) {
  uint32_t mask = maskOf(filter);
  if (path == nullptr || mask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Non-blocking is required: the drain loop in acquire ends on EAGAIN and would otherwise hang on
  // an empty queue.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    qor::platform::failWithErrno();
    return INVALID_HANDLE_VALUE;
  }
  std::string folder = PathToSystem(path);
  if (inotify_add_watch(fd, folder.c_str(), mask | IN_ONLYDIR) < 0) {
    // Saved first, because close may change errno.
    int error = errno;
    close(fd);
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : qor::platform::errorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  if (subtree) {
    int budget = kMaxSubtreeWatches;
    watchSubfolders(fd, folder, mask, budget);
  }
  return qor::platform::insertObject(std::make_shared<ChangeObject>(fd));
}

// Events that arrive after the last wait signal the object again.
BOOL FindNextChangeNotification(HANDLE change) {
  // Only checks the handle. The inotify watches stay in place after a wait, so nothing has to be
  // armed again.
  if (!qor::platform::findObjectAs<ChangeObject>(change)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE change) {
  // The type check comes first, so a handle to another kind of object is refused and not removed.
  if (!qor::platform::findObjectAs<ChangeObject>(change) || !qor::platform::removeObject(change)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
