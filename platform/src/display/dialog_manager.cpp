// Dialogs: creation from templates, the dialog class and DefDlgProc, the
// modal loop and EndDialog.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "control_common.h"
#include "dialog_internal.h"
#include "resource_templates.h"

namespace qor::platform::dialogs {
namespace {

// Extra bytes of the dialog class: DWL_MSGRESULT, DWL_DLGPROC, DWL_USER.
constexpr int kDialogExtraBytes = 24;
// Largest template read through a bare pointer.
constexpr size_t kMaximumTemplateSize = 65536;
constexpr int kPointsPerInch = 72;
constexpr int kPixelsPerInch = 96;

// The mutex guards the map alone, not the states its pointers lead to.
struct StateTable {
  std::mutex mutex;
  std::unordered_map<HWND, DialogState*> states;
};

// Never deleted, so windows destroyed while the program exits can still reach the table.
StateTable& states() {
  static auto* instance = new StateTable;
  return *instance;
}

void attachState(HWND dialog) {
  std::lock_guard lock(states().mutex);
  states().states[dialog] = new DialogState;
}

// The entry leaves the map under the lock, but the font and the state are freed after it is
// released. A window without a state is ignored.
void dropState(HWND dialog) {
  DialogState* state = nullptr;
  {
    std::lock_guard lock(states().mutex);
    auto it = states().states.find(dialog);
    if (it == states().states.end()) return;
    state = it->second;
    states().states.erase(it);
  }
  if (state->ownFont) DeleteObject(state->ownFont);
  delete state;
}

// Carries the dialog procedure through CreateWindowEx to WM_NCCREATE. It lives on createDialog's
// stack, so the pointer must not be kept beyond that call.
struct Creation {
  DLGPROC proc;
};

// For these messages a nonzero return of the dialog procedure is itself the answer (a brush, for
// example); for others it only means "handled" and the answer is in DWL_MSGRESULT.
bool answersDirectly(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == WM_QUERYDRAGICON;
}

// Closing is only a request: the dialog procedure gets IDCANCEL and decides whether to end the
// dialog. A disabled Cancel button blocks it with a beep.
void pressCancel(HWND dialog) {
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
              reinterpret_cast<LPARAM>(cancel));
}

LRESULT defaultHandling(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE has attached a state and again after WM_NCDESTROY, hence the tests in
  // the cases below.
  DialogState* state = stateOf(dialog);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      auto* creation = cs ? static_cast<const Creation*>(cs->lpCreateParams) : nullptr;
      if (creation)
        SetWindowLongPtr(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(creation->proc));
      attachState(dialog);
      return DefWindowProc(dialog, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      dropState(dialog);
      return DefWindowProc(dialog, msg, wParam, lParam);
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(dialog, &client);
      // Sent to the dialog itself, so its procedure can choose the background; without a brush the
      // standard face colour is used.
      HBRUSH brush = reinterpret_cast<HBRUSH>(
          SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               brush ? brush : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_CLOSE:
      pressCancel(dialog);
      return 0;
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case DM_GETDEFID:
      // Zero lacks DC_HASDEFID in its high word, which makes IsDialogMessage fall back to IDOK.
      return state && state->defaultId ? MAKELRESULT(state->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (state) state->defaultId = static_cast<int>(wParam);
      return TRUE;
    case WM_ACTIVATE:
      if (!state) return 0;
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus outside the dialog leaves the earlier saved control in place. Reactivation checks
        // it with IsWindow, since it may have been destroyed meanwhile.
        if (focus && IsChild(dialog, focus)) state->savedFocus = focus;
      } else {
        HWND focus = state->savedFocus && IsWindow(state->savedFocus)
                         ? state->savedFocus
                         : GetNextDlgTabItem(dialog, nullptr, FALSE);
        SetFocus(focus ? focus : dialog);
      }
      return 0;
    // Focus given to the dialog itself is passed on to a control, and stays here only when there
    // is neither a saved one nor a tab stop.
    case WM_SETFOCUS: {
      HWND focus = state && state->savedFocus && IsWindow(state->savedFocus)
                       ? state->savedFocus
                       : GetNextDlgTabItem(dialog, nullptr, FALSE);
      if (focus) SetFocus(focus);
      return 0;
    }
    default:
      return DefWindowProc(dialog, msg, wParam, lParam);
  }
}

// The static object registers the class while the program or library loads, before any dialog can
// be created from ordinary code.
struct Registration {
  Registration() {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = kDialogExtraBytes;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_DIALOG;
    RegisterClass(&wc);
  }
} registration;

// A class given by name returns a pointer into `c`, so it is valid only as long as the template
// is.
const char* itemClass(const NameOrOrdinal& c) {
  if (!c.ordinal) return c.text.c_str();
  switch (*c.ordinal) {
    case 0x80:
      return "BUTTON";
    case 0x81:
      return "EDIT";
    case 0x82:
      return "STATIC";
    case 0x83:
      return "LISTBOX";
    case 0x84:
      return "SCROLLBAR";
    case 0x85:
      return "COMBOBOX";
    default:
      return "";
  }
}

// With DS_SETFONT the caller owns the new font; otherwise it is a shared stock object.
// createDialog repeats this style test to know which it got.
HFONT dialogFont(const Dialog& dialog) {
  if (!(dialog.header.style & DS_SETFONT))
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT lf{};
  // Adding half the divisor rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
  // minus sign asks for character height rather than cell height.
  lf.lfHeight = -(dialog.pointSize * kPixelsPerInch + kPointsPerInch / 2) / kPointsPerInch;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::strncpy(lf.lfFaceName, dialog.face.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Dialog units of a font: average width of the Latin letters and height.
SIZE baseUnits(HFONT font) {
  HDC hdc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  SIZE letters{};
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32(hdc, alphabet, 52, &letters);
  // The font must be out of the device context before it can be deleted later.
  SelectObject(hdc, old);
  ReleaseDC(nullptr, hdc);
  // The 52 letters are halved with rounding: a width of 364 gives 364 / 26 = 14, then (14 + 1) / 2
  // = 7. The floor of 1 keeps the units usable if measuring fails.
  return {std::max<LONG>((letters.cx / 26 + 1) / 2, 1), std::max<LONG>(tm.tmHeight, 1)};
}

// Right and bottom are scaled from the summed edge, so neighbours that share an edge in units
// share it in pixels. With units.cx 7, x 10 and cx 50 give 17 to 105, a width of 88, though 50
// alone would give 87.
RECT toPixels(SIZE units, short x, short y, short cx, short cy) {
  return {x * units.cx / 4, y * units.cy / 8, (x + cx) * units.cx / 4, (y + cy) * units.cy / 8};
}

}  // namespace

// The lock is released on return; the pointer holds only until the window's WM_NCDESTROY.
DialogState* stateOf(HWND dialog) {
  std::lock_guard lock(states().mutex);
  auto it = states().states.find(dialog);
  return it == states().states.end() ? nullptr : it->second;
}

HWND createDialog(HINSTANCE instance, const Dialog& dialog, HWND parent, DLGPROC proc,
                  LPARAM param) {
  HFONT font = dialogFont(dialog);
  bool ownFont = (dialog.header.style & DS_SETFONT) != 0;
  SIZE units = baseUnits(font);
  RECT r = toPixels(units, dialog.header.x, dialog.header.y, dialog.header.cx, dialog.header.cy);
  DWORD style = dialog.header.style;
  bool child = (style & WS_CHILD) != 0;
  // Template coordinates of a top-level dialog count from the parent's client area, while a
  // child's are already relative to it.
  if (!child && parent) {
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&r, origin.x, origin.y);
  }
  if ((style & DS_CENTER) && !child) {
    int width = r.right - r.left, height = r.bottom - r.top;
    r.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    r.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  const char* className = dialog.windowClass.ordinal || dialog.windowClass.text.empty()
                              ? WC_DIALOG
                              : dialog.windowClass.text.c_str();
  Creation creation{proc};
  // Created hidden even if the template says WS_VISIBLE, so that the controls and WM_INITDIALOG
  // come first; the style is honoured at the end.
  HWND hwnd =
      CreateWindowEx(dialog.header.dwExtendedStyle, className, dialog.title.c_str(),
                     style & ~static_cast<DWORD>(WS_VISIBLE), r.left, r.top, r.right - r.left,
                     r.bottom - r.top, parent, nullptr, instance, &creation);
  DialogState* created = hwnd ? stateOf(hwnd) : nullptr;
  // A window class whose procedure does not pass WM_NCCREATE to DefDlgProc has no state and cannot
  // serve as a dialog. No state owns the font yet, so it is deleted here.
  if (!created) {
    if (ownFont) DeleteObject(font);
    if (hwnd) DestroyWindow(hwnd);
    return nullptr;
  }
  // From here the window owns the font, and DestroyWindow is enough to clean up after a failure.
  created->ownFont = ownFont ? font : nullptr;
  created->units = units;
  SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItem& item : dialog.items) {
    const char* itemClassName = itemClass(item.windowClass);
    WNDCLASS info{};
    if (!GetClassInfo(instance, itemClassName, &info)) continue;  // a class the layer does not have
    RECT ir = toPixels(units, item.header.x, item.header.y, item.header.cx, item.header.cy);
    // An ordinal title names a resource (the icon of an SS_ICON static).
    std::string title = !item.title.ordinal ? item.title.text
                        : std::strcmp(itemClassName, "STATIC") == 0
                            ? "#" + std::to_string(*item.title.ordinal)
                            : std::string();
    HWND control = CreateWindowEx(
        item.header.dwExtendedStyle, itemClassName, title.c_str(), item.header.style | WS_CHILD,
        ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, hwnd,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.header.id)), instance, nullptr);
    if (!control) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The class is compared too, because the low style bits mean something else in other classes.
    // If several buttons are default, the last one wins.
    if ((item.header.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
        std::strcmp(itemClassName, "BUTTON") == 0) {
      if (DialogState* state = stateOf(hwnd)) state->defaultId = item.header.id;
    }
  }
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  // TRUE asks for the focus to go to the first tab stop; FALSE means the procedure has placed it
  // itself.
  if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) {
    SetFocus(first);
  }
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

std::optional<Dialog> readTemplate(LPCDLGTEMPLATE data) {
  if (data == nullptr) return std::nullopt;
  // The size of a bare template is where it parses to its end.
  for (size_t size = sizeof(DLGTEMPLATE); size <= kMaximumTemplateSize; ++size) {
    if (auto dialog = readDialog(data, size)) return dialog;
  }
  return std::nullopt;
}

// A failure at each step gives no template, which the modal calls report as -1 and the modeless
// ones as null.
std::optional<Dialog> loadTemplate(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResource(instance, name, RT_DIALOG);
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  return readDialog(data, SizeofResource(instance, found));
}

INT_PTR runModal(HINSTANCE instance, const std::optional<Dialog>& dialog, HWND parent, DLGPROC proc,
                 LPARAM param) {
  if (!dialog) return -1;
  // A child window cannot own a dialog, so its top-level ancestor is the one disabled.
  HWND owner = parent;
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  // An owner that was already disabled, perhaps by another dialog, must stay so afterwards.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  Dialog shown = *dialog;
  // A modal dialog has to be a top-level window; the change is made on a copy of the template.
  shown.header.style &= ~static_cast<DWORD>(WS_CHILD);
  HWND hwnd = createDialog(instance, shown, owner, proc, param);
  if (!hwnd) return -1;
  DialogState* state = stateOf(hwnd);
  // Done after creation, so a dialog that fails to appear leaves the owner untouched.
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  if (state && !state->ended) ShowWindow(hwnd, SW_SHOW);
  MSG msg;
  while (state && !state->ended && IsWindow(hwnd)) {
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    if (!IsDialogMessage(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // Read before DestroyWindow, which frees the state. A loop ended by WM_QUIT without EndDialog
  // yields the initial 0.
  INT_PTR result = state && IsWindow(hwnd) ? state->result : -1;
  // Enabled before the dialog goes away: while the owner is disabled, the system would hand the
  // activation to some other window.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace qor::platform::dialogs

using namespace qor::platform::dialogs;

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWL_DLGPROC));
  // The procedure is stored only during WM_NCCREATE, so that message goes straight to the default
  // handling.
  if (proc && msg != WM_NCCREATE) {
    // Cleared so that a procedure which sets no result answers 0, not what an earlier message left
    // behind.
    SetWindowLongPtr(dialog, DWL_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    if (answersDirectly(msg) && handled) return handled;
    if (msg == WM_INITDIALOG) return 0;
    // The procedure may have destroyed its own dialog, and then there are no extra bytes to read.
    if (handled) return IsWindow(dialog) ? GetWindowLongPtr(dialog, DWL_MSGRESULT) : 0;
    if (!IsWindow(dialog)) return 0;
  }
  // Without a procedure, or when it is bypassed, TRUE lets createDialog focus the first tab stop.
  if (msg == WM_INITDIALOG) return TRUE;
  return defaultHandling(dialog, msg, wParam, lParam);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param) {
  return runModal(instance, loadTemplate(instance, templateName), parent, proc, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
  return runModal(instance, readTemplate(dialog), parent, proc, param);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param) {
  auto dialog = loadTemplate(instance, templateName);
  return dialog ? createDialog(instance, *dialog, parent, proc, param) : nullptr;
}

HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
  auto read = readTemplate(dialog);
  return read ? createDialog(instance, *read, parent, proc, param) : nullptr;
}

// Only marks and hides the dialog: runModal destroys it once its loop sees `ended`. A modeless
// dialog stays alive, hidden, until its owner destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* state = IsWindow(dialog) ? stateOf(dialog) : nullptr;
  if (!state) return FALSE;
  state->ended = true;
  state->result = result;
  ShowWindow(dialog, SW_HIDE);
  PostMessage(dialog, WM_NULL, 0, 0);  // the modal loop looks again
  return TRUE;
}

// Scales as toPixels does, but edge by edge from a finished rectangle: with units 7 by 16, right
// 50 becomes 87 and bottom 14 becomes 28.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  DialogState* state = IsWindow(dialog) ? stateOf(dialog) : nullptr;
  if (!state || rect == nullptr) return FALSE;
  *rect = {rect->left * state->units.cx / 4, rect->top * state->units.cy / 8,
           rect->right * state->units.cx / 4, rect->bottom * state->units.cy / 8};
  return TRUE;
}
