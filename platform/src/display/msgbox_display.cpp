// The message box on the display: a modal dialog of the layer with the
// type's icon, the text wrapped to a sensible width and the type's
// buttons.  Enter presses the default button, Esc (and closing the box)
// Cancel when there is one, OK on a box that has only OK.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chooser_dialog.h"
#include "display_hooks.h"
#include "display_state.h"
#include "msgbox_icon.h"

namespace qor::platform::display {
// The toolkit's state (display_backend.cpp).
bool ensureToolkit();
bool isToolkitThread();
bool toolkitRunning();
}  // namespace qor::platform::display

namespace qor::platform::choosers {
namespace {

constexpr int kMargin = 12;
constexpr int kGap = 10;
constexpr int kIconSize = 32;
constexpr int kMinimumButtonWidth = 75;
constexpr int kMaximumTextWidth = 440;
// Text beyond this many bytes is not shown (a caller's text is not
// trusted to be small).
constexpr size_t kMaximumText = 4096;

// The id is both the control's id and the answer returned when the button is pressed.
struct Button {
  int id;
  Text label;
};

// The order matters twice: it is the order on screen from left to right, and the default button is
// picked by its index here. Unknown types get a single OK.
std::vector<Button> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, Text::kOk}, {IDCANCEL, Text::kCancel}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, Text::kAbort}, {IDRETRY, Text::kRetry}, {IDIGNORE, Text::kIgnore}};
    case MB_YESNOCANCEL:
      return {{IDYES, Text::kYes}, {IDNO, Text::kNo}, {IDCANCEL, Text::kCancel}};
    case MB_YESNO:
      return {{IDYES, Text::kYes}, {IDNO, Text::kNo}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, Text::kRetry}, {IDCANCEL, Text::kCancel}};
    default:
      return {{IDOK, Text::kOk}};
  }
}

// Lives on the stack of ShowMessageBoxOnDisplay for as long as the modal dialog runs; the dialog
// holds only a pointer to it.
struct Box {
  std::string text;
  UINT type = 0;
  std::vector<Button> buttons;
  int defaultId = IDOK;
  bool taskModal = false;  // without an owner, above every window of the task
};

bool offers(const Box& box, int id) {
  return std::any_of(box.buttons.begin(), box.buttons.end(),
                     [id](const Button& b) { return b.id == id; });
}

// Measures with the dialog's own font, since the default font of the device context would give
// other line breaks. The old font is selected back before the context is released.
RECT measureText(HWND dialog, const std::string& text) {
  HDC hdc = GetDC(dialog);
  HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)));
  RECT r{0, 0, kMaximumTextWidth, 0};
  // DT_CALCRECT draws nothing and adjusts the rectangle: the height grows with the wrapped lines,
  // and the width shrinks to short text or grows for a word too long to break.
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &r,
           DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(hdc, old);
  ReleaseDC(dialog, hdc);
  // Hence the limits: at least 1 for empty text, at most the maximum for an overlong word.
  r.right = std::min<LONG>(std::max<LONG>(r.right, 1), kMaximumTextWidth);
  return r;
}

void layOut(HWND dialog, const Box& box) {
  RECT measured = measureText(dialog, box.text);
  int bodyWidth = measured.right - measured.left;
  // Empty text still takes up one line.
  int textHeight = std::max<int>(measured.bottom - measured.top, lineHeight(dialog));
  bool icon = (box.type & MB_ICONMASK) != 0;
  // With an icon the text starts at 12 + 32 + 10 = 54, without one at 12.
  int left = kMargin + (icon ? kIconSize + kGap : 0);
  int top = kMargin;
  int bodyHeight = std::max(textHeight, icon ? kIconSize : 0);
  if (icon) {
    HWND symbol =
        addControl(dialog, kMessageIconClass, "", 0, kMargin, top, kIconSize, kIconSize, -1);
    // The icon window chooses its symbol from this value when it paints.
    SetWindowLongPtr(symbol, GWLP_USERDATA, static_cast<LONG_PTR>(box.type & MB_ICONMASK));
  }
  // Centres short text beside the icon: 16 pixels of text next to 32 of icon start at 12 + 8 = 20.
  // Text taller than the icon starts at the margin.
  int textTop = top + (bodyHeight - textHeight) / 2;
  addControl(dialog, "STATIC", box.text.c_str(), SS_LEFT | SS_NOPREFIX, left, textTop,
             bodyWidth + 2, textHeight, -1);

  int buttonHeight = lineHeight(dialog) + 10;
  int buttonWidth = kMinimumButtonWidth;
  // All buttons get the width of the widest label, so a long translation widens the whole row.
  for (const Button& b : box.buttons)
    buttonWidth = std::max(buttonWidth, textWidth(dialog, text(b.label)) + 20);
  int count = static_cast<int>(box.buttons.size());
  // Three buttons of 75 take 3 * 75 + 2 * 10 = 245, so the box is at least 269 wide even if the
  // text needs less. The row is then centred.
  int rowWidth = count * buttonWidth + (count - 1) * kGap;
  int width = std::max(left + bodyWidth + 2 + kMargin, rowWidth + 2 * kMargin);
  int buttonTop = top + bodyHeight + kMargin + 4;
  int x = (width - rowWidth) / 2;
  HWND focus = nullptr;
  for (const Button& b : box.buttons) {
    DWORD style = WS_TABSTOP | (b.id == box.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = addControl(dialog, "BUTTON", text(b.label), style, x, buttonTop, buttonWidth,
                             buttonHeight, b.id);
    if (b.id == box.defaultId) focus = button;
    x += buttonWidth + kGap;
  }
  SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(box.defaultId), 0);
  // Comes after the controls because the size follows from them.
  placeDialog(dialog, width, buttonTop + buttonHeight + kMargin);
  if (focus) SetFocus(focus);
}

