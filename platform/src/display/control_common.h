// What the predefined controls share (internal): their state block in the
// window's extra bytes, fonts, colours from the parent, notifications.
#pragma once

#include <optional>
#include <string>

#include "win.h"

namespace qor::platform::controls {

// Every control keeps a pointer to its state in extra bytes 0..7.
constexpr int kStateSlot = 0;
constexpr int kExtraBytes = sizeof(LONG_PTR);

template <typename State>
State* stateOf(HWND hwnd) {
  return reinterpret_cast<State*>(GetWindowLongPtr(hwnd, kStateSlot));
}

// Makes the state at WM_NCCREATE and frees it at WM_NCDESTROY; returns
// null for other messages when there is none.
template <typename State>
State* trackState(HWND hwnd, UINT msg) {
  if (msg == WM_NCCREATE) {
    auto* state = new State;
    SetWindowLongPtr(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(state));
    return state;
  }
  State* state = stateOf<State>(hwnd);
  if (msg == WM_NCDESTROY && state) {
    SetWindowLongPtr(hwnd, kStateSlot, 0);
    delete state;
    return nullptr;
  }
  return state;
}

// Where a sorted list or combo box puts a new row: after every row whose
// text does not sort after it (case-insensitive), so equal texts keep the
// order they were added in.
template <typename Rows>
int sortedPlace(const Rows& rows, LPCSTR text) {
  int at = 0;
  for (const auto& row : rows) {
    if (lstrcmpi(row.text.c_str(), text ? text : "") > 0) break;
    ++at;
  }
  return at;
}

// The first row from `start + 1` on, wrapping (from the first row when
// start is -1 or past the end), whose text begins with `text` or, when
// exact, equals it, compared without regard to ASCII case; -1 (LB_ERR,
// CB_ERR) when none does.
template <typename Rows>
int findRowIn(const Rows& rows, WPARAM start, LPCSTR text, bool exact) {
  if (text == nullptr || rows.empty()) return -1;
  size_t n = rows.size();
  size_t first = (static_cast<LONG>(start) < 0 || start >= n) ? 0 : (start + 1) % n;
  std::string want(text);
  for (size_t k = 0; k < n; ++k) {
    size_t i = (first + k) % n;
    const std::string& have = rows[i].text;
    if (exact ? lstrcmpi(have.c_str(), want.c_str()) == 0
              : have.size() >= want.size() &&
                    lstrcmpi(have.substr(0, want.size()).c_str(), want.c_str()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Registers a predefined class (global, the layer's own procedure).
void registerControlClass(const char* name, WNDPROC proc, UINT style);

// Sends WM_COMMAND (id, code) with the control to its parent.
void notifyParent(HWND hwnd, WORD code);
// Asks the parent for colours (WM_CTLCOLORBTN and the like) and returns
// the brush for the background; the default is the face colour.
HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message);
// The window's text (CP932).
std::string windowText(HWND hwnd);

// Who looks after WM_SETTEXT and WM_ENABLE: the shared handling (keep the
// text in the window, repaint) or the control itself.
enum class TextChange { Repaint, Own };

// The messages the controls answer alike, to be tried before the control's
// own: no background erase (painting fills it), the font kept in `font`
// (repainted when WM_SETFONT asks) and, with TextChange::Repaint, a repaint
// after WM_SETTEXT and WM_ENABLE. Returns the answer when it handled the
// message, nothing otherwise.
std::optional<LRESULT> commonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font,
                                     TextChange text);

}  // namespace qor::platform::controls
