/*
 * Turns what the decoder does into text lines that tests can compare. Recorder::feed passes bytes
 * to CheckESC one at a time; released bytes gather as pending text, and each WM_COMMAND that
 * reaches the window meanwhile becomes a line of its own. The window procedure is static, so feed
 * publishes the recorder in a thread-local pointer and keeps the state being fed beside it;
 * outside a feed, messages get default handling. Pending text is closed before a command is
 * written and before the lines are taken, which keeps the lines in the order of the events.
 */
#include "recorder.h"

#include <cstdio>

namespace esctest {
namespace {

const char kClassName[] = "EscapeTestRecorder";
// A window procedure runs on the thread that created the window, so a recorder must be fed on the
// thread that built it for its commands to be found here.
thread_local Recorder* current = nullptr;

// How lParam is read: Count takes its low 32 bits as one number, Position and Region take the high
// word first and then the low word, Mode takes a flag and the low word. None and Attributes expect
// 0 and print anything else.
enum class Shape { None, Count, Position, Region, Attributes, Mode };

struct CommandName {
  UINT id;
  const char* name;
  Shape shape;
};

// An id without a row here is written as UNKNOWN with its raw numbers, so a test sees it instead
// of losing it.
constexpr CommandName kNames[] = {
    {ESC_SET_ATTRIBUTES, "SET_ATTRIBUTES", Shape::Attributes},
    {ESC_CLEAR_SCREEN, "CLEAR_SCREEN", Shape::None},
    {ESC_CURSOR_POSITION, "CURSOR_POSITION", Shape::Position},
    {ESC_CURSOR_LEFT, "CURSOR_LEFT", Shape::Count},
    {ESC_CURSOR_RIGHT, "CURSOR_RIGHT", Shape::Count},
    {ESC_CURSOR_UP, "CURSOR_UP", Shape::Count},
    {ESC_CURSOR_DOWN, "CURSOR_DOWN", Shape::Count},
    {ESC_SAVE_CURSOR, "SAVE_CURSOR", Shape::None},
    {ESC_RESTORE_CURSOR, "RESTORE_CURSOR", Shape::None},
    {ESC_CURSOR_HIDE, "CURSOR_HIDE", Shape::None},
    {ESC_CURSOR_SHOW, "CURSOR_SHOW", Shape::None},
    {ESC_REVERSE_VIDEO, "REVERSE_VIDEO", Shape::None},
    {ESC_TAB, "TAB", Shape::Count},
    {ESC_SET_SCROLL_REGION, "SET_SCROLL_REGION", Shape::Region},
    {ESC_RESET_SCROLL_REGION, "RESET_SCROLL_REGION", Shape::None},
    {ESC_INSERT_CHAR, "INSERT_CHAR", Shape::Count},
    {ESC_DELETE_CHAR, "DELETE_CHAR", Shape::Count},
    {ESC_INSERT_LINE, "INSERT_LINE", Shape::Count},
    {ESC_DELETE_LINE, "DELETE_LINE", Shape::Count},
    {ESC_ERASE_CHAR, "ERASE_CHAR", Shape::Count},
    {ESC_ERASE_IN_LINE, "ERASE_IN_LINE", Shape::Count},
    {ESC_INDEX, "INDEX", Shape::None},
    {ESC_REVERSE_INDEX, "REVERSE_INDEX", Shape::None},
    {ESC_NEXT_LINE, "NEXT_LINE", Shape::None},
    {ESC_SET_MODE, "SET_MODE", Shape::Mode},
    {ESC_RESET_MODE, "RESET_MODE", Shape::Mode},
    {ESC_ERASE_BELOW, "ERASE_BELOW", Shape::None},
    {ESC_DEVICE_STATUS, "DEVICE_STATUS", Shape::Count},
};

// The pattern must use the l length modifier, since both values are passed as unsigned long. A
// pattern with one conversion ignores b, and output beyond 63 characters is cut.
std::string format(const char* pattern, unsigned long a, unsigned long b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

std::string esc(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == '^') c = '\x1b';
  }
  return bytes;
}

// Each line ends in a newline, the last one too; no lines give an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The window class is registered once for the process. A failed registration leaves the flag
// false, so the next recorder tries again. The window is created without WS_VISIBLE and stays
// hidden, yet it still receives messages.
Recorder::Recorder() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = &Recorder::procedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = kClassName;
    registered = RegisterClass(&wc) != 0;
  }
  window_ = CreateWindowEx(0, kClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandle(nullptr), nullptr);
}

