// A stand-in for the terminal window around a screen pane: a plain top-
// level window that answers the pane's layout and focus requests and feeds
// received bytes through the terminal window's receive path into the pane.
// Used by the pane tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codeconv.h"
#include "escape.h"
#include "terminal/pane_window.h"
#include "terminal/receive_path.h"

namespace panetest {

struct PaneHostOptions {
  int clientWidth = 656;
  int clientHeight = 400;
  int topReserve = 0;  // pixels above the terminal rectangle
  DWORD code = kCodeShiftJis;
  int terminalType = ESCAPE_TYPE_VT100;
  // The panes' frame interval (0: every flush draws at once).
  UINT frameInterval = 0;
};

// Program settings for the pane: defaults, the view font measured, fixed
// colours for the view background (white) and text (black).
void setUpPaneSettings();
// Measures Settings.Fonts.ViewFont again (after a test changed it).
void measureViewFont();
// The measured view font metrics the hosts give their panes.
const TEXTMETRIC* viewMetrics();

class PaneHost final : private ReceiveSink {
 public:
  explicit PaneHost(const PaneHostOptions& options = {});
  ~PaneHost();
  PaneHost(const PaneHost&) = delete;
  PaneHost& operator=(const PaneHost&) = delete;

  // False when the window, the pane or the converter could not be made.
  bool ok() const { return pane_ != nullptr && path_.converter() != nullptr; }
  ScreenPaneWindow* pane() const { return pane_; }
  HWND window() const { return window_; }
  // Bytes as received, then one flush.
  void feed(std::string_view bytes);
  // Bytes as received, without the flush.
  void feedOnly(std::string_view bytes);
  // Changes the terminal rectangle (the client size stays).
  void setTopReserve(int pixels) { options_.topReserve = pixels; }
  void resizeClient(int width, int height);

  // Windows the pane registered as focus child, and mouse messages posted
  // to the host (message, lParam).
  std::vector<HWND> focusChildren;
  std::vector<std::pair<UINT, LPARAM>> mouse;
  // What a pane asked to send (CMD_SEND_STRING's text, "<CR>" for
  // CMD_SEND_CR), in order; the click-taken flag a pane asks for and
  // clears (CMD_QUERY_CLICK_TAKEN, CMD_CLEAR_CLICK_TAKEN).
  std::string sent;
  int clickTaken = 0;
  // Characters posted to the host (WM_CHAR), as typed.
  std::string typed;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT command(UINT id, LPARAM lParam);

  void showBytes(const BYTE* bytes, int count) override {
    for (int i = 0; i < count; ++i) pane_->putChar(bytes[i]);
  }
  void screenBytes(const BYTE* bytes, int count) override { showBytes(bytes, count); }
  void screenCommand(UINT id, LPARAM lParam) override { pane_->escCommand(id, lParam); }
  void setAttributes(BYTE background, BYTE foreground) override {
    pane_->setAttributes(background, foreground);
  }
  void swapAttributes() override { pane_->swapAttributes(); }
  void setCursorKeys(bool) override {}
  void answerScreenSize() override {}
  void startTransfer(ReceiveTransfer) override {}
  bool transferRunning() override { return false; }
  void macroBytes(const BYTE*, int) override {}

  PaneHostOptions options_;
  HWND window_ = nullptr;
  ScreenPaneWindow* pane_ = nullptr;
  ReceivePath path_;
};

// The pixels of the pane's client area as painted so far, row by row.
std::vector<COLORREF> paneImage(const PaneHost& host);
// The colour of one pixel of the pane (its client coordinates).
COLORREF panePixel(const PaneHost& host, int x, int y);

// Dispatches what the queue holds, painting included.
void pumpPending();
// One row of the pane as UTF-8 without trailing blanks.
std::string rowText(const ScreenPane& screen, int row);

}  // namespace panetest
