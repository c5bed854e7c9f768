// Placing a data-modem call through TAPI on the port's own line device,
// waiting for TAPI's replies, and the line callback that reports the
// call's connect or failure to the dialler.
#include <cstring>

#include "tapi_internal.h"

namespace qor::core::tapi {
namespace {

constexpr DWORD kLineStates = 0xBFFFFF;
constexpr DWORD kAddressStates = 0x1FF;
constexpr DWORD kIdleWaitMs = 20;

// lineInitialize, tried again while TAPI reports that it is reinitialising.
bool initialise() {
  Application& app = application();
  if (app.handle != 0) return true;
  for (int i = 0; i < kTries; ++i) {
    HLINEAPP handle = 0;
    DWORD devices = 0;
    const LONG result =
        calls().lineInitialize(&handle, QorThisModule(), lineCallbackFunc, "QOR", &devices);
    if (result == 0 && handle != 0) {
      app.handle = handle;
      app.devices = devices;
      return true;
    }
    if (result != LINEERR_REINIT) return false;
    Sleep(kIdleWaitMs);
  }
  return false;
}

// The number as dialled: at most kMaxNumber bytes.
void boundedNumber(LPCSTR number, char (&out)[kNumberSize]) {
  const size_t length = strnlen(number, kMaxNumber);
  std::memcpy(out, number, length);
  out[length] = '\0';
}

// Dials more digits on the port's call.
BOOL dialMore(PortRecord* port, LPCSTR digits) {
  char dialled[kNumberSize];
  boundedNumber(digits, dialled);
  const LONG request = calls().lineDial(port->tapiCall, dialled, 0);
  if (request < 0) {
    calls().lineClose(port->tapiLine);
    port->tapiLine = 0;
    port->tapiCall = 0;  // the line's call went with it
    return FALSE;
  }
  return awaitReply(port, request) >= 0 ? TRUE : FALSE;
}

BOOL placeCall(PortRecord* port, LPCSTR number) {
  if (!available()) tapiLoad();
  if (!available() || !initialise()) return FALSE;
  // The port's own line device: COMn is device n - 1.
  const DWORD device = static_cast<DWORD>(portIndex(port));
  Application& app = application();
  if (device >= app.devices) return FALSE;
  DWORD version = 0;
  LINEEXTENSIONID extension{};
  if (calls().lineNegotiateAPIVersion(app.handle, device, TAPI_VERSION_1_4, TAPI_VERSION_1_4,
                                      &version, &extension) != 0) {
    return FALSE;
  }
  app.version = version;
  lendDevice(port);
  port->tapiActive = 1;
  portCall(port).connected = false;
  HLINE line = 0;
  if (calls().lineOpen(app.handle, device, &line, version, 0, 0, LINECALLPRIVILEGE_NONE,
                       LINEMEDIAMODE_DATAMODEM, nullptr) != 0) {
    return FALSE;
  }
  port->tapiLine = line;
  if (calls().lineSetStatusMessages(line, kLineStates, kAddressStates) != 0) return FALSE;

  alignas(8) BYTE block[kCallParamsSize] = {};
  auto* params = reinterpret_cast<LINECALLPARAMS*>(block);
  params->dwTotalSize = kCallParamsSize;
  params->dwBearerMode = LINEBEARERMODE_VOICE;
  params->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
  params->dwCallParamFlags = LINECALLPARAMFLAGS_IDLE;
  params->dwAddressMode = LINEADDRESSMODE_ADDRESSID;
  params->dwAddressID = 0;
  char dialled[kNumberSize];
  boundedNumber(number, dialled);
  std::memcpy(block + kNumberOffset, dialled, std::strlen(dialled) + 1);
  params->dwDisplayableAddressSize = kNumberSize;
  params->dwDisplayableAddressOffset = kNumberOffset;

  HCALL call = 0;
  const LONG request = calls().lineMakeCall(line, &call, dialled, 0, params);
  if (request < 0) {
    calls().lineClose(line);
    port->tapiLine = 0;
    return FALSE;
  }
  port->tapiCall = call;
  // A request TAPI answers with an error (or not at all) has failed: the
  // port waits for ResetTerminal as after any failed step.
  return awaitReply(port, request) >= 0 ? TRUE : FALSE;
}

PortRecord* portOfCall(DWORD call) {
  PortRecord* table = portTable();
  if (!table || call == 0) return nullptr;
  for (int i = 0; i < kMaxPorts; ++i) {
    if (table[i].tapiActive && table[i].tapiCall == call) return &table[i];
  }
  return nullptr;
}

void callConnected(PortRecord* port) {
  const DCB before = port->dcb;
  alignas(8) BYTE block[kDeviceIdSize] = {};
  auto* id = reinterpret_cast<VARSTRING*>(block);
  id->dwTotalSize = kDeviceIdSize;
  HANDLE device = nullptr;
  if (calls().lineGetID(port->tapiLine, 0, port->tapiCall, LINECALLSELECT_CALL, id,
                        "comm/datamodem") == 0 &&
      id->dwStringSize >= sizeof(HANDLE) && id->dwStringOffset >= sizeof(VARSTRING) &&
      id->dwStringOffset <= kDeviceIdSize - sizeof(HANDLE)) {
    std::memcpy(&device, block + id->dwStringOffset, sizeof device);
  }
  if (device == INVALID_HANDLE_VALUE) device = nullptr;
  portCall(port).connected = true;
  if (device) takeDevice(port, device, before);
  SendMessage(port->tapiWindow, CORE_TAPI_CONNECTED, 0, 0);
}

void callState(DWORD call, DWORD_PTR state) {
  PortRecord* port = portOfCall(call);
  if (!port) return;
  // A call that our own hang-up is ending is not reported.
  const PortCall& ours = portCall(port);
  if (ours.hangingUp) return;
  if (state == LINECALLSTATE_CONNECTED) {
    if (!ours.connected) callConnected(port);
    return;
  }
  if (state != LINECALLSTATE_DISCONNECTED || ours.connected) return;
  // A call that ends before it connected, whatever the reason (busy, no
  // answer, no dial tone, silence), is reported as busy: the dialler
  // redials or gives up as for a busy line.
  HWND dialler = port->tapiWindow;
  hangUp(port);
  SendMessage(dialler, CORE_TAPI_BUSY, 0, 0);
}

void reply(DWORD_PTR request, DWORD_PTR result) {
  PortRecord* table = portTable();
  if (!table) return;
  for (int i = 0; i < kMaxPorts; ++i) {
    PortRecord& port = table[i];
    if (port.tapiWaiting && static_cast<DWORD_PTR>(static_cast<DWORD>(port.tapiReply)) == request) {
      port.tapiWaiting = 0;
      port.tapiReply = static_cast<int32_t>(static_cast<DWORD>(result));
      return;
    }
  }
}

}  // namespace

LONG awaitReply(PortRecord* port, LONG request) {
  if (request <= 0) return request;
  port->tapiReply = request;
  port->tapiWaiting = 1;
  const DWORD start = GetTickCount();
  while (port->tapiWaiting) {
    if (GetTickCount() - start >= kReplyLimitMs) {
      port->tapiWaiting = 0;
      return LINEERR_OPERATIONFAILED;
    }
    // The window processes one message, unless it is inside a loop of its
    // own; then TAPI's notices are taken here.
    if (port->window && IsWindow(port->window)) {
      SendMessage(port->window, WM_COMMAND, CORE_TAPI_WAIT, 0);
    }
    if (!port->tapiWaiting) break;
    MSG msg;
    if (PeekMessage(&msg, nullptr, TAPI_NOTICE_MESSAGE, TAPI_NOTICE_MESSAGE, PM_REMOVE)) {
      DispatchMessage(&msg);
      continue;
    }
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_POSTMESSAGE) ==
        WAIT_OBJECT_0) {
      Sleep(1);  // other messages wait for the window's own loop
    }
  }
  return port->tapiReply;
}

}  // namespace qor::core::tapi

using namespace qor::core;
using namespace qor::core::tapi;

BOOL TAPIDial(PortRecord* port, HWND window, LPCSTR number) {
  port = checkedPort(port);
  if (!port || isNetwork(port) || !port->open || number == nullptr) return FALSE;
  port->tapiWindow = window;
  if (port->tapiActive && port->tapiCall) return dialMore(port, number);
  // What is left of a failed dial goes before the next one.
  if (port->tapiActive) hangUp(port);
  return placeCall(port, number);
}

void lineCallbackFunc(DWORD device, DWORD message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2,
                      DWORD_PTR) {
  switch (message) {
    case LINE_CALLSTATE:
      callState(device, param1);
      break;
    case LINE_REPLY:
      reply(param1, param2);
      break;
    default:
      break;
  }
}
