// The escape decoder as the receive path drives it: each byte to CheckESC,
// then every waiting byte from GetStringESC.  The first input byte chooses
// the terminal type.  Besides the sanitizers' findings, a command outside
// the decoder's list, an inverted scroll region, a hand-out larger than the
// buffer or a count outside it aborts.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "escape.h"

namespace {

void require(bool holds) {
  if (!holds) abort();
}

LRESULT CALLBACK checkingProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COMMAND) return DefWindowProc(hwnd, msg, wParam, lParam);
  const UINT id = static_cast<UINT>(wParam);
  require(wParam <= 0xFFFF && id >= ESC_FIRST && id <= ESC_LAST && id != ESC_TAB);
  require(lParam >= 0 && lParam <= 0xFFFFFFFFll);
  if (id == ESC_SET_SCROLL_REGION) require(HIWORD(lParam) <= LOWORD(lParam));
  return 0;
}

HWND checkingWindow() {
  static HWND window = [] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = checkingProcedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "EscapeFuzz";
    RegisterClass(&wc);
    return CreateWindowEx(0, "EscapeFuzz", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandle(nullptr), nullptr);
  }();
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int type = data[0] % ESCAPE_TYPE_COUNT;
  // Exactly sized on the heap, so a step past the record is reported.
  auto state = std::make_unique<EscapeState>();
  InitESC(state.get(), type);
  const HWND window = checkingWindow();
  for (size_t i = 1; i < size; ++i) {
    if (CheckESC(state.get(), data[i], window) != 0) {
      BYTE shown = 0;
      int handedOut = 0;
      while (GetStringESC(state.get(), &shown) != 0) require(++handedOut <= ESCAPE_BUFFER_SIZE);
    }
    require(state->count >= 0 && state->count <= ESCAPE_BUFFER_SIZE);
    require(state->readPos >= 0 && state->readPos <= ESCAPE_BUFFER_SIZE);
  }
  return 0;
}
