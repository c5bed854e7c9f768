// TAPI32's own state: the applications that initialised, their lines and
// calls, and the modem dialogue of one call.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "tapi.h"

namespace qor::tapi {

// Line devices: COM1..COM9.
constexpr DWORD kDeviceCount = 9;
// A default for the longest wait for a modem's answer (a setting:
// QOR_TAPI_WAIT_MS in milliseconds).
constexpr DWORD kDefaultAnswerMs = 60000;
// Guard time around "+++" (the modem's S12 default: 50 fiftieths).
constexpr DWORD kGuardMs = 1000;
// DTR held off for a hang-up on a line with modem-control lines.
constexpr DWORD kDtrDropMs = 500;
// The longest number or digit string taken (longer is refused).
constexpr size_t kMaxAddress = 255;

struct Notice {
  DWORD device;
  DWORD message;
  DWORD_PTR instance;
  DWORD_PTR param1;
  DWORD_PTR param2;
  DWORD_PTR param3;
};

// One lineInitialize: its callback runs on the thread that initialised,
// from its hidden window's notices.
struct App {
  HLINEAPP handle = 0;
  LINECALLBACK callback = nullptr;
  HWND window = nullptr;
  std::mutex mutex;
  std::deque<Notice> notices;  // under mutex
};

// What the call's worker is asked to do next.
enum class Request { none, dial, drop };

// The phases of a call, as its worker moves it along.
enum class Phase { dialling, connected, ended, idle };

struct Call {
  HCALL handle = 0;
  HLINE line = 0;
  DWORD device = 0;
  DWORD_PTR instance = 0;
  std::shared_ptr<App> app;
  HANDLE tty = nullptr;     // the worker's handle of the modem's tty
  bool modemLines = false;  // DTR can hang up
  std::string number;
  DWORD answerMs = kDefaultAnswerMs;
  std::atomic<Phase> phase{Phase::dialling};
  HANDLE wake = nullptr;  // auto-reset event: a request or the end
  HANDLE thread = nullptr;
  std::mutex mutex;
  Request request = Request::none;  // under mutex
  LONG requestId = 0;               // under mutex
  std::string digits;               // under mutex
  bool quit = false;                // under mutex
};

// Posts a notice to the application's thread.
void post(App& app, const Notice& notice);
// The call's state change, as LINE_CALLSTATE.
void postCallState(Call& call, DWORD state, DWORD mode);
void postReply(App& app, LONG requestId, LONG result);

// The worker of one call (tapi32_modem.cpp): opens nothing, closes nothing.
DWORD WINAPI callWorker(LPVOID call);

}  // namespace qor::tapi
