// Combo box rows and the CB_ messages.
#include <algorithm>
#include <cstring>

#include "control_combo.h"

namespace qor::platform::controls::combo {
namespace {

// Rows a combo box holds at most; adding beyond answers CB_ERRSPACE.
constexpr size_t kMaximumRows = 32767;

// Answers the index the row got. A place below 0 or past the end appends, which is how
// CB_ADDSTRING without CBS_SORT uses it.
int insertRow(HWND hwnd, ComboState& s, int at, LPCSTR text) {
  if (s.rows.size() >= kMaximumRows) return CB_ERRSPACE;
  if (at < 0 || static_cast<size_t>(at) > s.rows.size()) at = static_cast<int>(s.rows.size());
  s.rows.insert(s.rows.begin() + at, ComboRow{text ? text : "", 0});
  // The selection stays on the same row: inserting at 2 while row 2 is selected makes it 3. No
  // selection (-1) is never moved, as `at` is not negative by now.
  if (s.current >= at) ++s.current;
  if (s.dropped) showHotRow(hwnd, s);
  return at;
}

// WPARAM is unsigned, so a -1 arrives as a huge number and fails this one test; with no rows every
// index fails.
bool validRow(const ComboState& s, WPARAM row) { return row < s.rows.size(); }

}  // namespace

int findRow(const ComboState& s, WPARAM start, LPCSTR text, bool exact) {
  return findRowIn(s.rows, start, text, exact);
}

LRESULT comboMessage(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CB_ADDSTRING: {
      auto text = reinterpret_cast<LPCSTR>(lParam);
      return insertRow(hwnd, s, (styleOf(hwnd) & CBS_SORT) ? sortedPlace(s.rows, text) : -1, text);
    }
    case CB_INSERTSTRING:
      // The cut to LONG turns a 32-bit -1 back into -1, which appends. CBS_SORT is not looked at
      // here, so the caller's place holds.
      return insertRow(hwnd, s, static_cast<int>(static_cast<LONG>(wParam)),
                       reinterpret_cast<LPCSTR>(lParam));
    case CB_DELETESTRING:
      if (!validRow(s, wParam)) return CB_ERR;
      s.rows.erase(s.rows.begin() + static_cast<long>(wParam));
      // The selection follows its row: with 5 selected, deleting 2 leaves 4, and deleting 5 leaves
      // none. A list-only field draws the selected row itself, so it must repaint.
      if (s.current == static_cast<int>(wParam)) {
        s.current = -1;
        if (isListOnly(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
      } else if (s.current > static_cast<int>(wParam)) {
        --s.current;
      }
      // Keeps the highlight on an existing row; when the last row goes it becomes -1.
      if (s.hot >= static_cast<int>(s.rows.size())) s.hot = static_cast<int>(s.rows.size()) - 1;
      if (s.dropped) showHotRow(hwnd, s);
      return static_cast<LRESULT>(s.rows.size());
    case CB_RESETCONTENT:
      closeUp(hwnd, s, false);
      // Closing the list may end with the combo's window destroyed, and its state must not be
      // touched after that.
      if (!IsWindow(hwnd)) return CB_OKAY;
      s.rows.clear();
      s.current = s.hot = -1;
      showSelectionText(hwnd, s);
      return CB_OKAY;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.rows.size());
    case CB_GETCURSEL:
      return s.current;
    case CB_SETCURSEL:
      // An index of -1 is the usual way to clear the selection, and it answers CB_ERR just as a
      // bad index does.
      if (static_cast<LONG>(wParam) < 0 || !validRow(s, wParam)) {
        setCurrent(hwnd, s, -1);
        return CB_ERR;
      }
      setCurrent(hwnd, s, static_cast<int>(wParam));
      // An open list moves its highlight along, so that closing it with `take` does not bring back
      // an older row.
      if (s.dropped) {
        s.hot = s.current;
        showHotRow(hwnd, s);
      }
      return s.current;
    case CB_GETLBTEXT: {
      if (!validRow(s, wParam) || lParam == 0) return CB_ERR;
      const std::string& t = s.rows[wParam].text;
      // The terminator is copied but not counted in the answer, so the caller's buffer needs
      // CB_GETLBTEXTLEN plus one bytes.
      std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN:
      return validRow(s, wParam) ? static_cast<LRESULT>(s.rows[wParam].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
      // A stored value of -1 cannot be told from CB_ERR by the answer alone.
      return validRow(s, wParam) ? static_cast<LRESULT>(s.rows[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!validRow(s, wParam)) return CB_ERR;
      s.rows[wParam].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    case CB_FINDSTRING:
      return findRow(s, wParam, reinterpret_cast<LPCSTR>(lParam), false);
    case CB_FINDSTRINGEXACT:
      return findRow(s, wParam, reinterpret_cast<LPCSTR>(lParam), true);
    case CB_SELECTSTRING: {
      int row = findRow(s, wParam, reinterpret_cast<LPCSTR>(lParam), false);
      // Without a match the old selection stays.
      if (row >= 0) setCurrent(hwnd, s, row);
      return row;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) {
        drop(hwnd, s);
      } else {
        closeUp(hwnd, s, false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (lParam == 0) return CB_ERR;
      RECT r{};
      if (s.list) {
        GetWindowRect(s.list, &r);
      } else {
        GetWindowRect(hwnd, &r);
        // While closed, the rectangle is worked out from the field's top and the height given at
        // creation, and is never shorter than the window itself.
        r.bottom = r.top + std::max(s.fullHeight, static_cast<int>(r.bottom - r.top));
      }
      *reinterpret_cast<RECT*>(lParam) = r;
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      return static_cast<LONG>(wParam) == -1 ? fieldHeight(hwnd, s) : itemHeight(hwnd, s);
    case CB_SETITEMHEIGHT:
      // Zero is refused because an itemHeight of 0 means that the height comes from the font.
      if (LOWORD(lParam) == 0) return CB_ERR;
      if (static_cast<LONG>(wParam) != -1) {
        s.itemHeight = LOWORD(lParam);
        layout(hwnd, s);
      }
      return CB_OKAY;
    case CB_SETEXTENDEDUI:
      s.extendedUI = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s.extendedUI ? TRUE : FALSE;
    case CB_LIMITTEXT:
      if (s.edit) SendMessage(s.edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      return s.edit ? SendMessage(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s.edit) return CB_ERR;
      // Each half is widened with its sign, so 0xFFFF reaches the edit field as -1: as the start
      // it drops the selection, as the end it means the end of the text.
      SendMessage(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                  static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
}  // namespace qor::platform::controls::combo
