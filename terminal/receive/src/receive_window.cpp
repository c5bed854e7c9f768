// A hidden message window that hands the decoder's commands to a path.
#include "terminal/receive_path.h"

namespace {

// Creates a message-only window that turns WM_COMMAND messages into escapeCommand calls on a
// receive path. The constructor hands the path the window's handle, and the destructor withdraws
// it.
const char kClassName[] = "QorReceiveWindow";

bool registerClass(WNDPROC procedure) {
  // The static runs the registration once per process, so later windows get the first result, even
  // a failure.
  static const bool registered = [procedure] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClass(&wc) != 0;
  }();
  return registered;
}

}  // namespace

ReceiveWindow::ReceiveWindow(ReceivePath& path) : path_(path) {
  if (!registerClass(&ReceiveWindow::procedure)) return;
  window_ = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandle(nullptr), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&path_));
  path_.setDecoderWindow(window_);
}

ReceiveWindow::~ReceiveWindow() {
  if (window_ != nullptr) {
    // The path lets go of the handle first, so it is not left holding a destroyed window.
    path_.setDecoderWindow(nullptr);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK ReceiveWindow::procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    ReceivePath* path = ReceivePath::feedingWindow(hwnd);
    if (path == nullptr)
      path = reinterpret_cast<ReceivePath*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (path != nullptr) path->escapeCommand(LOWORD(wParam), lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
