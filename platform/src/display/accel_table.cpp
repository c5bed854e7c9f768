// Accelerator tables: key combinations that become WM_COMMAND messages.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "menu_internal.h"
#include "resource_templates.h"

namespace {

// Keeps accelerator tables in one process-wide map and turns matching key messages into
// WM_COMMAND. Loading from a resource and creating from an array both mask the flags and end in
// insertTable, which hands out the counter as a handle. TranslateAccelerator finds the table,
// takes the first entry match accepts and sends its command. The mutex guards map and counter, and
// is released before the send because the receiver may call back into these functions.
struct Tables {
  std::mutex mutex;
  std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
  uintptr_t next = 0x30000;  // handles count up and are never reused
};

Tables& tables() {
  // Never deleted, so calls made while static objects are being destroyed still find it.
  static auto* instance = new Tables;
  return *instance;
}

// A table holds no more entries than this.
constexpr int kMaximumEntries = 32767;
constexpr BYTE kFlagBits = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
constexpr LPARAM kAltBit = 1L << 29;

HACCEL insertTable(std::vector<ACCEL> entries) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto handle = reinterpret_cast<HACCEL>(t.next++);
  t.tables.emplace(handle, std::move(entries));
  return handle;
}

bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The entry a key or character message stands for.
const ACCEL* match(const std::vector<ACCEL>& entries, const MSG& msg) {
  bool keyMessage = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool charMessage = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
  if (!keyMessage && !charMessage) return nullptr;
  // The SYS messages carry the Alt state in lParam, so they match even if the key has been
  // released since; the others depend on the current key state.
  bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR
                 ? (msg.lParam & kAltBit) != 0 || down(VK_MENU)
                 : down(VK_MENU);
  for (const ACCEL& a : entries) {
    bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
    // Virtual-key entries answer key messages and the rest answer character messages, so one key
    // press is not matched as both.
    if (virtualKey != keyMessage || a.key != (msg.wParam & 0xFFFF)) continue;
    if (((a.fVirt & FALT) != 0) != alt) continue;
    // A character code already reflects Shift and Control, so they are compared for virtual keys
    // alone.
    if (virtualKey) {
      if (((a.fVirt & FSHIFT) != 0) != down(VK_SHIFT)) continue;
      if (((a.fVirt & FCONTROL) != 0) != down(VK_CONTROL)) continue;
    }
    // Points into the table, so it is valid only while the caller holds the lock.
    return &a;
  }
  return nullptr;
}

}  // namespace

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResource(instance, name, RT_ACCELERATOR);
  if (!found) return nullptr;
  const void* data = LockResource(LoadResource(instance, found));
  auto records = qor::platform::readAccelerators(data, SizeofResource(instance, found));
  if (!data || !records) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  for (const ACCELTABLEENTRY& r : *records) {
    entries.push_back(ACCEL{static_cast<BYTE>(r.fVirt & kFlagBits), r.key, r.cmd});
  }
  return insertTable(std::move(entries));
}

HACCEL CreateAcceleratorTable(LPACCEL entries, int count) {
  if (entries == nullptr || count <= 0 || count > kMaximumEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<ACCEL> copy(entries, entries + count);
  for (ACCEL& a : copy) a.fVirt &= kFlagBits;
  return insertTable(std::move(copy));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  return t.tables.erase(table) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, LPACCEL entries, int count) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.tables.find(table);
  if (it == t.tables.end()) return 0;
  int size = static_cast<int>(it->second.size());
  // A null array asks for the number of entries.
  if (entries == nullptr) return size;
  int n = std::min(size, std::max(count, 0));
  std::copy(it->second.begin(), it->second.begin() + n, entries);
  return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  if (msg == nullptr || !IsWindow(hwnd)) return 0;
  // Runs before the lookup, so the key is noted even when no entry matches.
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)
    qor::platform::menus::noteKeyDown(msg->wParam);
  WORD command = 0;
  {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.tables.find(table);
    if (it == t.tables.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    const ACCEL* a = match(it->second, *msg);
    if (!a) return 0;
    command = a->cmd;
  }
  // A command whose menu item is switched off does nothing.
  HWND top = hwnd;
  while ((GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  HMENU menu = GetMenu(top);
  // Returning 1 reports the key as handled, so the caller does not process it further.
  if (menu && qor::platform::menus::findCommand(menu, command).disabled) return 1;
  // The high word 1 tells the receiver that the command came from an accelerator, not a menu.
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  return 1;
}
