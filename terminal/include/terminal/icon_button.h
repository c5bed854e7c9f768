// One command icon of the status and command-icon bar: a small child
// window showing its off image, or its on image while pressed; it counts
// presses (mouse and program alike), posts its command to the bar on a
// release inside it, and opens a tooltip with its title when the mouse
// rests on it.  A heap object that deletes itself with its window.
#pragma once

#include <cstdint>

#include "icons/icon_files.h"  // EntryIcon
#include "shell/framework.h"
#include "shell/settings.h"
#include "win.h"

class TipWindow;

// The largest button side taken from an image; a larger image leaves its
// slot empty.
inline constexpr int kIconButtonMaxSide = 256;
// Core timer ticks (100 ms) before the tooltip opens; then every tick.
inline constexpr UINT kTipWaitTicks = 30;

class SmartIconButton final : public VQLWindow {
 public:
  SmartIconButton() = default;
  ~SmartIconButton() override;

  // Loads both images and creates the window at (x, y): the button, or
  // null when an image does not load or the window cannot be made.  The
  // caller then deletes the object, unless *gone says a window that
  // existed has deleted it already.
  SmartIconButton* create(HWND parent, int x, int y, const SmartIconEntry& entry, bool small,
                          bool visible, bool* gone = nullptr);

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  void onNcDestroy() override;

  void press();
  // 1 when the count returned to 0; 0 when it was 0 already (no repaint)
  // or presses remain.
  int release();
  void show(bool visible);
  int buttonWidth() const { return width; }
  int buttonHeight() const { return height; }
  void invalidate();
  bool isTopLevelActive() const;

  // The image path of a name: the name itself when it holds a separator,
  // else Settings.Directory.Icon followed by the name, else (when that
  // file does not exist) the install folder followed by the name.
  static void imagePath(LPCSTR name, LPSTR path, int size);

  int32_t hoverTimer = 0;
  int32_t small = 0;
  TipWindow* tip = nullptr;
  int32_t pressCount = 0;
  EntryIcon onImage{};
  EntryIcon offImage{};
  char title[kSmartIconTitleBytes] = "";
  UINT command = 0;

 private:
  void repaint();
  void hoverCheck();
  void closeTip();
};
