// The caret: one per thread, an inverted block in its owner's client area.
// It does not blink; the blink time is kept for callers that read it back.
#include <atomic>

#include "display_hooks.h"
#include "display_state.h"

namespace qor::platform::display {
namespace {

// Keeps one caret per thread and draws it by inverting pixels, so the same call draws and erases.
// Changes to the hide count, the place or the paint count end in refresh(), which inverts only
// when shouldShow() and the drawn flag disagree. Whatever moves or drops a drawn caret erases it
// first, while the old rectangle is still stored. The paint hooks bracket painting of the owner so
// that both start from uninverted pixels.
constexpr UINT kDefaultBlinkTime = 530;

struct Caret {
  HWND owner = nullptr;
  int width = 0;
  int height = 0;
  POINT at{0, 0};
  int hidden = 1;      // ShowCaret calls still needed; a new caret starts hidden
  int painting = 0;    // paints of the owner under way
  bool drawn = false;  // inverted on the window now
};

thread_local Caret caret;
std::atomic<UINT> blinkTime{kDefaultBlinkTime};

void invert() {
  if (!caret.owner || !IsWindow(caret.owner)) return;
  HDC hdc = GetDC(caret.owner);
  RECT r{caret.at.x, caret.at.y, caret.at.x + caret.width, caret.at.y + caret.height};
  InvertRect(hdc, &r);
  ReleaseDC(caret.owner, hdc);
}

bool shouldShow() {
  return caret.owner && caret.hidden == 0 && caret.painting == 0 && IsWindowVisible(caret.owner);
}

// Inverting twice restores the window, so calling this again with nothing changed must not draw.
void refresh() {
  bool want = shouldShow();
  if (want == caret.drawn) return;
  invert();
  caret.drawn = want;
}

}  // namespace

void caretWindowDestroyed(HWND hwnd) {
  if (caret.owner == hwnd) caret = Caret{};
}

void caretHideForPaint(HWND hwnd) {
  if (caret.owner != hwnd) return;
  // Erased before the owner paints: inverting over freshly painted pixels later would leave a
  // caret instead of removing it.
  if (caret.drawn) {
    invert();
    caret.drawn = false;
  }
  caret.painting++;
}

bool caretPlacement(HWND* owner, POINT* at) {
  if (!caret.owner || !IsWindow(caret.owner)) return false;
  *owner = caret.owner;
  *at = caret.at;
  return true;
}

void caretShowAfterPaint(HWND hwnd) {
  // A caret created during a paint has a count of 0, so the end of that paint is ignored.
  if (caret.owner != hwnd || caret.painting == 0) return;
  caret.painting--;
  refresh();
}

}  // namespace qor::platform::display

using namespace qor::platform::display;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  (void)bitmap;
  caret.owner = hwnd;
  caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  return TRUE;
}

BOOL DestroyCaret() {
  if (!caret.owner) return FALSE;
  if (caret.drawn) invert();
  caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
  // Extra ShowCaret calls are not saved up. A new caret followed by HideCaret stands at 2 and
  // needs two ShowCaret calls.
  if (caret.hidden > 0) caret.hidden--;
  refresh();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
  caret.hidden++;
  refresh();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!caret.owner) return FALSE;
  if (caret.at.x == x && caret.at.y == y) return TRUE;
  bool wasDrawn = caret.drawn;
  // invert() reads caret.at, so the old place is erased before the new one is stored.
  if (wasDrawn) invert();
  caret.drawn = false;
  caret.at = {x, y};
  refresh();
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  if (point == nullptr || !caret.owner) return FALSE;
  *point = caret.at;
  return TRUE;
}

UINT GetCaretBlinkTime() { return blinkTime.load(); }

BOOL SetCaretBlinkTime(UINT milliseconds) {
  blinkTime.store(milliseconds);
  return TRUE;
}
