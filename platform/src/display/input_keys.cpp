// Keyboard input: the toolkit's key events as WM_KEYDOWN/WM_KEYUP with
// virtual-key codes, TranslateMessage making WM_CHAR in CP932 (a
// double-byte character as two WM_CHARs, lead byte first), input-method
// text as WM_CHAR pairs, and the key state.
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

#include "display_hooks.h"
#include "display_state.h"
#include "display_surface.h"
#include "queue.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Key messages whose characters TranslateMessage has not taken yet; the
// oldest go first when a program never translates.
constexpr size_t kPendingTextLimit = 64;
constexpr int kKeyCount = 256;

struct PendingText {
  HWND hwnd;
  WPARAM key;
  LPARAM lParam;
  std::string cp932;
  DWORD time;  // the key message's stamp: tells the same key typed again apart
};

// The keys' state as a key message left it, until the program reads it.
struct KeySnapshot {
  DWORD time;  // the key message's stamp
  std::array<BYTE, kKeyCount> keys;
};

struct KeyboardState {
  std::deque<PendingText> pending;
  DWORD lastKeyTime = 0;  // key messages' stamps rise: each names one message
  // 0x80 down, 0x01 toggled: now (GetAsyncKeyState), and as of the last key
  // message read (GetKeyState).
  std::array<BYTE, kKeyCount> keys{};
  std::array<BYTE, kKeyCount> readKeys{};
  std::deque<KeySnapshot> snapshots;  // of key messages not read yet, oldest first
};

// Keyboard state belongs to the toolkit's thread, where input arrives.
KeyboardState& keyboard() {
  static auto* instance = new KeyboardState;
  return *instance;
}
std::mutex keyboardMutex;

struct KeyName {
  int qt;
  BYTE vk;
  bool extended;
};

constexpr KeyName kKeys[] = {
    {Qt::Key_Backspace, VK_BACK, false},
    {Qt::Key_Tab, VK_TAB, false},
    {Qt::Key_Backtab, VK_TAB, false},
    {Qt::Key_Return, VK_RETURN, false},
    {Qt::Key_Enter, VK_RETURN, true},
    {Qt::Key_Escape, VK_ESCAPE, false},
    {Qt::Key_Space, VK_SPACE, false},
    {Qt::Key_PageUp, VK_PRIOR, true},
    {Qt::Key_PageDown, VK_NEXT, true},
    {Qt::Key_End, VK_END, true},
    {Qt::Key_Home, VK_HOME, true},
    {Qt::Key_Left, VK_LEFT, true},
    {Qt::Key_Up, VK_UP, true},
    {Qt::Key_Right, VK_RIGHT, true},
    {Qt::Key_Down, VK_DOWN, true},
    {Qt::Key_Insert, VK_INSERT, true},
    {Qt::Key_Delete, VK_DELETE, true},
    {Qt::Key_Shift, VK_SHIFT, false},
    {Qt::Key_Control, VK_CONTROL, false},
    {Qt::Key_Alt, VK_MENU, false},
    {Qt::Key_CapsLock, VK_CAPITAL, false},
    {Qt::Key_NumLock, VK_NUMLOCK, false},
    {Qt::Key_ScrollLock, VK_SCROLL, false},
    {Qt::Key_Pause, VK_PAUSE, false},
    {Qt::Key_Print, VK_SNAPSHOT, true},
    {Qt::Key_Help, VK_HELP, false},
    {Qt::Key_Clear, VK_CLEAR, false},
    {Qt::Key_Select, VK_SELECT, false},
    {Qt::Key_Henkan, VK_CONVERT, false},
    {Qt::Key_Muhenkan, VK_NONCONVERT, false},
    {Qt::Key_Zenkaku_Hankaku, VK_KANJI, false},
    {Qt::Key_Kanji, VK_KANJI, false},
    {Qt::Key_Hiragana_Katakana, VK_KANA, false},
    {Qt::Key_Kana_Lock, VK_KANA, false},
    {Qt::Key_Semicolon, 0xBA, false},
    {Qt::Key_Colon, 0xBA, false},
    {Qt::Key_Equal, 0xBB, false},
    {Qt::Key_Plus, 0xBB, false},
    {Qt::Key_Comma, 0xBC, false},
    {Qt::Key_Less, 0xBC, false},
    {Qt::Key_Minus, 0xBD, false},
    {Qt::Key_Underscore, 0xBD, false},
    {Qt::Key_Period, 0xBE, false},
    {Qt::Key_Greater, 0xBE, false},
    {Qt::Key_Slash, 0xBF, false},
    {Qt::Key_Question, 0xBF, false},
    {Qt::Key_QuoteLeft, 0xC0, false},
    {Qt::Key_AsciiTilde, 0xC0, false},
    {Qt::Key_BracketLeft, 0xDB, false},
    {Qt::Key_BraceLeft, 0xDB, false},
    {Qt::Key_Backslash, 0xDC, false},
    {Qt::Key_Bar, 0xDC, false},
    {Qt::Key_BracketRight, 0xDD, false},
    {Qt::Key_BraceRight, 0xDD, false},
    {Qt::Key_Apostrophe, 0xDE, false},
    {Qt::Key_QuoteDbl, 0xDE, false},
    {Qt::Key_Exclam, '1', false},
    {Qt::Key_At, '2', false},
    {Qt::Key_NumberSign, '3', false},
    {Qt::Key_Dollar, '4', false},
    {Qt::Key_Percent, '5', false},
    {Qt::Key_AsciiCircum, '6', false},
    {Qt::Key_Ampersand, '7', false},
    {Qt::Key_Asterisk, '8', false},
    {Qt::Key_ParenLeft, '9', false},
    {Qt::Key_ParenRight, '0', false},
};

