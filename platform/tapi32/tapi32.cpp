// The module "TAPI32.DLL": line devices that are Hayes-compatible modems on
// the COM ports' ttys, with the twelve line calls a data-modem caller
// binds by name.  Applications, lines and calls live in tables under one
// lock; each call has a worker thread that talks to its modem (see
// tapi32_modem.cpp) and posts its notices to the initialising thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "handles.h"
#include "tapi32_internal.h"

namespace qor::tapi {
namespace {

// Applications, lines and calls are found by handle in three tables, and each call's modem is
// driven by its own worker thread. lineInitialize makes a hidden window, lineOpen records a line,
// and lineMakeCall opens the tty and starts the worker. Later requests reach the worker through
// ask, which fills the call's request slot and sets its wake event. Results come back through
// post, which queues a notice and a window message, and noticeProc then runs the callback.
// Teardown takes calls out of the table under the lock, then stops their workers without it.
constexpr char kNoticeClass[] = "QorTapiNotices";

// What lineOpen was given; lineMakeCall copies it into the call. The shared pointer keeps the
// application alive while the line is open.
struct Line {
  std::shared_ptr<App> app;
  DWORD device = 0;
  DWORD_PTR instance = 0;
};

// Guards the three tables and gNextHandle. It is released before a worker is waited for or a
// callback runs.
std::mutex gMutex;
std::map<HLINEAPP, std::shared_ptr<App>> gApps;
std::map<HLINE, Line> gLines;
std::map<HCALL, std::shared_ptr<Call>> gCalls;
DWORD gNextHandle = 0;
std::atomic<LONG> gNextRequest{0};

// The caller holds gMutex. Applications, lines and calls draw from one counter, and 0 is skipped
// on wrap-around: after 0xFFFFFFFF comes 1. takeCalls relies on 0 not being a line.
DWORD newHandle() { return ++gNextHandle == 0 ? ++gNextHandle : gNextHandle; }

// Ids must stay positive, since callers read negative results as errors. After 0x7FFFFFFF the
// counter wraps to a negative value and restarts at 1.
LONG newRequest() {
  LONG id = ++gNextRequest;
  if (id <= 0) {
    gNextRequest = 1;
    id = 1;
  }
  return id;
}

// Returns a shared owner, so the application outlives its removal from the table while the caller
// still uses it.
std::shared_ptr<App> findApp(HLINEAPP handle) {
  std::lock_guard lock(gMutex);
  auto it = gApps.find(handle);
  return it == gApps.end() ? nullptr : it->second;
}

std::shared_ptr<Call> findCall(HCALL handle) {
  std::lock_guard lock(gMutex);
  auto it = gCalls.find(handle);
  return it == gCalls.end() ? nullptr : it->second;
}

// Runs one queued notice of the application per posted message.
LRESULT CALLBACK noticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != TAPI_NOTICE_MESSAGE) return DefWindowProc(hwnd, message, wParam, lParam);
  // The message carries a handle, not a pointer, so one that arrives after lineShutdown finds no
  // application and is dropped.
  std::shared_ptr<App> app = findApp(static_cast<HLINEAPP>(wParam));
  if (!app) return 0;
  Notice notice{};
  {
    std::lock_guard lock(app->mutex);
    if (app->notices.empty()) return 0;
    // The notice is copied and removed under the lock, but the callback runs after its release, so
    // it may itself make line calls that queue more notices.
    notice = app->notices.front();
    app->notices.pop_front();
  }
  app->callback(notice.device, notice.message, notice.instance, notice.param1, notice.param2,
                notice.param3);
  return 0;
}

// The notice window's class, registered while an application is
// initialised (the module may be unloaded and loaded again in between).
bool registerNoticeClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = noticeProc;
  wc.lpszClassName = kNoticeClass;
  if (RegisterClass(&wc) != 0) return true;
  // Left by an earlier load of this module: its procedure may be gone.
  UnregisterClass(kNoticeClass, nullptr);
  return RegisterClass(&wc) != 0;
}

