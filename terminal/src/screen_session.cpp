// The windowless session: converter, translation, decoder and pane.
#include "terminal/screen_session.h"

#include <cstdio>

namespace {

// Turns received bytes into a readable screen without showing a window. open() prepares the pane,
// the converter, the escape decoder and a message-only window, and must succeed before feed() is
// used. feed() pushes each byte through the converter, then the decoder, and puts what comes out
// on the pane. Screen commands arrive as WM_COMMAND at the hidden window, whose procedure hands
// them to command(). textRows() and attributeRows() then read the pane's rows.
const char kClassName[] = "QorScreenSession";

// The session feeding its decoder on this thread: the window procedure
// finds it here without a lookup of the window's data per command.
thread_local ScreenSession* feeding = nullptr;

// The receive translation: 0xFD-0xFF are never shown.
bool shown(BYTE c) { return c < 0xFD; }

bool registerClass(WNDPROC procedure) {
  // The static is initialised once per process, so later calls return the first result, even a
  // failure, and their procedure argument is not used.
  static const bool registered = [procedure] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClass(&wc) != 0;
  }();
  return registered;
}

}  // namespace

ScreenSession::~ScreenSession() {
  if (window_ != nullptr) DestroyWindow(window_);
  // convert_ is the locked address of a global block, so its handle is looked up first, then
  // unlocked and freed.
  if (convert_ != nullptr) {
    HGLOBAL block = GlobalHandle(convert_);
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

bool ScreenSession::open(const ScreenSessionOptions& options, ScreenView* view) {
  if (window_ != nullptr || !registerClass(&ScreenSession::procedure)) return false;
  ScreenSettings settings = options.settings;
  settings.width = options.columns;
  if (pane_.createScreen(view, settings, options.rows) == 0) return false;
  convert_ = AllocEncodeStruc();
  if (convert_ == nullptr) return false;
  SetDBCSCode(convert_, options.code, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  InitESC(&escape_, options.terminalType);
  window_ = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandle(nullptr), nullptr);
  if (window_ == nullptr) return false;
  // Set only after creation: WM_COMMAND finds a null session until then, which procedure()
  // tolerates.
  SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void ScreenSession::feed(const BYTE* data, size_t size) {
  // The previous value is kept so that a feed() nested inside another session's feed() on this
  // thread hands the slot back when it ends.
  ScreenSession* const outer = feeding;
  feeding = this;
  // The records say how many bytes wait after a call that returned 1, so
  // each hand-out call is made exactly that many times.
  for (size_t i = 0; i < size; ++i) {
    if (DecodeChar(data[i], convert_) == 0) continue;
    for (DWORD n = convert_->decCount; n != 0; --n) {
      BYTE c;
      if (DecodeCharBack(&c, convert_) == 0) break;
      if (CheckESC(&escape_, c, window_) == 0) continue;
      for (int m = escape_.count; m > 0; --m) {
        BYTE d;
        if (GetStringESC(&escape_, &d) == 0) break;
        if (shown(d)) pane_.putChar(d);
      }
    }
  }
  feeding = outer;
  pane_.flushScreen();
}

void ScreenSession::command(UINT id, LPARAM lParam) {
  switch (id) {
    case ESC_SET_ATTRIBUTES:
      // The colours travel in escape_, not in lParam, so they must be read before the decoder
      // changes them again.
      pane_.setAttributes(escape_.background, escape_.foreground);
      break;
    case ESC_REVERSE_VIDEO:
      pane_.swapAttributes();
      break;
    case ESC_SET_MODE:
    case ESC_RESET_MODE:
    case ESC_DEVICE_STATUS:
      break;  // cursor-key mode and answers belong to a line
    default:
      pane_.onCommand(id, lParam);
      break;
  }
}

LRESULT CALLBACK ScreenSession::procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    ScreenSession* session = feeding;
    // The thread's feeding session may belong to another window; only then, or outside feed(), is
    // the window's own data consulted.
    if (session == nullptr || session->window_ != hwnd) {
      session = reinterpret_cast<ScreenSession*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    }
    if (session != nullptr) session->command(LOWORD(wParam), lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string screenRowText(const ScreenPane& pane, int row) {
  const ScreenLine line = pane.line(row);
  const int used = line.used();
  std::string out;
  for (int c = 0; c < used; ++c) {
    const BYTE* text = line.text() + c;
    // A lead byte is converted together with its trail byte. One in the last used column, such as
    // column 4 of 5, has no partner and is converted alone.
    if (line.kind(c) == SCREEN_KIND_LEAD && c + 1 < used) {
      out += Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(text), 2));
      ++c;
    } else {
      out += Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(text), 1));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> ScreenSession::textRows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < pane_.rowCount(); ++r) rows.push_back(screenRowText(pane_, r));
  return rows;
}

std::vector<std::string> ScreenSession::attributeRows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < pane_.rowCount(); ++r) {
    const ScreenLine line = pane_.line(r);
    std::string out;
    for (int c = 0; c < line.used(); ++c) {
      char cell[8];
      // Background then foreground in hex: 0x01 and 0x07 in two cells give "0107 0107". A later
      // cell takes five characters and the terminator, which fits the eight bytes.
      std::snprintf(cell, sizeof cell, "%s%02X%02X", c == 0 ? "" : " ", line.background(c),
                    line.foreground(c));
      out += cell;
    }
    rows.push_back(out);
  }
  return rows;
}