struct KeypadName {
  int qt;
  BYTE vk;
};

constexpr KeypadName kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Slash, VK_DIVIDE}, {Qt::Key_Comma, VK_SEPARATOR},
};

BYTE virtualKeyOf(int key, Qt::KeyboardModifiers modifiers, bool* extended) {
  *extended = false;
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
      return static_cast<BYTE>(VK_NUMPAD0 + (key - Qt::Key_0));
    for (const KeypadName& k : kKeypad) {
      if (k.qt == key) return k.vk;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<BYTE>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<BYTE>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<BYTE>(VK_F1 + (key - Qt::Key_F1));
  for (const KeyName& k : kKeys) {
    if (k.qt == key) {
      *extended = k.extended && !(modifiers & Qt::KeypadModifier);
      return k.vk;
    }
  }
  return 0;
}

void setKey(KeyboardState& s, BYTE vk, bool down) {
  if (down && !(s.keys[vk] & 0x80)) s.keys[vk] ^= 0x01;
  s.keys[vk] = static_cast<BYTE>((s.keys[vk] & 0x01) | (down ? 0x80 : 0));
}

// Modifier keys follow what the toolkit says is held (a key released
// while another window had the focus is not missed).
void followModifiers(KeyboardState& s, Qt::KeyboardModifiers modifiers) {
  setKey(s, VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0);
  setKey(s, VK_CONTROL, (modifiers & Qt::ControlModifier) != 0);
  setKey(s, VK_MENU, (modifiers & Qt::AltModifier) != 0);
}

// The window that takes keys arriving at a top-level surface: the focus
// window when it is in that window, else the window itself.  A disabled
// window takes none: they go to the focus window elsewhere (the modal
// dialog the window system had not yet given the keyboard) or are dropped.
HWND keyTarget(HWND top) {
  HWND focus = GetFocus();
  HWND target = focus && topLevelOf(focus) == top ? focus : top;
  if (IsWindowEnabled(target) && IsWindowEnabled(top)) return target;
  if (focus && focus != target && IsWindowEnabled(focus) && IsWindowEnabled(topLevelOf(focus)))
    return focus;
  return nullptr;
}

void postToFront(HWND hwnd, const std::vector<MSG>& messages) {
  auto queue = currentQueue();
  {
    std::lock_guard lock(queue->mutex);
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) queue->posted.push_front(*it);
  }
  (void)hwnd;
  queue->wake();
}

void postCharacters(HWND hwnd, UINT message, const std::string& cp932, LPARAM lParam, bool front) {
  std::vector<MSG> messages;
  DWORD now = GetTickCount();
  for (char c : cp932) {
    messages.push_back(MSG{
        hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(c)), lParam, now, {0, 0}});
  }
  if (front) {
    postToFront(hwnd, messages);
  } else {
    for (const MSG& m : messages) postInputMessage(m.hwnd, m.message, m.wParam, m.lParam, m.time);
  }
}

}  // namespace