Recorder::~Recorder() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void Recorder::feed(EscapeState& state, std::string_view bytes) {
  // The outer values are put back at the end, so a command callback may itself feed this or
  // another recorder.
  Recorder* outer = current;
  EscapeState* outerState = state_;
  current = this;
  state_ = &state;
  for (char c : bytes) {
    if (CheckESC(&state, static_cast<unsigned char>(c), window_) != 0) {
      BYTE d = 0;
      int guard = 0;
      // The guard ends a fetch that would not stop by itself. Exactly ESCAPE_BUFFER_SIZE bytes
      // pass; one more leaves the guard above the size and adds the error line.
      while (GetStringESC(&state, &d) != 0 && guard++ <= ESCAPE_BUFFER_SIZE) {
        text_.push_back(static_cast<char>(d));
        shown_.push_back(static_cast<char>(d));
      }
      if (guard > ESCAPE_BUFFER_SIZE) lines_.push_back("ERROR more than a buffer handed out");
    }
  }
  state_ = outerState;
  current = outer;
}

// The swap leaves the record empty for the next round of lines; the bytes kept for shown() are not
// cleared.
std::vector<std::string> Recorder::take() {
  closeText();
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

void Recorder::closeText() {
  if (text_.empty()) return;
  std::string line = "show \"";
  // The quote, the backslash and a real '^' are also written as hex, so a '^' in a line can only
  // mean ESC. A real '^' appears as \x5E.
  for (unsigned char c : text_) {
    if (c == 0x1b) {
      line += '^';
    } else if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '^') {
      line += format("\\x%02lX", c);
    } else {
      line += static_cast<char>(c);
    }
  }
  line += "\"";
  lines_.push_back(line);
  text_.clear();
}

void Recorder::command(WPARAM wParam, LPARAM lParam) {
  closeText();
  const UINT id = LOWORD(wParam);
  std::string line;
  const CommandName* known = nullptr;
  for (const CommandName& row : kNames) {
    // The loop runs to the end of the table, so if an id had two rows the later one would win.
    if (row.id == id) known = &row;
  }
  if (known == nullptr) {
    line = format("UNKNOWN 0x%lX lParam=0x%lX", id, static_cast<unsigned long>(lParam));
  } else {
    line = known->name;
    const DWORD value = static_cast<DWORD>(lParam);
    switch (known->shape) {
      case Shape::None:
        if (lParam != 0) line += format(" lParam=0x%lX", static_cast<unsigned long>(lParam));
        break;
      case Shape::Count:
        line += format(" %lu", value);
        break;
      case Shape::Position:
        line += format(" row=%lu col=%lu", HIWORD(value), LOWORD(value));
        break;
      case Shape::Region:
        line += format(" top=%lu bottom=%lu", HIWORD(value), LOWORD(value));
        break;
      case Shape::Mode:
        // "?25" for a private mode, "4" for a standard one.
        line += format((value & ESCAPE_MODE_PRIVATE) != 0 ? " ?%lu" : " %lu", LOWORD(value));
        // Bits outside the flag and the low word would otherwise be missing from the printed
        // number.
        if ((value & ~(ESCAPE_MODE_PRIVATE | 0xFFFF)) != 0) line += " (unknown lParam bits)";
        break;
      case Shape::Attributes: {
        // Read where the terminal window reads them: bytes 20 and 21.
        const BYTE* raw = reinterpret_cast<const BYTE*>(state_);
        line += format(" bg=%lu fg=%lu", raw[20], raw[21]);
        if (lParam != 0) line += format(" lParam=0x%lX", static_cast<unsigned long>(lParam));
        break;
      }
    }
    if (known->shape == Shape::Count || known->shape == Shape::Position ||
        known->shape == Shape::Region) {
      // These shapes were printed from a value cut to 32 bits, so anything above it is reported
      // here. A negative 32-bit number that was sign-extended would show up this way.
      if ((static_cast<ULONG_PTR>(lParam) >> 32) != 0) line += " (lParam above 32 bits)";
    }
  }
  if (HIWORD(wParam) != 0 || (wParam >> 32) != 0) line += " (wParam high word not 0)";
  lines_.push_back(line);
  // The line is stored first, so a callback that calls take() finds it.
  if (onCommand) onCommand(id, lParam);
}

LRESULT CALLBACK Recorder::procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handle is compared as well, because a command may reach one recorder's window while
  // another is being fed.
  if (msg == WM_COMMAND && current != nullptr && current->window_ == hwnd) {
    current->command(wParam, lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace esctest
