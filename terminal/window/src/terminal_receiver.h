// The terminal window's receive path: the ReceivePath with the session's
// converter, decoder and detector states, and the window's side of it
// (screen pane, cursor keys, status answer, transfers).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "terminal/receive_path.h"
#include "win.h"

class TerminalWindow;

class TerminalReceiver final : public ReceiveSink {
 public:
  explicit TerminalReceiver(TerminalWindow* window) : path(*this), window_(window) {}

  ReceivePath path;

  // Bytes a finished transfer read from the line and did not use: the
  // receive pump takes them before the core's, and a transfer that starts
  // meanwhile takes the rest first.
  void hold(const BYTE* bytes, size_t count) {
    held_.erase(0, heldPos_);
    heldPos_ = 0;
    held_.append(reinterpret_cast<const char*>(bytes), count);
  }
  bool holding() const { return heldPos_ < held_.size(); }
  // Up to `room` held bytes into `out`; the count taken.
  size_t takeHeld(BYTE* out, size_t room) {
    const size_t n = std::min(room, held_.size() - heldPos_);
    std::memcpy(out, held_.data() + heldPos_, n);
    heldPos_ += n;
    if (heldPos_ == held_.size()) {
      held_.clear();
      heldPos_ = 0;
    }
    return n;
  }

 private:
  void showBytes(const BYTE* bytes, int count) override;
  void screenBytes(const BYTE* bytes, int count) override;
  void screenCommand(UINT id, LPARAM lParam) override;
  void setAttributes(BYTE background, BYTE foreground) override;
  void swapAttributes() override;
  void setCursorKeys(bool application) override;
  void answerScreenSize() override;
  void startTransfer(ReceiveTransfer transfer) override;
  bool transferRunning() override;
  void macroBytes(const BYTE* bytes, int count) override;
  void logBytes(const BYTE* bytes, int count) override;
  const BYTE* shownWatch() override;
  const BYTE* macroWatch() override;
  bool macroTakesBytes() override;
  int macroTakeQuiet(const BYTE* bytes, int count) override;
  // Displayed bytes to each consumer in turn; all but the last are bytes
  // no consumer watches.
  void showRun(const BYTE* bytes, int count);
  // Displayed bytes to the screen, the backlog and the dialler.
  void showOnScreen(const BYTE* bytes, int count);

  TerminalWindow* window_;
  std::string held_;
  size_t heldPos_ = 0;
};
