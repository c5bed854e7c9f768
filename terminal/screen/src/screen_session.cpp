// The windowless session: the receive path into a screen pane.
#include "terminal/screen_session.h"

#include <cstdio>

// Runs a pane without a window of its own: open prepares the pane, then the receive path, then the
// receive window, and showBytes passes bytes on to the pane. The session deletes the receive
// window it creates. The row functions read the ring back as UTF-8 text or hexadecimal attributes,
// one string per screen row.
ScreenSession::ScreenSession() : path_(*this) {}

ScreenSession::~ScreenSession() { delete window_; }

bool ScreenSession::open(const ScreenSessionOptions& options, ScreenView* view) {
  if (window_ != nullptr) return false;
  ScreenSettings settings = options.settings;
  // createScreen takes its column count from the settings, so the option replaces any width given
  // there.
  settings.width = options.columns;
  if (pane_.createScreen(view, settings, options.rows) == 0) return false;
  if (!path_.allocConverter()) return false;
  path_.setCode(options.code, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  path_.setTerminalType(options.terminalType);
  window_ = new ReceiveWindow(path_);
  return window_->ok();
}

void ScreenSession::showBytes(const BYTE* bytes, int count) { pane_.putChars(bytes, count); }

std::string screenRowText(const ScreenPane& pane, int row) {
  const ScreenLine line = pane.line(row);
  const int used = line.used();
  std::string out;
  for (int c = 0; c < used; ++c) {
    const BYTE* text = line.text() + c;
    // A lead is joined with the next cell only if that cell is in use; otherwise its byte is
    // converted alone. Bytes 93 FA B1 give one two-cell character and one half-width kana.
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
      std::snprintf(cell, sizeof cell, "%s%02X%02X", c == 0 ? "" : " ", line.background(c),
                    line.foreground(c));
      out += cell;
    }
    // Nothing is trimmed here, so erased cells that textRows drops at a line's end still appear.
    rows.push_back(out);
  }
  return rows;
}
