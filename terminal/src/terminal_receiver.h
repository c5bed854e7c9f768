// The terminal window's receive path: the ReceivePath with the session's
// converter, decoder and detector states, and the window's side of it
// (screen pane, cursor keys, status answer, transfers).
#pragma once

#include "terminal/receive_path.h"
#include "win.h"

class TerminalWindow;

class TerminalReceiver final : public ReceiveSink {
 public:
  explicit TerminalReceiver(TerminalWindow* window) : path(*this), window_(window) {}

  ReceivePath path;

 private:
  void showBytes(const BYTE* bytes, int count) override;
  void screenCommand(UINT id, LPARAM lParam) override;
  void setAttributes(BYTE background, BYTE foreground) override;
  void swapAttributes() override;
  void setCursorKeys(bool application) override;
  void answerScreenSize() override;
  void startTransfer(ReceiveTransfer transfer) override;
  bool transferRunning() override;
  void macroBytes(const BYTE* bytes, int count) override;
  void logBytes(const BYTE* bytes, int count) override;
  void showOnScreen(const BYTE* bytes, int count);

  TerminalWindow* window_;
};
