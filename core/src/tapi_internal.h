// Dialling through TAPI32: the bound line calls, the library-wide line
// application, and what the dial, the callback and the hang-up share.
#pragma once

#include "core_internal.h"
#include "tapi.h"

namespace qor::core::tapi {

// The twelve calls, bound by name from TAPI32.DLL (all of them or none).
struct Calls {
  HMODULE module = nullptr;
#define QOR_TAPI_POINTER(name, parameters) decltype(&::name) name = nullptr;
  QOR_TAPI_LINE_CALLS(QOR_TAPI_POINTER)
#undef QOR_TAPI_POINTER
};
Calls& calls();
bool available();

// The line application (from the first dial to the unload).
struct Application {
  HLINEAPP handle = 0;
  DWORD devices = 0;
  DWORD version = 0;
};
Application& application();

// A call that keeps failing is tried this often.
constexpr int kTries = 10;
// The longest wait for a request's reply; past it the request has failed.
constexpr DWORD kReplyLimitMs = 30000;
// Address bytes copied into the call parameters (and dialled), the
// terminator not counted.
constexpr size_t kMaxNumber = 255;
// The call parameters block: its size and where the number goes.
constexpr DWORD kCallParamsSize = 368;
constexpr DWORD kNumberOffset = 112;
constexpr DWORD kNumberSize = 256;
// The block lineGetID fills with the modem's handle and name.
constexpr DWORD kDeviceIdSize = 284;

// Per port: the device has been given up for a call and not taken back;
// the call has been connected.
// A hang-up is under way (its waits dispatch TAPI's notices, which must
// not start another).
struct PortCall {
  bool lent = false;
  bool connected = false;
  bool hangingUp = false;
};
PortCall& portCall(const PortRecord* port);

// Waits for the reply to a request (a positive id; anything else is
// returned as it is); the reply's result, or LINEERR_OPERATIONFAILED when
// none came within the limit.
LONG awaitReply(PortRecord* port, LONG request);
// Gives up the port's device (the receive thread lets go of it first).
void lendDevice(PortRecord* port);
// Makes `device` the port's handle and applies the settings in force
// before (`before`) and the port's flow to it.
void takeDevice(PortRecord* port, HANDLE device, const DCB& before);
// Drops and frees the call and closes the line, each bounded; tapiActive
// ends at 0.
void hangUp(PortRecord* port);

}  // namespace qor::core::tapi
