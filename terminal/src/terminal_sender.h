// The terminal window's hold on its send path and send queue.
#pragma once

#include "win.h"

class TerminalWindow;

class TerminalSender {
 public:
  // The send path of the window with a send ring of ringBytes; 0 when the
  // ring cannot be had.
  static TerminalSender* create(TerminalWindow* window, int ringBytes);
  static void destroy(TerminalSender* sender);

  void sendChar(BYTE c);
  void typeChar(BYTE c);
  void flushSendQueue();
};