DWORD answerLimit() {
  const char* text = std::getenv("QOR_TAPI_WAIT_MS");
  if (text == nullptr || *text == '\0') return kDefaultAnswerMs;
  const long value = std::strtol(text, nullptr, 10);
  // A value of 500 gives 500 ms. Text without a leading number, zero, negatives and anything from
  // 86400000 (24 hours) up fall back to the default.
  return value > 0 && value < 24L * 3600 * 1000 ? static_cast<DWORD>(value) : kDefaultAnswerMs;
}

// Opens the tty of the device's COM port, held exclusively as ports are.
HANDLE openModem(DWORD device) {
  char name[16];
  // Device 0 is COM1. The device prefix is the form that Windows port names above COM9 need.
  std::snprintf(name, sizeof name, "\\\\.\\COM%u", static_cast<unsigned>(device + 1));
  HANDLE tty = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
  if (tty == INVALID_HANDLE_VALUE) return nullptr;
  COMMTIMEOUTS immediate{};
  // With the other timeouts zero, MAXDWORD makes a read return at once with whatever bytes have
  // arrived, even none.
  immediate.ReadIntervalTimeout = MAXDWORD;
  SetCommTimeouts(tty, &immediate);
  EscapeCommFunction(tty, SETDTR);
  EscapeCommFunction(tty, SETRTS);
  return tty;
}

// Decides how the call can be hung up; a failed query counts as having no control lines.
bool hasModemLines(HANDLE tty) {
  COMMPROP props{};
  return GetCommProperties(tty, &props) && (props.dwProvCapabilities & PCF_DTRDSR) != 0;
}

// Stops the call's worker, closes its tty and forgets it.
void endCall(const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(call->mutex);
    // Set before the wake event, so that the woken worker sees it.
    call->quit = true;
  }
  SetEvent(call->wake);
  if (call->thread) {
    // The worker uses the call through a raw pointer, so the tty and the event are closed only
    // after it has ended. The wait has no limit, which is why the callers hold no table lock here.
    WaitForSingleObject(call->thread, INFINITE);
    CloseHandle(call->thread);
    call->thread = nullptr;
  }
  if (call->tty) CloseHandle(call->tty);
  call->tty = nullptr;
  CloseHandle(call->wake);
  call->wake = nullptr;
}

