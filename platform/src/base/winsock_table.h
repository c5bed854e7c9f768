// Internal: the socket table shared by the system half of the sockets
// stand-in and its watcher thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "winsock_sys.h"

namespace qor::platform::net {

constexpr int kErrWouldBlock = 10035;
constexpr int kErrNotSocket = 10038;
constexpr int kErrInvalid = 10022;
constexpr int kErrNoOption = 10042;
constexpr int kErrNoSocketType = 10044;
constexpr int kErrNotConnected = 10057;
constexpr int kErrHostNotFound = 11001;
constexpr int kErrTryAgain = 11002;
constexpr int kErrNoRecovery = 11003;
constexpr int kErrNoData = 11004;

// Notice bits (the FD_ values).
constexpr long kRead = 0x01, kWrite = 0x02, kOob = 0x04, kAccept = 0x08, kConnect = 0x10,
               kClose = 0x20;

// A connection by name being set up on a worker thread.
class Attempt {
 public:
  Attempt();
  ~Attempt();
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  int cancelDescriptor() const { return cancelFd_; }

 private:
  std::atomic<bool> cancelled_{false};
  int cancelFd_ = -1;
};

// Every field is guarded by tableMutex().
struct Sock {
  int fd = -1;
  bool resolving = false;    // connection by name under way (fd -1 until it succeeds)
  bool connecting = false;   // non-blocking connect under way
  bool established = false;  // connected (no read or close notices before)
  bool listening = false;
  bool sendShut = false, receiveShut = false;
  HWND hwnd = nullptr;  // asynchronous notices, when events != 0
  UINT msg = 0;
  long events = 0;
  // Re-enabled notices: each is posted once, then waits for the call that
  // re-enables it (recv for FD_READ, send for FD_WRITE, accept for FD_ACCEPT).
  bool readArmed = true, writeArmed = true, oobArmed = true, closeSent = false;
  std::shared_ptr<Attempt> attempt;
};

std::recursive_mutex& tableMutex();
int insertSock(std::shared_ptr<Sock> sock);  // the new value, -1 when the table is full
std::shared_ptr<Sock> findSock(int s);
std::shared_ptr<Sock> removeSock(int s);

constexpr int kArmRead = 1, kArmWrite = 2, kArmOob = 4, kArmConnect = 8;
// Re-enables notices after a call and wakes the watcher.
void rearm(const std::shared_ptr<Sock>& sock, int what);
void kickWatcher();
// Posts one notice; the caller holds the table lock.
void postNotice(HWND hwnd, UINT msg, int s, long event, int error);

int errorFromErrno(int code);
int failErrno();

}  // namespace qor::platform::net