INT_PTR CALLBACK boxProcedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it, which is why WM_COMMAND checks it.
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtr(dialog, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWL_USER, lParam);
      if (reinterpret_cast<Box*>(lParam)->taskModal) qor::platform::display::markTaskModal(dialog);
      layOut(dialog, *reinterpret_cast<Box*>(lParam));
      return FALSE;  // the focus is placed
    case WM_COMMAND: {
      if (!box || HIWORD(wParam) != BN_CLICKED) return FALSE;
      int id = LOWORD(wParam);
      // On a Yes/No or Abort/Retry/Ignore box, Esc is used up without closing it: the user has to
      // pick an answer.
      if (id == IDCANCEL && !offers(*box, IDCANCEL)) {
        // Esc and closing: Cancel, or OK on a box with OK alone.
        if ((box->type & MB_TYPEMASK) == MB_OK) EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Only ids of buttons in this box can become its answer.
      if (offers(*box, id)) EndDialog(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Remembers only windows that were visible and enabled, so that restoring them does not enable one
// the program had disabled itself.
struct DisabledWindows {
  std::vector<HWND> windows;
  HWND except = nullptr;
  static BOOL collect(HWND hwnd, LPARAM lParam) {
    auto* self = reinterpret_cast<DisabledWindows*>(lParam);
    if (hwnd != self->except && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId() &&
        IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
      self->windows.push_back(hwnd);
    }
    return TRUE;
  }
};

bool headlessPlatform() {
  // Compared by prefix, so a platform name followed by options, such as "offscreen:...", matches
  // too.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform &&
         (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0);
}

// On Linux the first thread's id equals the process id.
bool isMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

}  // namespace

bool displayTakesMessageBoxes() {
  if (headlessPlatform()) return false;
  // A running toolkit settles it: only its own thread may show the box, and nothing is started.
  if (display::toolkitRunning()) return display::isToolkitThread();
  // With no sign of a display, starting the toolkit is not even tried.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return false;
  // The toolkit starts on the program's main thread only.
  return isMainThread() && display::ensureToolkit() && display::isToolkitThread() &&
         !headlessPlatform();
}

}  // namespace qor::platform::choosers

namespace qor::platform::display {

bool messageBoxOnScreen(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* answer) {
  // On false `answer` is left untouched, and the caller has to answer the box in another way.
  if (!choosers::displayTakesMessageBoxes()) return false;
  *answer = ShowMessageBoxOnDisplay(owner, text, caption, type);
  return true;
}

}  // namespace qor::platform::display

int ShowMessageBoxOnDisplay(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace qor::platform::choosers;
  Box box;
  // strnlen stops at the limit, so no more than 4096 bytes of the caller's text are read.
  box.text = text ? std::string(text, strnlen(text, kMaximumText)) : std::string();
  box.type = type;
  box.buttons = buttonsOf(type);
  // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button, such as 3 on a Yes/No
  // box, falls back to the first.
  size_t index = (type & MB_DEFMASK) >> 8;
  box.defaultId = box.buttons[index < box.buttons.size() ? index : 0].id;
  // Task-modal (and system-modal) boxes without an owner disable every
  // window of the thread while they are up.
  DisabledWindows disabled;
  if (!owner && (type & (MB_TASKMODAL | MB_SYSTEMMODAL))) {
    box.taskModal = true;
    EnumWindows(DisabledWindows::collect, reinterpret_cast<LPARAM>(&disabled));
    // Done before the dialog exists, so the box itself is not among the disabled windows.
    for (HWND hwnd : disabled.windows) EnableWindow(hwnd, FALSE);
  }
  const char* title = caption ? caption : qor::platform::choosers::text(Text::kErrorCaption);
  INT_PTR result = runDialog(owner, title, boxProcedure, reinterpret_cast<LPARAM>(&box));
  for (HWND hwnd : disabled.windows) {
    // A window may have been destroyed while the box was up.
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  }
  // A dialog that could not be run gives a negative result, reported as 0, which is no button's
  // id.
  return result < 0 ? 0 : static_cast<int>(result);
}
