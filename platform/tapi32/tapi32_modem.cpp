// The modem dialogue of one call, on its own thread: "AT", the dial and
// its result, then the carrier watched while connected; more digits and
// the hang-up when asked.  Every wait is bounded and wakes for a request.
#include <cstring>

#include "tapi32_internal.h"
#include "tapi32_results.h"

namespace qor::tapi {
namespace {

constexpr DWORD kSliceMs = 20;
constexpr DWORD kCarrierPollMs = 100;
// A line end after CONNECT that has not come yet is waited for this long.
constexpr DWORD kLineEndMs = 200;
constexpr DWORD kGuardMargin = 250;

class Dialogue {
 public:
  explicit Dialogue(Call& call) : call_(call) {}
  void run();

 private:
  bool send(const std::string& text);
  // Reads one result line within the limit; Result::none on the limit
  // or when a request (drop) or the end came first.
  Result awaitResult(DWORD limitMs);
  bool readByte(char* c);
  // True when a request other than `allowed` is pending (or the end).
  bool interrupted();
  bool takeRequest(Request* request, LONG* id, std::string* digits);
  void connected();
  void dialMore(LONG id, const std::string& digits);
  void hangUp(bool wasConnected);
  // "+++" between guard times: true when the modem answered OK.
  bool escape();
  void drop(LONG id);
  // Sleeps up to ms, waking early for a request; true when woken.
  bool pause(DWORD ms);

  // The call ends without a drop (line closed, application shut down):
  // a call still up is hung up.
  void abandon();

  Call& call_;
  ResultLines lines_;
  bool hangingUp_ = false;  // a hang-up runs to its end
};

bool Dialogue::send(const std::string& text) {
  DWORD put = 0;
  return WriteFile(call_.tty, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
         put == text.size();
}

bool Dialogue::readByte(char* c) {
  DWORD got = 0;
  return ReadFile(call_.tty, c, 1, &got, nullptr) && got == 1;
}

bool Dialogue::interrupted() {
  std::lock_guard lock(call_.mutex);
  return (call_.quit && !hangingUp_) || call_.request == Request::drop;
}

bool Dialogue::pause(DWORD ms) {
  if (interrupted()) return true;
  return WaitForSingleObject(call_.wake, ms) == WAIT_OBJECT_0 || interrupted();
}

Result Dialogue::awaitResult(DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (interrupted()) return Result::none;
    char c;
    while (readByte(&c)) {
      const Result result = lines_.take(c);
      if (result == Result::none) continue;
      if (result == Result::connect && c == '\r') {
        // The line end's LF belongs to the result, not to the data after it.
        const DWORD at = GetTickCount();
        while (!readByte(&c) && GetTickCount() - at < kLineEndMs) Sleep(kSliceMs / 4);
      }
      return result;
    }
    if (GetTickCount() - start >= limitMs) return Result::none;
    pause(kSliceMs);
  }
}

bool Dialogue::takeRequest(Request* request, LONG* id, std::string* digits) {
  std::lock_guard lock(call_.mutex);
  if (call_.quit) {
    *request = Request::none;
    return false;
  }
  *request = call_.request;
  *id = call_.requestId;
  *digits = call_.digits;
  call_.request = Request::none;
  call_.requestId = 0;
  return true;
}

bool Dialogue::escape() {
  // The guard times are the modem's to measure: the one before is kept
  // with a margin, the one after ends with the modem's OK (or twice the
  // guard time, when another reader of the line took the OK).
  Sleep(kGuardMs + kGuardMargin);
  send("+++");
  return awaitResult(2 * kGuardMs + kGuardMargin) == Result::ok;
}

void Dialogue::hangUp(bool wasConnected) {
  hangingUp_ = true;
  if (call_.modemLines) {
    EscapeCommFunction(call_.tty, CLRDTR);
    Sleep(kDtrDropMs);
    EscapeCommFunction(call_.tty, SETDTR);
    hangingUp_ = false;
    return;
  }
  if (wasConnected) escape();
  send("ATH\r");
  hangingUp_ = false;
}

void Dialogue::abandon() {
  const Phase phase = call_.phase;
  if (phase == Phase::dialling || phase == Phase::connected) hangUp(phase == Phase::connected);
  call_.phase = Phase::idle;
}

void Dialogue::drop(LONG id) {
  const Phase phase = call_.phase;
  if (phase == Phase::dialling || phase == Phase::connected) hangUp(phase == Phase::connected);
  call_.phase = Phase::idle;
  postCallState(call_, LINECALLSTATE_IDLE, 0);
  postReply(*call_.app, id, 0);
}

void Dialogue::dialMore(LONG id, const std::string& digits) {
  // Back to commands, the digits dialled with ';' (stay in commands), online again.
  escape();
  send("ATDT" + digits + ";\r");
  const Result result = awaitResult(call_.answerMs);
  if (result == Result::ok) send("ATO\r");
  const bool ok = result == Result::ok || result == Result::connect;
  postReply(*call_.app, id, ok ? 0 : LINEERR_OPERATIONFAILED);
}

void Dialogue::connected() {
  call_.phase = Phase::connected;
  postCallState(call_, LINECALLSTATE_CONNECTED, 0);
  for (;;) {
    WaitForSingleObject(call_.wake, kCarrierPollMs);
    Request request;
    LONG id = 0;
    std::string digits;
    if (!takeRequest(&request, &id, &digits)) return abandon();
    if (request == Request::drop) return drop(id);
    if (request == Request::dial) dialMore(id, digits);
    DWORD status = 0;
    if (GetCommModemStatus(call_.tty, &status) && !(status & MS_RLSD_ON)) {
      // The far end hung up.
      call_.phase = Phase::ended;
      postCallState(call_, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
      break;
    }
  }
  // Ended: only a drop (or the end of the call) is left to wait for.
  for (;;) {
    Request request;
    LONG id = 0;
    std::string digits;
    if (!takeRequest(&request, &id, &digits)) return abandon();
    if (request == Request::drop) return drop(id);
    if (request == Request::dial) postReply(*call_.app, id, LINEERR_INVALCALLSTATE);
    WaitForSingleObject(call_.wake, INFINITE);
  }
}

void Dialogue::run() {
  postCallState(call_, LINECALLSTATE_DIALING, 0);
  Result result = Result::none;
  if (send("AT\r")) result = awaitResult(call_.answerMs);
  if (result == Result::ok) {
    postCallState(call_, LINECALLSTATE_PROCEEDING, 0);
    result = send("ATDT" + call_.number + "\r") ? awaitResult(call_.answerMs) : Result::error;
  } else if (result != Result::none) {
    result = Result::error;  // the modem refused to start
  }
  if (result == Result::connect) return connected();
  Request request;
  LONG id = 0;
  std::string digits;
  if (!interrupted()) {
    call_.phase = Phase::ended;
    if (result == Result::none) hangUp(false);  // silence: stop the dial
    postCallState(call_, LINECALLSTATE_DISCONNECTED, disconnectMode(result));
  }
  for (;;) {
    if (!takeRequest(&request, &id, &digits)) return abandon();
    if (request == Request::drop) return drop(id);
    if (request == Request::dial) postReply(*call_.app, id, LINEERR_INVALCALLSTATE);
    WaitForSingleObject(call_.wake, INFINITE);
  }
}

}  // namespace

DWORD WINAPI callWorker(LPVOID parameter) {
  Dialogue(*static_cast<Call*>(parameter)).run();
  return 0;
}

}  // namespace qor::tapi
