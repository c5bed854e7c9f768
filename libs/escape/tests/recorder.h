// A test window that writes down what the decoder does, one canonical line
// per event: "show \"...\"" for bytes handed back for display (ESC written
// as '^', other bytes below 0x20 or above 0x7E as \xNN), and one line per
// WM_COMMAND, e.g. "CURSOR_POSITION row=4 col=9", "SET_MODE ?1049".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "escape.h"

namespace esctest {

// "^[2J" -> ESC [ 2 J: '^' stands for ESC in test inputs.
std::string esc(std::string_view text);

class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  HWND window() const { return window_; }

  // Feeds every byte through CheckESC with this window; released bytes are
  // fetched with GetStringESC.
  void feed(EscapeState& state, std::string_view bytes);
  // The lines so far (pending display text closed); the record is emptied.
  std::vector<std::string> take();
  // All displayed bytes so far, raw.
  const std::string& shown() const { return shown_; }

  // Called for every command after it is written down (inside CheckESC).
  std::function<void(UINT id, LPARAM lParam)> onCommand;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void command(WPARAM wParam, LPARAM lParam);
  void closeText();

  HWND window_ = nullptr;
  EscapeState* state_ = nullptr;  // the record being fed, read for its colours
  std::vector<std::string> lines_;
  std::string text_;
  std::string shown_;
};

std::string joinLines(const std::vector<std::string>& lines);

}  // namespace esctest
