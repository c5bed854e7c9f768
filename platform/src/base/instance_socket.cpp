// The running-instance socket: a Unix stream socket in a folder of the user
// alone.  A caller sends one request byte and reads an 8-byte answer; the
// listener takes only the four known requests, only from its own user, and
// hands each to its window's thread with SendMessage (the display's check
// value it answers itself).
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "win.h"
#include "win/instance_display.h"

namespace {

constexpr const char* kSocketName = "qorwin32.instance";
constexpr int kIoSeconds = 3;

bool ownedFolder(const std::string& folder, bool privateMode) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  return !privateMode || (st.st_mode & 077) == 0;
}

// The socket's path, or empty when no safe folder exists.
std::string socketPath() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime != nullptr && runtime[0] == '/' && ownedFolder(runtime, false)) {
    folder = runtime;
  } else {
    folder = "/tmp/qor-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!ownedFolder(folder, true)) return {};
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string path = folder + "/" + kSocketName;
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

// The display this process shows its windows on, as a check value: the X
// display without its screen number ("unix:0.1" and ":0" are one), and
// the Wayland display.
LRESULT displayCheck() {
  std::string x11;
  if (const char* display = getenv("DISPLAY")) x11 = display;
  const size_t colon = x11.rfind(':');
  if (colon != std::string::npos) {
    const size_t dot = x11.find('.', colon);
    if (dot != std::string::npos) x11.erase(dot);
    if (x11.compare(0, colon, "unix") == 0) x11.erase(0, colon);
  }
  std::string identity = "x11=" + x11 + ";wayland=";
  if (const char* wayland = getenv("WAYLAND_DISPLAY")) identity += wayland;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<LRESULT>(static_cast<int64_t>(hash));
}

bool knownRequest(unsigned request) {
  return request == INSTANCE_QUERY_HIDDEN || request == INSTANCE_POPUP ||
         request == INSTANCE_TO_FRONT || request == INSTANCE_DISPLAY;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

void setTimeouts(int fd) {
  timeval limit{kIoSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool sameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == getuid();
}

bool readAll(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t got = recv(fd, bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    ssize_t put = send(fd, bytes, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Connects to the socket at path; -1 when nothing listens there.
int connectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  setTimeouts(fd);
  sockaddr_un address = addressOf(path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void encodeAnswer(LRESULT answer, unsigned char out[8]) {
  auto value = static_cast<uint64_t>(static_cast<int64_t>(answer));
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

LRESULT decodeAnswer(const unsigned char in[8]) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return static_cast<LRESULT>(static_cast<int64_t>(value));
}

struct Listener {
  std::mutex mutex;
  std::thread thread;
  int socketFd = -1;
  int stopFd = -1;
  std::string path;
  HWND window = nullptr;
  UINT message = 0;
  LRESULT display = 0;  // this process's displayCheck, taken at the start
  std::atomic<bool> finished{false};
};

Listener& listener() {
  static Listener instance;
  return instance;
}

void serveOne(Listener& state, int fd) {
  setTimeouts(fd);
  unsigned char request = 0;
  if (!sameUser(fd) || !readAll(fd, &request, 1)) return;
  if (!knownRequest(request)) return;
  LRESULT answer = request == INSTANCE_DISPLAY
                       ? state.display
                       : SendMessage(state.window, state.message, request, 0);
  unsigned char out[8];
  encodeAnswer(answer, out);
  writeAll(fd, out, sizeof out);
}

void serve(Listener& state) {
  pollfd watched[2] = {{state.socketFd, POLLIN, 0}, {state.stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    int fd = accept4(state.socketFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serveOne(state, fd);
    close(fd);
  }
}

// A socket at path that nothing listens on and that is the user's own is
// left over from an instance that ended: it may go.
bool removeStale(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;
  int fd = connectTo(path);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return unlink(path.c_str()) == 0;
}

}  // namespace

BOOL QorListenInstance(HWND window, UINT message) {
  Listener& state = listener();
  std::lock_guard lock(state.mutex);
  if (state.socketFd >= 0 || window == nullptr) return FALSE;
  std::string path = socketPath();
  if (path.empty() || !removeStale(path)) return FALSE;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  sockaddr_un address = addressOf(path);
  mode_t previous = umask(077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || ::listen(fd, 4) != 0) {
    if (bound) unlink(path.c_str());
    close(fd);
    return FALSE;
  }
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    unlink(path.c_str());
    close(fd);
    return FALSE;
  }
  state.socketFd = fd;
  state.stopFd = stop;
  state.path = path;
  state.window = window;
  state.message = message;
  state.display = displayCheck();
  state.finished = false;
  state.thread = std::thread([&state] {
    serve(state);
    state.finished = true;
  });
  return TRUE;
}

void QorStopInstanceListener() {
  Listener& state = listener();
  std::lock_guard lock(state.mutex);
  if (state.socketFd < 0) return;
  uint64_t one = 1;
  if (write(state.stopFd, &one, sizeof one) < 0) {
    // The thread still ends when its socket is shut down below.
    shutdown(state.socketFd, SHUT_RDWR);
  }
  // The thread may be waiting for this thread to take its request: sent
  // messages are handled until it has ended.
  while (!state.finished) {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
  }
  if (state.thread.joinable()) state.thread.join();
  unlink(state.path.c_str());
  close(state.socketFd);
  close(state.stopFd);
  state.socketFd = -1;
  state.stopFd = -1;
  state.path.clear();
  state.window = nullptr;
}

BOOL QorCallInstance(UINT request, LRESULT* answer) {
  if (!knownRequest(request)) return FALSE;
  std::string path = socketPath();
  if (path.empty()) return FALSE;
  int fd = connectTo(path);
  if (fd < 0) return FALSE;
  unsigned char in[8];
  auto byte = static_cast<unsigned char>(request);
  bool done = sameUser(fd) && writeAll(fd, &byte, 1) && readAll(fd, in, sizeof in);
  close(fd);
  if (!done) return FALSE;
  if (answer != nullptr) *answer = decodeAnswer(in);
  return TRUE;
}

BOOL QorInstanceSocketPath(LPSTR buffer, int size) {
  std::string path = socketPath();
  if (buffer == nullptr || size <= 0 || path.empty() || path.size() >= static_cast<size_t>(size))
    return FALSE;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL QorInstanceOnThisDisplay(BOOL* same) {
  LRESULT theirs = 0;
  if (!QorCallInstance(INSTANCE_DISPLAY, &theirs)) return FALSE;
  if (same != nullptr) *same = theirs == displayCheck() ? TRUE : FALSE;
  return TRUE;
}
