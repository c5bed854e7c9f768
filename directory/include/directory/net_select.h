// The connection directory's window: the entries of the directory file as
// an owner-drawn list of one or more columns (one row per entry, then the
// new-entry row), the commands that create, edit, copy, delete and connect
// entries, the tray mode with its popup, and the thread that reloads the
// list when the file changes while the window is minimised or in the tray.
// There is at most one such window; it counts among the program's main
// windows.
#pragma once

#include <cstdint>

#include "directory/entry_dialogs.h"
#include "directory/net_file.h"
#include "records/net_entry.h"
#include "shell/framework.h"
#include "shell/port_settings.h"
#include "win.h"

// The list box child's id.
inline constexpr int kNetListId = 0x102;

// What the window calls outside itself; may be replaced (tests).
struct NetSelectHooks {
  // The entry dialog on an entry: 1 on OK (the entry and the mask then
  // hold the changes), else 0.  Null: no dialog, the answer is Cancel.
  int (*runEntryDialog)(HWND owner, NetEntry* entry, ChangeMask* mask) = openEntryDialogs;
};
extern NetSelectHooks netSelectHooks;

// The directory window is in tray mode.
extern int netSelectInTray;
// The first row selected by the last connect; selected again at a reload.
extern int netSelectLastIndex;

class NetSelectWindow : public VQLWindow {
 public:
  NetSelectWindow();
  ~NetSelectWindow() override;

  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onCreated() override;
  int onWindowPosChanged() override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // Makes the window (show: 0 hidden; tray: tray mode; name: an entry to
  // connect, or null).  1 when this object now has a window; 0 when a
  // directory window existed already (it was brought forward and given
  // the name) or the window could not be made.  *deleted says whether the
  // object deleted itself on the way out.
  int createNetSelect(int show, int tray, LPCSTR name, bool* deleted);

  int loadNetList();
  void freeNetList();
  void relayout();
  int connectSelected();
  int connectByName(LPCSTR name);
  void editNetEntry();
  void deleteNetEntry();
  void copyNetEntry();
  void showNetPopup();

  HWND list = nullptr;
  int32_t count = 0;
  NetListItem* items = nullptr;
  NetListItem scratch{};
  ChangeMask changeMask{};
  int32_t closeForReal = 1;
  HICON newEntryIcon = nullptr;
  HICON defaultIcon = nullptr;
  HBRUSH backBrush = nullptr;
  HANDLE watchThread = nullptr;
  DWORD watchThreadId = 0;
  HANDLE stopEvent = nullptr;

 private:
  // Modal loops the window runs (entry dialog, delete question, popup):
  // a reload asked for meanwhile waits until the last one ends.
  class ModalScope;
  void endModal();
  void onDestroying();
  LRESULT drawItem(const DRAWITEMSTRUCT* item);
  LRESULT keyToItem(WPARAM wParam);
  LRESULT charToItem(WPARAM wParam);
  void fillNetListItem(const NetEntry& entry);
  int addScratchItem();
  void reportWriteFailure(DWORD error);
  void releaseItemIcon(NetListItem& item);
  void setMenuMarks();
  void fitList();
  void redrawEntry(int32_t id);
  void chooseNetColour(COLORREF* colour, bool newBrush);
  void startWatch();
  void stopWatch();
  LRESULT sendRequest(const int32_t* ids, int n);

  int modalDepth_ = 0;
  bool reloadPending_ = false;
  bool counted_ = false;
  bool created_ = false;  // the window exists and was set up in full
  HFONT font_ = nullptr;
  HMENU popup_ = nullptr;
};

// The openers: the window, or null when none was made (an existing
// window was brought forward instead, or creation failed).
HWND openNetSelect();
HWND openNetSelectInTray();
// A hidden window that connects the named entry (or the name passed to
// the open one); 1 when a new window was made.
int openNetSelectAndConnect(LPCSTR entryName);
bool isNetSelectOpen();
// WM_CLOSE to the open directory window (in tray mode that only hides it).
void closeNetSelect();
// The open directory window, found by its class and title; null when none.
HWND findNetSelect();

// Waits until no watch thread of a directory window runs any more (tests
// and the program's end); false when one still ran after `milliseconds`.
bool waitNetSelectWatchEnd(DWORD milliseconds);
