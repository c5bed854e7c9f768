// A session without a window on the screen: received bytes pass the code
// converter, the receive translation, the escape decoder and the screen
// pane exactly as in a terminal window.  The decoder's commands go to a
// hidden message window whose procedure hands them to the pane as the
// terminal window does (colours from the decoder's state, reverse video by
// swapping, the screen operations forwarded unchanged, modes and status
// requests left to the window).  Used by the qorscreen tool, tests and
// benchmarks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codeconv.h"
#include "escape.h"
#include "terminal/screen_pane.h"

struct ScreenSessionOptions {
  DWORD code = kCodeShiftJis;
  int terminalType = ESCAPE_TYPE_VT100;
  int columns = 80;
  int rows = 24;
  ScreenSettings settings;  // width is taken from columns
};

class ScreenSession {
 public:
  ScreenSession() = default;
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  // false when memory or the hidden window cannot be had.
  bool open(const ScreenSessionOptions& options, ScreenView* view = nullptr);
  void feed(const BYTE* data, size_t size);
  void feed(std::string_view bytes) {
    feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }
  ScreenPane& pane() { return pane_; }
  const ScreenPane& pane() const { return pane_; }

  // Each row's text as UTF-8 without trailing blanks.
  std::vector<std::string> textRows() const;
  // Each row's cells up to its text end as "BBFF" hex pairs (background,
  // foreground) separated by blanks.
  std::vector<std::string> attributeRows() const;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void command(UINT id, LPARAM lParam);

  ScreenPane pane_;
  EscapeState escape_{};
  CodeConvState* convert_ = nullptr;
  HWND window_ = nullptr;
};

// One row of a pane as UTF-8 text without trailing blanks.
std::string screenRowText(const ScreenPane& pane, int row);
