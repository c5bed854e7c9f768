/*
 * Delivers WM_COMMAND messages to session windows chosen by an index that counts from 1. Windows
 * are found or made through two function pointers set elsewhere; while one is null, it yields no
 * window. Without a window the result is 0 and nothing is delivered.
 */
#include "shell/routing.h"

#include "records/net_entry.h"
#include "shell/settings.h"

PortWindowLookup portWindowLookup = nullptr;
TerminalWindowCreator terminalWindowCreator = nullptr;

namespace {

HWND existingWindow(int index) {
  return portWindowLookup != nullptr ? portWindowLookup(index) : nullptr;
}

HWND newWindow(int index) {
  return terminalWindowCreator != nullptr ? terminalWindowCreator(index) : nullptr;
}

HWND windowFor(int index, bool create) {
  HWND window = existingWindow(index);
  if (window == nullptr && create) window = newWindow(index);
  return window;
}

bool validIndex(int index) { return index >= 1 && index <= kSessionCount; }

}  // namespace

LRESULT sendToPortWindow(int sessionIndex, WPARAM command, LPARAM lParam, int create) {
  if (!validIndex(sessionIndex)) return 0;
  HWND window = windowFor(sessionIndex, create != 0);
  return window != nullptr ? SendMessage(window, WM_COMMAND, command, lParam) : 0;
}

// The command is handled after this returns, so anything lParam points to must live until then.
LRESULT postToPortWindow(int sessionIndex, WPARAM command, LPARAM lParam, int create) {
  if (!validIndex(sessionIndex)) return 0;
  HWND window = windowFor(sessionIndex, create != 0);
  return window != nullptr ? PostMessage(window, WM_COMMAND, command, lParam) : 0;
}

LRESULT sendToEntryPort(NetEntry* entry, WPARAM command, LPARAM lParam) {
  int index = entry->Port;
  // An out-of-range port is pulled to the nearest end instead of being refused.
  if (index < 1) index = 1;
  if (index > kSessionCount) index = kSessionCount;
  HWND window = nullptr;
  if (index <= serialPortCount) {
    window = windowFor(index, true);
  } else {
    int slot = 0;
    // Network slots follow the serial ports: with 5 serial ports, slot 0 is session 6.
    int slots = kSessionCount - serialPortCount;
    while (slot < slots && networkSlots[slot].busy) ++slot;
    // With all slots busy, entry->Port keeps its value.
    if (slot >= slots) return 0;
    index = serialPortCount + 1 + slot;
    // Stored before the command is sent, so its handler already finds the chosen session in the
    // entry.
    entry->Port = index;
    window = networkSlots[slot].noWindow ? newWindow(index) : windowFor(index, true);
  }
  return window != nullptr ? SendMessage(window, WM_COMMAND, command, lParam) : 0;
}
