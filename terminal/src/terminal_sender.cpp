// The send path of a terminal window.
#include "terminal_sender.h"

#include <new>

#include "shell/core_driver.h"
#include "terminal/terminal_window.h"
#include "shell/font_metrics.h"
#include "terminal/pane_window.h"

namespace {

// Encodes typed characters with the window's converter, echoes them if asked and sends them to the
// port. The window is kept in this derived type, which create() allocates. held() casts back to
// it, so a sender must come from create().
struct HeldSender : TerminalSender {
  TerminalWindow* window = nullptr;
};

HeldSender* held(TerminalSender* s) { return static_cast<HeldSender*>(s); }

}  // namespace

TerminalSender* TerminalSender::create(TerminalWindow* window, int) {
  auto* sender = new (std::nothrow) HeldSender;
  if (sender != nullptr) sender->window = window;
  return sender;
}

// Deleted as the derived type, because the base has no virtual destructor.
void TerminalSender::destroy(TerminalSender* sender) { delete held(sender); }

void TerminalSender::sendChar(BYTE c) {
  TerminalWindow* w = held(this)->window;
  if (w->port == nullptr || w->codeConvState == nullptr) return;
  if (EncodeChar(c, w->codeConvState) == 0) return;
  for (DWORD n = w->codeConvState->encCount; n != 0; --n) {
    BYTE out;
    if (EncodeCharBack(&out, w->codeConvState) == 0) break;
    // The echo shows the encoded bytes, exactly as sent.
    if (w->localEcho && w->screenPane != nullptr) w->screenPane->putChar(out);
    core.SendChr(w->port, out);
  }
  if (w->localEcho && w->screenPane != nullptr) w->screenPane->flushScreen();
}

void TerminalSender::typeChar(BYTE c) { sendChar(c); }
void TerminalSender::flushSendQueue() {}
