/*
 * Ties system windows to their VQLWindow objects and sends their messages to dispatch. The object
 * pointer arrives as the creation parameter and is stored in the window at WM_NCCREATE; before
 * that, pendingWindow supplies it. CreationWatch objects form a per-thread chain that learns when
 * an object's window is destroyed, and windowObject leads back from a handle to its object.
 */
#include "framework_display.h"
#include "shell/framework.h"
#include "shell/resource.h"

VQLWindow* pendingWindow = nullptr;

LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<LPCREATESTRUCT>(lParam);
    if (create != nullptr && create->lpCreateParams != nullptr) {
      SetWindowLongPtr(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
  }
  auto* object = reinterpret_cast<VQLWindow*>(GetWindowLongPtr(window, GWL_USERDATA));
  if (object == nullptr) {
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) reach the object
    // being created.
    object = pendingWindow;
    pendingWindow = nullptr;
  }
  if (object == nullptr) return DefWindowProc(window, message, wParam, lParam);
  object->handles.window = window;
  // The watches are marked before dispatch, because handling WM_NCDESTROY may delete the object.
  if (message == WM_NCDESTROY) CreationWatch::windowGone(object);
  try {
    return object->dispatch(message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's caller.
    return 0;
  }
}

namespace {
thread_local CreationWatch* innermostWatch = nullptr;
}  // namespace

CreationWatch::CreationWatch(const VQLWindow* object) : object_(object), outer_(innermostWatch) {
  innermostWatch = this;
}

// Watches must end in the reverse order of their creation, as locals do, or the chain would point
// at a dead one.
CreationWatch::~CreationWatch() { innermostWatch = outer_; }

void CreationWatch::windowGone(const VQLWindow* object) {
  for (CreationWatch* w = innermostWatch; w != nullptr; w = w->outer_) {
    if (w->object_ == object) w->gone_ = true;
  }
}

// User data is taken for an object pointer only when the window runs windowProcedure; another
// class may keep something else there.
VQLWindow* windowObject(HWND window) {
  if (window == nullptr ||
      GetWindowLongPtr(window, GWL_WNDPROC) != reinterpret_cast<LONG_PTR>(&windowProcedure)) {
    return nullptr;
  }
  return reinterpret_cast<VQLWindow*>(GetWindowLongPtr(window, GWL_USERDATA));
}

int translateWindowAccelerator(LPMSG message) {
  VQLWindow* object = windowObject(message->hwnd);
  // Zero lets pumpMessage go on to translate and dispatch the message.
  if (object == nullptr || object->handles.accelerators == nullptr) return 0;
  return framework_display::translateAccelerator(object->handles.window,
                                                 object->handles.accelerators, message);
}

int registerDefaultClass() {
  WNDCLASS wc{};
  wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_DBLCLKS;
  wc.lpfnWndProc = windowProcedure;
  wc.hInstance = ownInstance();
  wc.hCursor = framework_display::systemCursor(nullptr);
  wc.lpszClassName = kDefaultWindowClass;
  return RegisterClass(&wc) != 0 ? 1 : 0;
}
