// The backlog pane's window: a child of the terminal window lying over the
// top of its terminal rectangle that shows the newest lines of the
// session's line ring.  Hidden until the first show or scroll; its
// position is shown on the terminal window's vertical scroll bar.  At
// creation it starts loading the session's backlog file into the ring; at
// its end it saves the newest lines there again.  The object deletes itself
// when its window is destroyed (WM_NCDESTROY); the terminal window only
// keeps the pointer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/framework.h"
#include "terminal/backlog_loader.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_scroll.h"
#include "terminal/panes.h"
#include "win.h"

// The pane window's control id in the terminal window.
inline constexpr int BACKLOG_PANE_ID = 259;

class BacklogPaneWindow final : public VQLWindow, public BacklogPane, private BacklogRingListener {
 public:
  // Creates the pane, hidden, over the top of the terminal window's
  // terminal rectangle (CMD_GET_TERMINAL_RECT) for session 1-9;
  // viewMetrics are the view font's (kept alive by the caller), cursor
  // tells where the screen's cursor is.  Starts loading the session's
  // backlog file.  Null when the ring's line buffer or the window cannot
  // be made.
  static BacklogPaneWindow* createBacklogPane(HWND terminal, int session,
                                              const TEXTMETRIC* viewMetrics,
                                              std::function<BacklogScroll::Cursor()> cursor);

  // BacklogPane
  bool isShown() override { return scroll_.shown(); }
  void showPane() override { showPane(true); }
  void hidePane() override;
  void setRecording(bool on) override { ring_.setRecording(on); }
  void putBytes(const BYTE* bytes, int count) override;
  int scrollLineUp() override;
  int scrollLineDown() override;
  void scrollPageUp() override;
  void scrollPageDown() override;
  int scrollToTop() override;
  int scrollToBottom() override;
  void scrollToLine(int index) override;
  void growPane() override;
  void shrinkPane() override;
  void reloadBacklog(LPCSTR path) override;
  void relayoutPane() override;
  void applyViewSpacing() override;
  void refreshBacklogPalette() override;
  void freezePaneSize() override;
  void restorePaneSize() override;

  // 1 when it was hidden and is shown now.
  int showPane(bool force);

  HWND hwnd() const { return window(); }
  const BacklogRing& ring() const { return ring_; }
  int topIndex() const { return scroll_.top(); }
  int lineHeight() const;
  int cellWidth() const;
  // The backlog file this pane loads at creation and saves at its end.
  const std::string& backlogPath() const { return backlogPath_; }
  // Waits for a running load to end (its lines then all stand in the
  // ring).
  void finishLoading() { loader_.finish(); }

 private:
  BacklogPaneWindow(int session, const TEXTMETRIC* viewMetrics,
                    std::function<BacklogScroll::Cursor()> cursor);
  ~BacklogPaneWindow() override;

  int onCreated() override;
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onEraseBackground(HDC dc) override;
  void onPaint(HDC dc) override;
  int onWindowPosChanged() override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // BacklogRingListener (on the loader's thread while a file loads).
  void onLinesDropped(int count) override;
  void onLineAdded() override;

  void linesDropped(int count);
  // Carries out what a scroll step asks of the window.
  void apply(BacklogMove move);
  void updateScrollBar();
  void fitRows();
  RECT terminalRect() const;
  void paintLine(HDC dc, int y, std::string_view text, const std::vector<int>& advances);

  int session_;
  const TEXTMETRIC* viewMetrics_;
  BacklogRing ring_;
  BacklogScroll scroll_;
  BacklogLoader loader_;
  std::string backlogPath_;
  HPALETTE palette_ = nullptr;
  DWORD guiThread_ = 0;
  bool enlarged_ = false;
  bool sizeFrozen_ = false;
  RECT frozenRect_{0, 0, 0, 0};
};
