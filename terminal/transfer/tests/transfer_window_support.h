// Transfer window tests: a terminal window on a real core whose serial
// port is a socat pty with a peer program (lrzsz, qorhostemu) on its far
// side, started when the test opens its gate; a watcher that runs inside
// the transfer's own message pumps.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "terminal/transfer_window.h"
#include "terminal_test_support.h"

namespace termtest {

// A peer program on the far side of a socat pty.  The shell command runs
// in `folder` once the gate is opened; its exit status is written to
// "peer.status" there.
class SocatPeer {
 public:
  ~SocatPeer();
  // Starts socat; false (with the reason) when it did not come up.
  // onTerminal: the command's side is a pty too (as a shell's), not a pipe.
  bool start(const std::string& folder, const std::string& command, std::string* why,
             bool onTerminal = false);
  // The pty the terminal opens as its port.
  const std::string& device() const { return device_; }
  // Lets the script go on past `read go < NAME` (the first gate starts it;
  // "gate2" and "gate3" are more a script may wait at).
  void openGate(const char* name = "gate");
  // Waits for socat to end; the peer command's exit status (-1: none).
  int finish();

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  std::string folder_;
  std::string link_;
  std::string device_;
  bool gateOpened_ = false;
};

// Calls `tick` on every timer message the thread handles (also those the
// transfer's nested pumps handle) until it returns true or the object goes.
class Watcher {
 public:
  explicit Watcher(std::function<bool()> tick);
  ~Watcher();

 private:
  static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD);
  std::function<bool()> tick_;
  UINT_PTR timer_ = 0;
};

class TransferWindowTest : public TerminalTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the peer for COM1 in peerFolder_ and opens session 1 on it.
  TerminalWindow* openWithPeer(const std::string& command, bool onTerminal = false);
  // The running transfer window of the session, or null.
  static PluginTransferWindow* running(TerminalWindow* w);
  static std::string readFile(const std::string& path);
  static void writeFile(const std::string& path, const std::string& bytes);
  static std::string randomBytes(size_t n, unsigned seed);
  // The library is in the install folder.
  static bool haveLibrary(const std::string& name);
  // Saves the window's picture under QOR_TEST_PNG_DIR (when set).
  static void savePicture(HWND hwnd, const std::string& name);

  std::string downloadFolder_;
  std::string uploadFolder_;
  std::string peerFolder_;
  SocatPeer peer_;
};

}  // namespace termtest
