// Fuzz target of the dialler's reading of the modem's result lines: a
// dialler over a stand-in terminal window (which takes every command and
// applies every entry's settings) is given the input as received
// characters, with the one-second notices and the core's connect and TAPI
// notices among them, so it walks its states and waits.
//
// Input: a set-up byte (bits 0-1 entries - 1 (at most 3), bit 2 the retry
// digit, bit 3 an empty initialisation string, bit 4 ConnectNext, bit 5 a
// network session, bit 6 the modem's answer strings from the input, bit 7
// a redial time of 0); with bit 6, the OK, CONNECT and BUSY1 strings, each
// ending at a 0x1F byte; then the received characters, where 0xFF is
// followed by a notice: its low three bits 0 the timer, 1 a connection, 2
// a failed connection, 3 TAPI connected, 4 TAPI busy, 5 the carrier lost
// (next entry), 6 cancel, 7 the character 0xFF itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core.h"
#include "directory/dial_request.h"
#include "directory/dialer.h"
#include "scratch_folder.h"
#include "shell/home.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/commands.h"
#include "win.h"
#include "win/winsock.h"

namespace {

constexpr uint8_t kNotice = 0xFF;
constexpr int kNetworkSession = 6;
HWND standIn = nullptr;

LRESULT CALLBACK standInProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) return LOWORD(wParam) == CMD_APPLY_ENTRY_SETTINGS ? 1 : 0;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void pumpQueued() {
  MSG msg;
  for (int n = 0; n < 256 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Copies the input up to the next 0x1F into a setting of `size` bytes.
void takeSetting(const uint8_t*& data, const uint8_t* end, char* setting, size_t size) {
  std::string text;
  while (data < end && *data != 0x1F) text.push_back(static_cast<char>(*data++));
  if (data < end) ++data;
  copyBounded(setting, text.c_str(), static_cast<int>(size));
}

void check(const DialerWindow* d) {
  if (d->state() < 0 || d->state() >= kDialStateCount) __builtin_trap();
  if (d->waitMode() < DIAL_WAIT_NONE || d->waitMode() > DIAL_WAIT_NETWORK) __builtin_trap();
  if (d->request() != nullptr &&
      (d->current() < 0 || d->current() >= d->request()->count || d->request()->remaining < 0 ||
       d->request()->remaining > d->request()->count)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string& folder = qor::fuzz::scratchFolder();
  setenv("QORDIR", folder.c_str(), 1);
  setenv("QOR_REGISTRY_FILE", (folder + "/registry").c_str(), 1);
  allocGlobalBlocks();
  setDefaultSettings();
  WNDCLASS wc{};
  wc.lpfnWndProc = standInProc;
  wc.lpszClassName = "QorDialFuzzTerminal";
  RegisterClass(&wc);
  standIn = CreateWindow("QorDialFuzzTerminal", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
  portWindowLookup = [](int) { return standIn; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* end = data + size;
  const uint8_t setup = *data++;
  setDefaultSettings();
  const int count = (setup & 3) == 3 ? 3 : (setup & 3) + 1;
  if (setup & 8) Settings.Modems.Init[0][0] = '\0';
  Settings.Dial.ConnectNext = (setup & 16) ? 1 : 0;
  Settings.Dial.RedialTime = (setup & 128) ? 0 : 1;
  const bool network = (setup & 32) != 0;
  if (setup & 64) {
    takeSetting(data, end, Settings.Modems.OK, sizeof Settings.Modems.OK);
    takeSetting(data, end, Settings.Modems.CONNECT, sizeof Settings.Modems.CONNECT);
    takeSetting(data, end, Settings.Modems.BUSY1, sizeof Settings.Modems.BUSY1);
  }
  for (NetworkSlot& slot : networkSlots) slot.busy = 0;

  DialRequest* request = allocDialRequest(count);
  if (request == nullptr) return 0;
  for (int k = 0; k < count; ++k) {
    NetEntry& e = request->entries()[k];
    e.id = k + 1;
    e.Port = network ? kNetworkSession : 1;
    e.StartHour = e.EndHour = -1;
    e.DialPlus = (setup & 4) ? 1 : 0;
    e.portSettings = Settings.Port[0];
    wsprintf(e.Name, "entry%d", k + 1);
    // Never empty on a network session: an empty host opens a prompt.
    copyBounded(e.TelNo, k == 1 ? "12|34|" : "0120", sizeof e.TelNo);
  }
  const int session = network ? kNetworkSession : 1;
  DialerWindow* dialer = DialerWindow::create(standIn, session, request);
  if (dialer == nullptr) {
    freeDialRequest(request);
    return 0;
  }
  const HWND hwnd = dialer->dialerWindow();
  for (; data < end && IsWindow(hwnd); ++data) {
    if (*data != kNotice || data + 1 >= end) {
      dialer->putChar(*data);
    } else {
      switch (*++data & 7) {
        case 0:
          SendMessage(hwnd, CORE_TIMER_TICK, 0, 0);
          break;
        case 1:
          SendMessage(hwnd, CORE_CONNECT_RESULT, 0, MAKELPARAM(FD_CONNECT, 0));
          break;
        case 2:
          SendMessage(hwnd, CORE_CONNECT_RESULT, 0, MAKELPARAM(FD_CONNECT, 10061));
          break;
        case 3:
          SendMessage(hwnd, CORE_TAPI_CONNECTED, 0, 0);
          break;
        case 4:
          SendMessage(hwnd, CORE_TAPI_BUSY, 0, 0);
          break;
        case 5:
          dialer->nextEntry();
          break;
        case 6:
          dialer->abort();
          break;
        default:
          dialer->putChar(kNotice);
          break;
      }
    }
    pumpQueued();
    if (IsWindow(hwnd)) check(dialer);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  pumpQueued();
  return 0;
}