// Takes the calls of a line (or, with line 0, of an application) out of
// the table.
std::vector<std::shared_ptr<Call>> takeCalls(HLINE line, const App* app) {
  std::vector<std::shared_ptr<Call>> taken;
  std::lock_guard lock(gMutex);
  for (auto it = gCalls.begin(); it != gCalls.end();) {
    if ((line != 0 && it->second->line == line) || (line == 0 && it->second->app.get() == app)) {
      taken.push_back(it->second);
      it = gCalls.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

// A request handed to the call's worker.
LONG ask(HCALL handle, Request request, const std::string& digits) {
  std::shared_ptr<Call> call = findCall(handle);
  if (!call) return LINEERR_INVALCALLHANDLE;
  const LONG id = newRequest();
  {
    std::lock_guard lock(call->mutex);
    // The slot holds one request. A dial is refused while another waits there, but a drop takes
    // the slot regardless.
    if (call->request != Request::none && request == Request::dial) return LINEERR_INVALCALLSTATE;
    call->request = request;
    call->requestId = id;
    call->digits = digits;
  }
  SetEvent(call->wake);
  return id;
}

// A carriage return or line feed in the number would end the modem's dial command early, so both
// are refused.
bool validAddress(LPCSTR address) {
  return address != nullptr && *address != '\0' && std::strlen(address) <= kMaxAddress &&
         std::strpbrk(address, "\r\n") == nullptr;
}

}  // namespace

void post(App& app, const Notice& notice) {
  {
    std::lock_guard lock(app.mutex);
    // Queued before the message is posted, so the window procedure finds the notice when the
    // message arrives. Each notice gets one message.
    app.notices.push_back(notice);
  }
  PostMessage(app.window, TAPI_NOTICE_MESSAGE, app.handle, 0);
}

void postCallState(Call& call, DWORD state, DWORD mode) {
  post(*call.app,
       Notice{call.handle, LINE_CALLSTATE, call.instance, state, mode, LINECALLPRIVILEGE_NONE});
}

void postReply(App& app, LONG requestId, LONG result) {
  // The inner cast stops sign extension: 0x80000048 arrives as that value in a 64-bit parameter,
  // not as 0xFFFFFFFF80000048.
  post(app, Notice{0, LINE_REPLY, 0, static_cast<DWORD_PTR>(requestId),
                   static_cast<DWORD_PTR>(static_cast<DWORD>(result)), 0});
}

}  // namespace qor::tapi

using namespace qor::tapi;

LONG lineInitialize(LPHLINEAPP app, HINSTANCE, LINECALLBACK callback, LPCSTR, LPDWORD deviceCount) {
  if (app == nullptr || callback == nullptr || deviceCount == nullptr) return LINEERR_INVALPOINTER;
  bool first;
  {
    std::lock_guard lock(gMutex);
    first = gApps.empty();
  }
  if (first && !registerNoticeClass()) return LINEERR_OPERATIONFAILED;
  auto made = std::make_shared<App>();
  made->callback = callback;
  // The window belongs to the calling thread, so that thread must run a message loop to receive
  // callbacks.
  made->window =
      CreateWindowEx(0, kNoticeClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (made->window == nullptr) return LINEERR_NOMEM;
  {
    std::lock_guard lock(gMutex);
    made->handle = newHandle();
    gApps[made->handle] = made;
  }
  *app = made->handle;
  *deviceCount = kDeviceCount;
  return 0;
}

LONG lineShutdown(HLINEAPP handle) {
  std::shared_ptr<App> app;
  {
    std::lock_guard lock(gMutex);
    auto it = gApps.find(handle);
    if (it == gApps.end()) return LINEERR_INVALAPPHANDLE;
    app = it->second;
    // Out of the table first: the handle stops working and notices still in the message queue are
    // ignored.
    gApps.erase(it);
    for (auto line = gLines.begin(); line != gLines.end();) {
      line = line->second.app == app ? gLines.erase(line) : std::next(line);
    }
  }
  // The workers post to the application's window, so they are stopped before it is destroyed. A
  // window can be destroyed only by its own thread, so shutdown belongs on the thread that
  // initialised.
  for (const auto& call : takeCalls(0, app.get())) endCall(call);
  DestroyWindow(app->window);
  bool last;
  {
    std::lock_guard lock(gMutex);
    last = gApps.empty();
  }
  if (last) UnregisterClass(kNoticeClass, nullptr);
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                             LPDWORD version, LPLINEEXTENSIONID extension) {
  if (!findApp(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= kDeviceCount) return LINEERR_BADDEVICEID;
  if (version == nullptr) return LINEERR_INVALPOINTER;
  // The caller's range must include 1.4: 0x00010003 to 0x00020000 is accepted, while a low bound
  // of 0x00010005 is refused.
  if (lowVersion > TAPI_VERSION_1_4 || highVersion < TAPI_VERSION_1_4) {
    return LINEERR_INCOMPATIBLEAPIVERSION;
  }
  *version = TAPI_VERSION_1_4;
  if (extension != nullptr) *extension = LINEEXTENSIONID{};
  return 0;
}

LONG lineOpen(HLINEAPP appHandle, DWORD device, LPHLINE line, DWORD version, DWORD,
              DWORD_PTR instance, DWORD, DWORD mediaModes, LPLINECALLPARAMS) {
  std::shared_ptr<App> app = findApp(appHandle);
  if (!app) return LINEERR_INVALAPPHANDLE;
  if (device >= kDeviceCount) return LINEERR_BADDEVICEID;
  if (line == nullptr) return LINEERR_INVALPOINTER;
  if (version != TAPI_VERSION_1_4) return LINEERR_INCOMPATIBLEAPIVERSION;
  // Accepts no media mode or data modem alone; 0x14 is refused because of its extra bit. The port
  // is not opened here but in lineMakeCall, so opening a line does not show that a modem is there.
  if (mediaModes != 0 && (mediaModes & ~static_cast<DWORD>(LINEMEDIAMODE_DATAMODEM)) != 0) {
    return LINEERR_INVALMEDIAMODE;
  }
  std::lock_guard lock(gMutex);
  const HLINE handle = newHandle();
  gLines[handle] = Line{app, device, instance};
  *line = handle;
  return 0;
}

LONG lineClose(HLINE handle) {
  {
    std::lock_guard lock(gMutex);
    // The line goes first, so a later lineMakeCall on this handle fails, and then its calls are
    // ended.
    if (gLines.erase(handle) == 0) return LINEERR_INVALLINEHANDLE;
  }
  for (const auto& call : takeCalls(handle, nullptr)) endCall(call);
  return 0;
}

LONG lineSetStatusMessages(HLINE handle, DWORD, DWORD) {
  std::lock_guard lock(gMutex);
  // Only the handle is checked; the requested states do not filter what is posted.
  return gLines.count(handle) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineMakeCall(HLINE lineHandle, LPHCALL callHandle, LPCSTR address, DWORD, LPLINECALLPARAMS) {
  Line line;
  {
    std::lock_guard lock(gMutex);
    auto it = gLines.find(lineHandle);
    if (it == gLines.end()) return LINEERR_INVALLINEHANDLE;
    line = it->second;
    for (const auto& [handle, call] : gCalls) {
      // A disconnected call still counts until lineDeallocateCall removes it.
      if (call->line == lineHandle) return LINEERR_CALLUNAVAIL;  // one call a line
    }
  }
  if (callHandle == nullptr) return LINEERR_INVALPOINTER;
  if (!validAddress(address)) return LINEERR_INVALADDRESS;
  HANDLE tty = openModem(line.device);
  if (tty == nullptr) return LINEERR_RESOURCEUNAVAIL;
  auto call = std::make_shared<Call>();
  call->line = lineHandle;
  call->device = line.device;
  call->instance = line.instance;
  call->app = line.app;
  call->tty = tty;
  call->modemLines = hasModemLines(tty);
  call->number = address;
  call->answerMs = answerLimit();
  // An auto-reset event, initially unset: setting it releases one wait of the worker.
  call->wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const LONG id = newRequest();
  {
    std::lock_guard lock(gMutex);
    call->handle = newHandle();
    gCalls[call->handle] = call;
  }
  *callHandle = call->handle;
  // The request is taken: its reply comes before any state of the call.
  postReply(*call->app, id, 0);
  DWORD threadId = 0;
  // The worker gets a raw pointer. It stays valid because whatever takes a call out of the table
  // passes it to endCall, which waits for the thread.
  call->thread =
      call->wake ? CreateThread(nullptr, 0, callWorker, call.get(), 0, &threadId) : nullptr;
  // The success reply is already queued, so a failed start is reported as a disconnected state,
  // not as an error result.
  if (call->thread == nullptr)
    postCallState(*call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNKNOWN);
  return id;
}

LONG lineDial(HCALL call, LPCSTR address, DWORD) {
  if (!validAddress(address))
    return findCall(call) ? LINEERR_INVALADDRESS : LINEERR_INVALCALLHANDLE;
  std::shared_ptr<Call> found = findCall(call);
  // An unknown handle passes this test and is reported by ask.
  if (found && found->phase != Phase::connected) return LINEERR_INVALCALLSTATE;
  return ask(call, Request::dial, address);
}

LONG lineDrop(HCALL call, LPCSTR, DWORD) {
  std::shared_ptr<Call> found = findCall(call);
  if (found && found->phase == Phase::idle) return LINEERR_INVALCALLSTATE;
  return ask(call, Request::drop, "");
}

LONG lineDeallocateCall(HCALL handle) {
  std::shared_ptr<Call> call;
  {
    std::lock_guard lock(gMutex);
    auto it = gCalls.find(handle);
    if (it == gCalls.end()) return LINEERR_INVALCALLHANDLE;
    call = it->second;
    gCalls.erase(it);
  }
  // Blocks until the worker ends. Handles given out by lineGetID are separate and stay open for
  // their owner to close.
  endCall(call);
  return 0;
}

LONG lineGetCallStatus(HCALL handle, LPLINECALLSTATUS status) {
  std::shared_ptr<Call> call = findCall(handle);
  if (!call) return LINEERR_INVALCALLHANDLE;
  if (status == nullptr) return LINEERR_INVALPOINTER;
  if (status->dwTotalSize < sizeof(LINECALLSTATUS)) return LINEERR_STRUCTURETOOSMALL;
  // Saved because the clearing below would wipe the size the caller passed in.
  const DWORD total = status->dwTotalSize;
  std::memset(status, 0, sizeof(LINECALLSTATUS));
  status->dwTotalSize = total;
  status->dwNeededSize = sizeof(LINECALLSTATUS);
  status->dwUsedSize = sizeof(LINECALLSTATUS);
  switch (call->phase.load()) {
    case Phase::dialling:
      status->dwCallState = LINECALLSTATE_DIALING;
      break;
    case Phase::connected:
      status->dwCallState = LINECALLSTATE_CONNECTED;
      break;
    case Phase::ended:
      status->dwCallState = LINECALLSTATE_DISCONNECTED;
      break;
    case Phase::idle:
      status->dwCallState = LINECALLSTATE_IDLE;
      break;
  }
  status->dwCallPrivilege = LINECALLPRIVILEGE_NONE;
  return 0;
}

LONG lineGetID(HLINE, DWORD, HCALL handle, DWORD select, LPVARSTRING id, LPCSTR deviceClass) {
  if (select != LINECALLSELECT_CALL) return LINEERR_INVALPARAM;
  std::shared_ptr<Call> call = findCall(handle);
  if (!call) return LINEERR_INVALCALLHANDLE;
  if (id == nullptr || deviceClass == nullptr) return LINEERR_INVALPOINTER;
  if (std::strcmp(deviceClass, "comm/datamodem") != 0) return LINEERR_INVALDEVICECLASS;
  if (id->dwTotalSize < sizeof(VARSTRING)) return LINEERR_STRUCTURETOOSMALL;
  char name[16];
  const int nameLength =
      std::snprintf(name, sizeof name, "COM%u", static_cast<unsigned>(call->device + 1));
  // For COM1 in a 64-bit build this is 24 + 8 + 4 + 1 = 37 bytes: the header, the handle, the name
  // and its terminator.
  const DWORD needed = sizeof(VARSTRING) + sizeof(HANDLE) + static_cast<DWORD>(nameLength) + 1;
  id->dwNeededSize = needed;
  id->dwStringFormat = STRINGFORMAT_BINARY;
  // A block that holds only the header still succeeds and learns the needed size, so the caller
  // can enlarge it and ask again. This comes before the state check, so the size can be asked
  // before the call connects.
  if (id->dwTotalSize < needed) {
    id->dwUsedSize = sizeof(VARSTRING);
    id->dwStringSize = 0;
    id->dwStringOffset = 0;
    return 0;
  }
  if (call->phase != Phase::connected || call->tty == nullptr) return LINEERR_INVALCALLSTATE;
  // A second handle of the same device, for the caller to close.
  std::shared_ptr<qor::platform::KernelObject> device = qor::platform::findObject(call->tty);
  HANDLE copy = device ? qor::platform::insertObject(device) : nullptr;
  if (copy == nullptr) return LINEERR_OPERATIONFAILED;
  BYTE* data = reinterpret_cast<BYTE*>(id) + sizeof(VARSTRING);
  // Copied as bytes because the block is only sure to have DWORD alignment. The handle fills
  // offsets 24 to 31 in a 64-bit build and the name starts at 32.
  std::memcpy(data, &copy, sizeof copy);
  std::memcpy(data + sizeof copy, name, static_cast<size_t>(nameLength) + 1);
  id->dwUsedSize = needed;
  id->dwStringOffset = sizeof(VARSTRING);
  id->dwStringSize = needed - sizeof(VARSTRING);
  return 0;
}
