// A session without a window on the screen: received bytes pass the
// terminal window's receive path (code converter, receive translation,
// escape decoder) into a screen pane.  The decoder's commands go to a
// hidden message window that hands them to the path; cursor-key modes,
// status requests and transfer starts, which belong to a line, are
// ignored.  Used by the qorscreen tool, tests and benchmarks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codeconv.h"
#include "escape.h"
#include "terminal/receive_path.h"
#include "terminal/screen_pane.h"

struct ScreenSessionOptions {
  DWORD code = kCodeShiftJis;
  int terminalType = ESCAPE_TYPE_VT100;
  int columns = 80;
  int rows = 24;
  ScreenSettings settings;  // width is taken from columns
};

class ScreenSession final : private ReceiveSink {
 public:
  ScreenSession();
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  // false when memory or the hidden window cannot be had.
  bool open(const ScreenSessionOptions& options, ScreenView* view = nullptr);
  void feed(const BYTE* data, size_t size) {
    path_.feed(data, size);
    pane_.flushScreen();
  }
  void feed(std::string_view bytes) {
    feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }
  ScreenPane& pane() { return pane_; }
  const ScreenPane& pane() const { return pane_; }
  ReceivePath& path() { return path_; }

  // Each row's text as UTF-8 without trailing blanks.
  std::vector<std::string> textRows() const;
  // Each row's cells up to its text end as "BBFF" hex pairs (background,
  // foreground) separated by blanks.
  std::vector<std::string> attributeRows() const;

 private:
  void showBytes(const BYTE* bytes, int count) override;
  void screenBytes(const BYTE* bytes, int count) override { showBytes(bytes, count); }
  void screenCommand(UINT id, LPARAM lParam) override { pane_.onCommand(id, lParam); }
  void setAttributes(BYTE background, BYTE foreground) override {
    pane_.setAttributes(background, foreground);
  }
  void swapAttributes() override { pane_.swapAttributes(); }
  void setCursorKeys(bool) override {}
  void answerScreenSize() override {}
  void startTransfer(ReceiveTransfer) override {}
  bool transferRunning() override { return false; }
  void macroBytes(const BYTE*, int) override {}

  ScreenPane pane_;
  ReceivePath path_;
  ReceiveWindow* window_ = nullptr;
};

// One row of a pane as UTF-8 text without trailing blanks.
std::string screenRowText(const ScreenPane& pane, int row);
