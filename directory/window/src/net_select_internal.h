// What the directory window's sources share.
#pragma once

#include "directory/net_select.h"
#include "resource_ids.h"

// Posted to the window with a name of its own (a heap copy, freed by the
// window): the connect by name of an opener, whose text may be gone by the
// time the message arrives.
inline constexpr UINT kPostedConnectByName = WM_USER + 0x1805;

// The list box child, subclassed so that the window's keys work while the
// list has the focus.
class NetListControl : public VQLControl {
 public:
  void onNcDestroy() override { delete this; }
  // The accelerators' commands go to the directory window.
  LRESULT onCommand(WPARAM wParam, WPARAM, UINT, HWND control) override {
    return SendMessage(GetParent(handles.window), WM_COMMAND, wParam,
                       reinterpret_cast<LPARAM>(control));
  }
};

// Posts a copy of the name to the window (kPostedConnectByName).
void postConnectByName(HWND window, LPCSTR name);

// Loads an item's image from its Icon text (under Settings.Directory.Icon);
// an item without one, or whose file does not load, has none.
void loadItemIcon(NetListItem& item);

// Layout values from the settings and the font's measured metrics.
int netIconWidth();
int netIconHeight();
int netRowHeight();
int netColumnWidth();

class NetSelectWindow::ModalScope {
 public:
  explicit ModalScope(NetSelectWindow* window) : window_(window) { ++window_->modalDepth_; }
  ~ModalScope() { window_->endModal(); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  NetSelectWindow* window_;
};
