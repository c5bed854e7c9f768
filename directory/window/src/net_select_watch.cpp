// The directory window's watch thread: while the window is minimised or in
// the tray, a change of the directory file's write time reloads the list.
// The thread touches the window only through sent commands, so all list
// work runs on the window's thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "directory/net_select.h"
#include "net_select_internal.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace {

std::mutex runningMutex;
std::condition_variable runningChanged;
int running = 0;

struct WatchStart {
  HWND window;
  HANDLE stop;
  HANDLE armed;  // set once the folder is watched (or cannot be)
  char file[kNetPathBytes];
  char folder[kNetPathBytes];
};

FILETIME writeTime(LPCSTR path) {
  WIN32_FIND_DATA data{};
  HANDLE find = FindFirstFile(path, &data);
  if (find == INVALID_HANDLE_VALUE) return FILETIME{0, 0};
  FindClose(find);
  return data.ftLastWriteTime;
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

void watch(const WatchStart& start) {
  FILETIME noted = writeTime(start.file);
  HANDLE change = FindFirstChangeNotification(
      start.folder, FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  bool stopped = false;
  if (change == INVALID_HANDLE_VALUE) change = nullptr;
  SetEvent(start.armed);
  while (change != nullptr) {
    HANDLE waits[2] = {change, start.stop};
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) {
      if (SendMessage(start.window, WM_COMMAND, CMD_NETSEL_QUERY_ICONIC, 0) != 0) {
        const FILETIME now = writeTime(start.file);
        if (!sameTime(now, noted)) {
          SendMessage(start.window, WM_COMMAND, CMD_NETSEL_FREE_LIST, 0);
          SendMessage(start.window, WM_COMMAND, CMD_NETSEL_RELOAD, 0);
          noted = now;
        }
      }
      if (!FindNextChangeNotification(change)) break;
      continue;
    }
    stopped = result == WAIT_OBJECT_0 + 1;
    break;
  }
  if (change != nullptr) FindCloseChangeNotification(change);
  // The event is closed only once the window has signalled it, so the
  // window never signals a closed handle.
  if (!stopped) WaitForSingleObject(start.stop, INFINITE);
  CloseHandle(start.stop);
}

DWORD WINAPI watchThreadMain(LPVOID argument) {
  auto* start = static_cast<WatchStart*>(argument);
  watch(*start);
  delete start;
  std::lock_guard lock(runningMutex);
  --running;
  runningChanged.notify_all();
  return 0;
}

}  // namespace

void NetSelectWindow::startWatch() {
  auto* start = new (std::nothrow) WatchStart{};
  if (start == nullptr) return;
  start->window = window();
  makeNetFilePath(start->file, sizeof start->file);
  copyTrimmedPath(start->folder, Settings.Directory.NetData);
  stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) {
    delete start;
    return;
  }
  start->stop = stopEvent;
  start->armed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard lock(runningMutex);
    ++running;
  }
  watchThread = CreateThread(nullptr, 0, watchThreadMain, start, CREATE_SUSPENDED, &watchThreadId);
  if (watchThread == nullptr) {
    CloseHandle(stopEvent);
    stopEvent = nullptr;
    if (start->armed != nullptr) CloseHandle(start->armed);
    delete start;
    std::lock_guard lock(runningMutex);
    --running;
    return;
  }
  SetThreadPriority(watchThread, THREAD_PRIORITY_LOWEST);
  HANDLE armed = start->armed;
  ResumeThread(watchThread);
  // A change made right after the window opened is seen: the window waits
  // until the folder is watched (the thread does nothing else before).
  if (armed != nullptr) {
    WaitForSingleObject(armed, INFINITE);
    CloseHandle(armed);
  }
}

// Signals the thread once; the thread closes the event.  The window does
// not wait for it (it may be sending to this window).
void NetSelectWindow::stopWatch() {
  if (stopEvent != nullptr) SetEvent(stopEvent);
  stopEvent = nullptr;
  if (watchThread != nullptr) CloseHandle(watchThread);
  watchThread = nullptr;
}

bool waitNetSelectWatchEnd(DWORD milliseconds) {
  std::unique_lock lock(runningMutex);
  return runningChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [] { return running == 0; });
}
