// The toolkit behind the display: starting it, and joining its event loop
// with the message queue.
//
// The window hooks are installed when the library (libqordisplay.so)
// loads, so every window of a program that links it has display state
// from its creation; a program with the base alone has none of this.  The toolkit itself starts on
// the first thread that needs it (a top-level window shown, a font or a device context); that
// thread's waits for messages then run the toolkit's events, and a message posted to it wakes the
// toolkit's loop. Without a display (no DISPLAY nor WAYLAND_DISPLAY and no platform chosen) the
// toolkit runs offscreen.
#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "display_hooks.h"
#include "display_surface.h"
#include "display_state.h"
#include "queue_hooks.h"
#include "window.h"
#include "window_hooks.h"

namespace qor::platform::display {
namespace {

std::atomic<DWORD> toolkitThread{0};
std::atomic<bool> running{false};
std::once_flag toolkitOnce;
QObject* pump = nullptr;
std::atomic<bool> pumpPending{false};
thread_local int waitDepth = 0;
thread_local bool sourceInstalled = false;

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

// Serves the message queue when the toolkit's own loop runs outside ours.
class Pump : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != kPumpEvent) return QObject::event(event);
    pumpPending.store(false);
    if (waitDepth > 0) return true;  // our own loop is reading the queue
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        QCoreApplication::exit(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return true;
  }
};

void wakeHook(DWORD threadId) {
  if (threadId != toolkitThread.load() || pump == nullptr) return;
  if (!pumpPending.exchange(true)) QCoreApplication::postEvent(pump, new QEvent(kPumpEvent));
}

// Descriptors other than the queue's own are watched while the toolkit
// waits; nested waits share one notifier per descriptor.
struct Watch {
  QSocketNotifier* notifier = nullptr;
  int users = 0;
};
thread_local std::map<int, Watch> watches;

void watch(int fd) {
  Watch& w = watches[fd];
  if (w.users++ == 0) w.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
}

void unwatch(int fd) {
  auto it = watches.find(fd);
  if (it == watches.end()) return;
  if (--it->second.users == 0) {
    delete it->second.notifier;
    watches.erase(it);
  }
}

// A wait this short, once the toolkit's pending events have run, waits
// for the descriptors alone: a loop that looks at something every few
// milliseconds (a transfer waiting for its line) would otherwise pay for a
// timer and a second pass of the toolkit's loop on every round, and what
// reaches the toolkit meanwhile waits one such round at most.
constexpr int kDirectWaitMs = 10;

int waitHook(pollfd* fds, nfds_t count, int timeoutMs) {
  ++waitDepth;
  struct Leave {
    ~Leave() { --waitDepth; }
  } leave;
  deleteReleasedSurfaces();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (timeoutMs > 0 && timeoutMs <= kDirectWaitMs) return ::poll(fds, count, timeoutMs);
  int ready = ::poll(fds, count, 0);
  if (ready != 0 || timeoutMs == 0) return ready;
  int queueFd = queueWakeDescriptor();
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd != queueFd) watch(fds[i].fd);
  }
  QTimer timer;
  timer.setSingleShot(true);
  if (timeoutMs > 0) timer.start(timeoutMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd != queueFd) unwatch(fds[i].fd);
  }
  return ::poll(fds, count, 0);
}

// What the window system has delivered, read into the queue without
// waiting (GetQueueStatus).  The watches of descriptors (the signals among
// them) are left to the waits: the caller may be in the middle of its work,
// where no window of it may end.  Nor does the queue's own loop run here.
void pendingHook() {
  static thread_local bool reading = false;
  if (reading) return;
  reading = true;
  ++waitDepth;
  struct Leave {
    ~Leave() {
      --waitDepth;
      reading = false;
    }
  } leave;
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
}

// SIGTERM (the desktop session ending, or a request to end the program)
// and SIGHUP (the terminal the program was started from went away) end the
// session as the system's shutdown does: each top-level window of the
// toolkit's thread is asked (WM_QUERYENDSESSION) and told (WM_ENDSESSION),
// and the thread's message loop ends.  The signal only wakes the toolkit's
// loop; the messages go out from there.
int endSessionPipe[2] = {-1, -1};

void onTerminate(int) {
  const int saved = errno;  // the interrupted code may be about to read it
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(endSessionPipe[1], &byte, 1);
  errno = saved;
}

void endSession() {
  char drain[16];
  while (::read(endSessionPipe[0], drain, sizeof drain) > 0) {
  }
  std::vector<HWND> windows;
  for (HWND top : topLevelWindows()) {
    auto w = lookupWindow(top);
    if (w && w->threadId == GetCurrentThreadId()) windows.push_back(top);
  }
  // The system's shutdown cannot be refused here: the answers only let the
  // windows prepare.
  for (HWND top : windows) {
    if (IsWindow(top)) SendMessage(top, WM_QUERYENDSESSION, 0, 0);
  }
  for (HWND top : windows) {
    if (IsWindow(top)) SendMessage(top, WM_ENDSESSION, TRUE, 0);
  }
  PostQuitMessage(0);
}

// Each signal only when the program has not taken or ignored it for
// itself (a console program's control handler, nohup).
void watchTermination() {
  std::vector<int> taken;
  for (int number : {SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      taken.push_back(number);
    }
  }
  if (taken.empty()) return;
  if (pipe2(endSessionPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(endSessionPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { endSession(); });
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onTerminate;
  action.sa_flags = SA_RESTART;
  for (int number : taken) sigaction(number, &action, nullptr);
}

void startToolkit() {
  if (!QCoreApplication::instance()) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // The toolkit sets the locale from the environment; the rest of the
    // program keeps the one it had.
    std::string locale = std::setlocale(LC_ALL, nullptr);
    static int argc = 1;
    static char name[] = "qor";
    static char* argv[] = {name, nullptr};
    // The widget application: the tray icon needs it.
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    std::setlocale(LC_ALL, locale.c_str());
  }
  toolkitThread.store(GetCurrentThreadId());
  pump = new Pump;
  setQueueWaitHook(waitHook);
  setQueuePendingHook(pendingHook);
  setQueueWakeHook(wakeHook);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->geometry();
    setWindowRect(GetDesktopWindow(), {area.left(), area.top(), area.left() + area.width(),
                                       area.top() + area.height()});
  }
  watchTermination();
  watchApplicationState();
  running.store(true);
}

// The desktop window's rectangle, which start-up set to the screen's.
void screenRect(RECT* rect) { GetWindowRect(GetDesktopWindow(), rect); }

struct Installer {
  Installer() {
    WindowHooks hooks;
    hooks.created = windowCreated;
    hooks.destroyed = windowDestroyed;
    hooks.defWindowProc = defaultProcedure;
    hooks.clientRect = clientRect;
    hooks.loadMenu = LoadMenu;
    hooks.messageBox = messageBoxOnScreen;
    hooks.screenRect = screenRect;
    setWindowHooks(hooks);
    setTranslateMessageHook(translateKeyMessage);
    setMessageRetrievedHook(keyMessageRead);
  }
} installer;

}  // namespace

void ensureHooks() {
  if (sourceInstalled) return;
  sourceInstalled = true;
  setQueueMessageSource(paintMessageSource);
}

bool ensureToolkit() {
  std::call_once(toolkitOnce, startToolkit);
  return running.load();
}

bool isToolkitThread() { return running.load() && toolkitThread.load() == GetCurrentThreadId(); }
bool toolkitRunning() { return running.load(); }

}  // namespace qor::platform::display
