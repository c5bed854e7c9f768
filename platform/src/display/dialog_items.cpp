// Dialog items: the ...DlgItem... calls, tab order and keyboard
// navigation (IsDialogMessage).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_internal.h"

using namespace qor::platform::dialogs;

namespace {

// Digits a number may have at most (more is out of range anyway).
constexpr size_t kMaximumNumberText = 32;

// The sibling order that GW_HWNDNEXT walks is the tab order. Only direct children are listed, so a
// focused window nested deeper must first be mapped up with itemOf.
std::vector<HWND> tabStops(HWND dialog) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    auto style = GetWindowLong(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
  }
  return stops;
}

// The direct child of the dialog that holds `hwnd`.
HWND itemOf(HWND dialog, HWND hwnd) {
  while (hwnd && GetParent(hwnd) != dialog) hwnd = GetParent(hwnd);
  // Null when the climb runs out of parents without meeting the dialog, as it does for the dialog
  // itself.
  return hwnd;
}

void focusItem(HWND item) {
  SetFocus(item);
  if (SendMessage(item, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(item, EM_SETSEL, 0, -1);
}

// An id without a button still sends its command, with a null handle, so Enter and Escape work in
// a dialog that has no OK or Cancel. A disabled button only beeps.
void pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops = tabStops(dialog);
  if (stops.empty()) return nullptr;
  HWND item = control ? itemOf(dialog, control) : nullptr;
  auto at = std::find(stops.begin(), stops.end(), item);
  // A start that is no stop (null, hidden, disabled) enters at one end of the list. Otherwise the
  // ends join: with stops A, B, C, next from C is A and previous from A is C.
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return at == stops.begin() ? stops.back() : *(at - 1);
  return at + 1 == stops.end() ? stops.front() : *(at + 1);
}

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (msg == nullptr || !IsWindow(dialog)) return FALSE;
  // FALSE leaves the message to the caller. TRUE means it was used up or dispatched here, so a
  // caller that dispatched it again would deliver it twice.
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The window the key is meant for may claim it: a matching flag leaves the switch, and the key
    // is dispatched like any other message.
    LRESULT code =
        SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0))
          focusItem(next);
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND focus = GetFocus();
        LRESULT focusCode = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
        // A focused push button takes Enter ahead of the dialog's default id.
        if (focus && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
            IsChild(dialog, focus)) {
          pressButton(dialog, GetDlgCtrlID(focus));
          return TRUE;
        }
        LRESULT id = SendMessage(dialog, DM_GETDEFID, 0, 0);
        pressButton(dialog, HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK);
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        pressButton(dialog, IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[kMaximumNumberText];
  if (isSigned) {
    // The same bits print differently: 0xFFFFFFFF gives "-1" signed and "4294967295" unsigned.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  // Set first, so that each early return reports failure; the returned 0 alone could also be a
  // real value.
  if (ok) *ok = FALSE;
  char text[kMaximumNumberText + 2];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemText(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  unsigned long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Tested after each digit, so value never exceeds ten times the 32-bit limit plus 9 and cannot
    // wrap in 64 bits.
    if (value > 0xFFFFFFFFull) return 0;  // out of range
  }
  while (*p == ' ') ++p;
  if (*p != '\0') return 0;
  if (isSigned) {
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if ((!negative && value > 0x7FFFFFFFull) || (negative && value > 0x80000000ull)) return 0;
    if (ok) *ok = TRUE;
    return static_cast<UINT>(negative ? -static_cast<long long>(value)
                                      : static_cast<long long>(value));
  }
  if (ok) *ok = TRUE;
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    // Gaps in the id range are skipped. An id outside the range as `check` clears the whole group.
    if (HWND item = GetDlgItem(dialog, id))
      SendMessage(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wParam, lParam) : 0;
}