void keyFromToolkit(HWND top, QKeyEvent* event, bool down) {
  bool extended = false;
  BYTE vk = virtualKeyOf(event->key(), event->modifiers(), &extended);
  HWND target = keyTarget(top);
  if (!target) return;
  std::string text = event->text().toStdString();
  if (vk == 0) {
    if (down && !text.empty()) postCharacters(target, WM_CHAR, Utf8ToCp932(text), 1, false);
    return;
  }
  bool alt = (event->modifiers() & Qt::AltModifier) != 0;
  bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  if ((alt && !control) || vk == VK_F10 || (vk == VK_MENU && !control)) {
    message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  }
  DWORD lParam = 1 | ((event->nativeScanCode() & 0xFF) << 16);
  if (extended) lParam |= 1u << 24;
  if (alt) lParam |= 1u << 29;
  bool wasDown;
  {
    std::lock_guard lock(keyboardMutex);
    KeyboardState& s = keyboard();
    wasDown = (s.keys[vk] & 0x80) != 0 || event->isAutoRepeat();
    followModifiers(s, event->modifiers());
    setKey(s, vk, down);
  }
  if (wasDown || !down) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  LPARAM l = static_cast<LPARAM>(static_cast<DWORD>(lParam));
  DWORD now = GetTickCount();
  auto window = lookupWindow(target);
  const bool posted = window && window->queue;
  {
    std::lock_guard lock(keyboardMutex);
    KeyboardState& s = keyboard();
    if (static_cast<LONG>(now - s.lastKeyTime) <= 0) now = s.lastKeyTime + 1;
    s.lastKeyTime = now;
    // The program reads the state with the message; a key that makes no
    // message is in the state at once.
    if (posted) {
      if (s.snapshots.size() >= kPendingTextLimit) s.snapshots.pop_front();
      s.snapshots.push_back(KeySnapshot{now, s.keys});
    } else {
      s.readKeys = s.keys;
    }
  }
  if (down && !text.empty()) {
    std::lock_guard lock(keyboardMutex);
    auto& pending = keyboard().pending;
    if (pending.size() >= kPendingTextLimit) pending.pop_front();
    pending.push_back(PendingText{target, vk, l, Utf8ToCp932(text), now});
  }
  if (posted) postToQueue(*window->queue, MSG{target, message, vk, l, now, {0, 0}}, true);
}

void textFromToolkit(HWND top, const QString& text) {
  HWND target = keyTarget(top);
  if (!target) return;
  postCharacters(target, WM_CHAR, Utf8ToCp932(text.toStdString()), 1, false);
}

BOOL translateKeyMessage(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
  }
  std::string text;
  {
    std::lock_guard lock(keyboardMutex);
    auto& pending = keyboard().pending;
    // The text of this very key message: a key whose message was never
    // translated (an accelerator took it) leaves its text behind, which
    // must not go out with the same key typed next.  Everything before the
    // match is such left text.
    auto same = [msg](const PendingText& p, bool byTime) {
      return p.hwnd == msg->hwnd && p.key == msg->wParam && p.lParam == msg->lParam &&
             (!byTime || p.time == msg->time);
    };
    for (bool byTime : {true, false}) {
      auto it = std::find_if(pending.begin(), pending.end(),
                             [&](const PendingText& p) { return same(p, byTime); });
      if (it == pending.end()) continue;
      text = it->cp932;
      pending.erase(pending.begin(), it + 1);
      break;
    }
  }
  if (!text.empty()) {
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    postCharacters(msg->hwnd, message, text, msg->lParam, true);
  }
  return TRUE;
}

void setMouseButtonState(BYTE vk, bool down) {
  std::lock_guard lock(keyboardMutex);
  KeyboardState& s = keyboard();
  setKey(s, vk, down);
  s.readKeys[vk] = s.keys[vk];
}

void keyMessageRead(const MSG* msg) {
  if (msg->message < WM_KEYDOWN || msg->message > WM_SYSKEYUP) return;
  std::lock_guard lock(keyboardMutex);
  KeyboardState& s = keyboard();
  auto it = std::find_if(s.snapshots.begin(), s.snapshots.end(),
                         [&](const KeySnapshot& k) { return k.time == msg->time; });
  if (it == s.snapshots.end()) return;
  // The mouse buttons keep their own time.
  for (int vk = 0; vk < kKeyCount; ++vk) {
    if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) s.readKeys[vk] = it->keys[vk];
  }
  s.snapshots.erase(s.snapshots.begin(), it + 1);
}

}  // namespace qor::platform::display

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= qor::platform::display::kKeyCount) return 0;
  std::lock_guard lock(qor::platform::display::keyboardMutex);
  BYTE state = qor::platform::display::keyboard().readKeys[virtualKey];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= qor::platform::display::kKeyCount) return 0;
  std::lock_guard lock(qor::platform::display::keyboardMutex);
  BYTE state = qor::platform::display::keyboard().keys[virtualKey];
  return static_cast<SHORT>((state & 0x80) ? 0x8000 : 0);
}
