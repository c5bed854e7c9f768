// Helpers of the chooser and message box tests: a script of input steps
// played into the modal dialog that is up, from a timer that ticks inside
// its loop, and the toolkit's key codes the steps use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "win/choosers.h"

namespace qor::test {

// The toolkit's key codes (printable keys are their upper-case ASCII codes).
constexpr int kKeyEscape = 0x01000000;
constexpr int kKeyTab = 0x01000001;
constexpr int kKeyBacktab = 0x01000002;
constexpr int kKeyReturn = 0x01000004;
constexpr int kKeyEnd = 0x01000011;
constexpr int kKeyLeft = 0x01000012;
constexpr int kKeyUp = 0x01000013;
constexpr int kKeyRight = 0x01000014;
constexpr int kKeyDown = 0x01000015;
constexpr unsigned kShiftModifier = 0x02000000;

using Step = std::function<void(HWND dialog)>;

// Plays the steps, one per tick, into the active window once it is shown
// and is not `notThis` (the window that opened the dialog); counts ticks.
class Script {
 public:
  explicit Script(std::vector<Step> steps, HWND notThis = nullptr)
      : steps_(std::move(steps)), notThis_(notThis) {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 15, tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  int ticks() const { return ticks_; }
  size_t played() const { return next_; }
  // The dialog the steps went to (the last one seen).
  HWND dialog() const { return dialog_; }
  // Called on every tick with the dialog, before its step.
  std::function<void(HWND)> onTick;

 private:
  static Script*& current() {
    static Script* script = nullptr;
    return script;
  }
  static void tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* s = current();
    if (!s) return;
    ++s->ticks_;
    HWND active = GetActiveWindow();
    if (!active || active == s->notThis_ || !HasShownSurface(active)) return;
    s->dialog_ = active;
    if (s->onTick) s->onTick(active);
    if (s->next_ < s->steps_.size()) s->steps_[s->next_++](active);
  }
  std::vector<Step> steps_;
  HWND notThis_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  size_t next_ = 0;
  HWND dialog_ = nullptr;
};

inline Step press(int key, unsigned modifiers = 0) {
  return [key, modifiers](HWND dialog) {
    SimulateKey(dialog, key, modifiers, "", true);
    SimulateKey(dialog, key, modifiers, "", false);
  };
}

// Types ASCII text into the focused control.
inline Step type(const std::string& text) {
  return [text](HWND dialog) {
    for (char c : text) {
      int key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
      SimulateKey(dialog, key, 0, std::string(1, c), true);
      SimulateKey(dialog, key, 0, "", false);
    }
  };
}

// Nothing this tick (lets painting and posted input catch up).
inline Step idle() {
  return [](HWND) {};
}

// Clicks (or double-clicks) the centre of a control of the dialog.
inline Step click(int id, bool twice = false) {
  return [id, twice](HWND dialog) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    RECT r;
    GetWindowRect(control, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(dialog, &p);
    static unsigned long time = 100000;
    time += 5000;  // far from the last click: never a double-click by accident
    SimulateMouse(dialog, 1, 1, p.x, p.y, time);
    SimulateMouse(dialog, 2, 1, p.x, p.y, time + 10);
    if (twice) {
      SimulateMouse(dialog, 1, 1, p.x, p.y, time + 100);
      SimulateMouse(dialog, 2, 1, p.x, p.y, time + 110);
    }
  };
}

// Clicks (or double-clicks) the row of a list box that shows `row`.
inline Step clickRow(int listId, const std::string& row, bool twice) {
  return [listId, row, twice](HWND dialog) {
    HWND list = GetDlgItem(dialog, listId);
    LRESULT index = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(row.c_str()));
    if (index < 0) {
      ADD_FAILURE() << "no row " << row;
      return;
    }
    SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    RECT r;
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MapWindowPoints(list, dialog, &p, 1);
    static unsigned long time = 500000;
    time += 5000;
    SimulateMouse(dialog, 1, 1, p.x, p.y, time);
    SimulateMouse(dialog, 2, 1, p.x, p.y, time + 10);
    if (twice) {
      SimulateMouse(dialog, 1, 1, p.x, p.y, time + 100);
      SimulateMouse(dialog, 2, 1, p.x, p.y, time + 110);
    }
  };
}

// The rows of a list box.
inline std::vector<std::string> listRows(HWND dialog, int listId) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dialog, listId);
  LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[300] = "";
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// Checks what the dialog shows at this step.
inline Step check(std::function<void(HWND)> what) {
  return [what](HWND dialog) { what(dialog); };
}

inline std::string itemText(HWND dialog, int id) {
  char buffer[512];
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

}  // namespace qor::test
