// SendMessage: a direct call on the window's own thread; from another
// thread a request that the window's thread handles while it reads its
// queue.  A thread waiting for its send keeps handling sends to itself,
// so two threads sending to each other cannot deadlock.
#include "queue.h"
#include "window.h"

namespace qor::platform {
namespace {

LRESULT sendAcross(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto self = currentQueue();
  auto message = std::make_shared<SentMessage>();
  message->hwnd = window->handle;
  message->message = msg;
  message->wParam = wParam;
  message->lParam = lParam;
  message->sender = self;
  ThreadQueue& target = *window->queue;
  {
    std::lock_guard lock(target.mutex);
    if (!target.alive) return 0;  // the window's thread has ended
    target.sent.push_back(message);
  }
  target.wake();
  for (;;) {
    self->drainWake();
    processSentMessages(*self);
    if (message->done.load()) return message->result;
    waitForQueue(*self, -1);
  }
}

}  // namespace
}  // namespace qor::platform

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  namespace p = qor::platform;
  if (hwnd == HWND_BROADCAST) {
    for (HWND top : p::topLevelWindows()) SendMessage(top, msg, wParam, lParam);
    return 0;
  }
  // A window of the calling thread (or without a queue): its procedure is
  // read under one lock and called directly.
  const DWORD self = GetCurrentThreadId();
  WNDPROC proc = nullptr;
  bool known = false;
  bool local = false;
  {
    std::lock_guard lock(p::windowMutex());
    if (const p::Window* found = hwnd != nullptr ? p::findWindowLocked(hwnd) : nullptr) {
      known = true;
      if (!found->queue || found->threadId == self) {
        if (found->gone) return 0;
        local = true;
        proc = found->proc != nullptr ? found->proc : DefWindowProc;
      }
    }
  }
  if (!known) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (local) return proc(hwnd, msg, wParam, lParam);
  auto window = p::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  if (!window->queue || window->threadId == self)
    return p::callProcedure(window, msg, wParam, lParam);
  return p::sendAcross(window, msg, wParam, lParam);
}

BOOL InSendMessage() { return qor::platform::currentSentMessage() != nullptr; }

// Answers the send being handled now; the sender goes on at once and the
// procedure's own result is later ignored.
BOOL ReplyMessage(LRESULT result) {
  qor::platform::SentMessage* message = qor::platform::currentSentMessage();
  if (!message || message->done.load()) return FALSE;
  message->complete(result);
  return TRUE;
}
