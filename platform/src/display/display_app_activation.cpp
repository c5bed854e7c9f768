// The application's activation: when the window system gives the
// activation to another application (or gives it back), every top-level
// window gets WM_ACTIVATEAPP with wParam 0 (or 1) and lParam 0.
#include <QGuiApplication>

#include <vector>

#include "display_state.h"
#include "win/testing.h"

namespace qor::platform::display {
namespace {

// 1 active, 0 not, -1 not known yet.
int applicationActive = -1;

BOOL CALLBACK collectTopLevel(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

void applicationStateChanged(Qt::ApplicationState state) {
  const int active = state == Qt::ApplicationActive ? 1 : 0;
  if (active == applicationActive) return;
  applicationActive = active;
  // Collected first: a window may close another while it handles the message.
  std::vector<HWND> windows;
  EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&windows));
  // Windows of other threads get it posted: the toolkit's thread never
  // waits for them.
  const DWORD thread = GetCurrentThreadId();
  for (HWND hwnd : windows) {
    if (!IsWindow(hwnd)) continue;
    if (GetWindowThreadProcessId(hwnd, nullptr) == thread) {
      SendMessage(hwnd, WM_ACTIVATEAPP, static_cast<WPARAM>(active), 0);
    } else {
      PostMessage(hwnd, WM_ACTIVATEAPP, static_cast<WPARAM>(active), 0);
    }
  }
}

}  // namespace

void watchApplicationState() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app, applicationStateChanged);
}

}  // namespace qor::platform::display

bool SimulateApplicationActivation(bool active) {
  using namespace qor::platform::display;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr || !isToolkitThread()) return false;
  emit app->applicationStateChanged(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
  return true;
}
