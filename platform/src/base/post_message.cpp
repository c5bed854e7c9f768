// Posting messages: to a window's thread, to a thread, and WM_QUIT.
#include "queue.h"
#include "window.h"

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto queue = qor::platform::findQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such thread, or it ended
    return FALSE;
  }
  MSG m{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}};
  if (!qor::platform::postToQueue(*queue, m)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// Messages for a window go to the queue of the thread that made it; a
// destroyed window's handle is refused.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  namespace p = qor::platform;
  if (hwnd == nullptr) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND top : p::topLevelWindows()) PostMessage(top, msg, wParam, lParam);
    return TRUE;
  }
  auto window = p::lookupWindowOrFail(hwnd);
  if (!window) return FALSE;
  if (!window->queue) {
    SetLastError(ERROR_ACCESS_DENIED);  // the desktop takes no messages
    return FALSE;
  }
  MSG m{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}};
  if (!p::postToQueue(*window->queue, m)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto queue = qor::platform::currentQueue();
  {
    std::lock_guard lock(queue->mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  queue->wake();
}
