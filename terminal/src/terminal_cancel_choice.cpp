// The cancel choice as far as the session's activities exist: a text file
// being sent is the one activity there is to cancel.
#include "terminal/terminal_window.h"
#include "terminal_sender.h"

int TerminalWindow::chooseCancel(int) {
  if (sender == nullptr || sender->path.textSending == 0) return 0;
  sender->path.textSending = 0;
  textSending = 0;
  return 1;
}
