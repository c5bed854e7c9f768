// The 100 ms timer service: 100 slots of periodic window notices and
// one-shot callbacks, driven by one thread timer of the GUI thread.
#include "core_internal.h"
#include "network.h"

namespace qor::core {
namespace {

constexpr int kSlotCount = 100;
constexpr UINT kTickMs = 100;
constexpr UINT_PTR kTimerIdRequested = 1;

struct TimerSlot {
  bool inUse;
  HWND hwnd;               // window slot
  CoreTimerCallback proc;  // callback slot
  ULONG_PTR arg;
  UINT counter;
  UINT interval;
};

TimerSlot gSlots[kSlotCount];
UINT_PTR gTimerId = 0;

int freeSlot() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (!gSlots[i].inUse) return i;
  }
  return -1;
}

}  // namespace
}  // namespace qor::core

using namespace qor::core;

BOOL InitTimer() {
  if (!portTable() && !allocatePortTable()) {
    MessageBox(nullptr, "Not enough memory.", nullptr, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    return FALSE;
  }
  for (TimerSlot& slot : gSlots) slot = TimerSlot{};
  if (gTimerId) KillTimer(nullptr, gTimerId);
  gTimerId = SetTimer(nullptr, kTimerIdRequested, kTickMs, TimerProc);
  return gTimerId != 0;
}

BOOL EndTimer() {
  if (gTimerId) {
    KillTimer(nullptr, gTimerId);
    gTimerId = 0;
  }
  // Ports still open are closed first, so that no receive thread outlives
  // the table.
  if (PortRecord* table = portTable()) {
    for (int i = 0; i < kMaxPorts; ++i) {
      if (table[i].open) CloseSerial(&table[i]);
    }
  }
  freePortTable();
  networkEnd();
  return TRUE;
}

void TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  for (TimerSlot& slot : gSlots) {
    if (!slot.inUse) continue;
    if (++slot.counter < slot.interval) continue;
    slot.counter = 0;
    if (slot.hwnd) {
      PostMessage(slot.hwnd, CORE_TIMER_TICK, 0, 0);
    } else {
      // One-shot: the slot is free before the callback runs, so the
      // callback may register again.
      const CoreTimerCallback proc = slot.proc;
      const ULONG_PTR arg = slot.arg;
      slot = TimerSlot{};
      proc(arg);
    }
  }
}

BOOL SetTimerWnd(HWND window, UINT ticks) {
  if (!window) return FALSE;
  const int i = freeSlot();
  if (i < 0) return FALSE;
  gSlots[i] = TimerSlot{true, window, nullptr, 0, 0, ticks};
  return TRUE;
}

BOOL SetTimerProc(CoreTimerCallback procedure, UINT ticks, ULONG_PTR argument) {
  if (!procedure) return FALSE;
  const int i = freeSlot();
  if (i < 0) return FALSE;
  gSlots[i] = TimerSlot{true, nullptr, procedure, argument, 0, ticks};
  return TRUE;
}

BOOL ResetTimerWnd(HWND window) {
  if (!window) return FALSE;
  for (TimerSlot& slot : gSlots) {
    if (slot.inUse && slot.hwnd == window) {
      slot = TimerSlot{};
      return TRUE;
    }
  }
  return FALSE;
}

BOOL ResetTimerProc(CoreTimerCallback procedure) {
  if (!procedure) return FALSE;
  for (TimerSlot& slot : gSlots) {
    if (slot.inUse && !slot.hwnd && slot.proc == procedure) {
      slot = TimerSlot{};
      return TRUE;
    }
  }
  return FALSE;
}
