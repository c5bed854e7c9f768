// The terminal window's send path: the SendPath with its queue, and the
// window's side of it (port, converter, screen echo, message pump).
#pragma once

#include "terminal/send_path.h"
#include "win.h"

class TerminalWindow;

class TerminalSender final : public SendHost {
 public:
  // The send path of the window with its send ring; 0 when the ring
  // cannot be had.
  static TerminalSender* create(TerminalWindow* window);
  static void destroy(TerminalSender* sender);

  SendPath path;

 private:
  explicit TerminalSender(TerminalWindow* window) : path(*this), window_(window) {}

  PortRecord* sendPort() override;
  bool sendPortOpen() override;
  BOOL sendChr(PortRecord* port, BYTE byte) override;
  int sendBlock(PortRecord* port, const BYTE* bytes, int length) override;
  CodeConvState* sendConverter() override;
  bool transferRunning() override;
  void echoByte(BYTE byte) override;
  void holdMacro(bool hold) override;
  void crDelayWait(DWORD milliseconds) override;
  void pumpMessage() override;
  void commandIconNotice(UINT notice, UINT command) override;
  bool lineEditorOpen() override;
  void lineEditorPutChar(BYTE c) override;
  void showErrorWithText(UINT id, LPCSTR text) override;
  int chooseOpenFile(LPCSTR initialDir, LPCSTR title, LPSTR path) override;
  int recentNameCount() override;
  void recentName(int n, LPSTR buffer) override;
  HWND sendWindow() override;

  TerminalWindow* window_;
};
