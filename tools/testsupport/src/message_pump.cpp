/*
 * Polls the calling thread's message queue and sleeps briefly when it is empty.
 */
#include "testsupport/message_pump.h"

#include "win.h"

namespace qor::testing {

bool pumpUntil(const std::function<bool()>& done, int limitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed > static_cast<DWORD>(limitMs)) return false;
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  return true;
}

}  // namespace qor::testing
