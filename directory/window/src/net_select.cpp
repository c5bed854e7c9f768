// The directory window's creation, openers, window messages and end.
#include <algorithm>
#include <new>

#include "directory/net_select.h"
#include "net_select_internal.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "nt35shim.h"

NetSelectHooks netSelectHooks;
int netSelectInTray = 0;
int netSelectLastIndex = 0;

namespace {

int classRegistered = 0;

constexpr int kClassBytes = 128;
constexpr int kTitleBytes = 80;

// An empty result from loadText counts as a missing text, so the buffer ends up with the fallback,
// cut to size with its null included.
void loadTextOr(UINT id, LPSTR buffer, int size, LPCSTR fallback) {
  loadText(id, buffer, size);
  if (buffer[0] == '\0') lstrcpyn(buffer, fallback, size);
}

// Creation and findNetSelect both take their names from here. If the two differed, the search
// would miss the open window and a second one could be made.
void windowNames(LPSTR className, LPSTR title) {
  loadTextOr(IDS_NET_SELECT_CLASS, className, kClassBytes, "QORNetSelectWindow");
  loadTextOr(IDS_NET_SELECT_TITLE, title, kTitleBytes, "Connection Directory");
}

HINSTANCE resourceModule() {
  return resourceInstance != nullptr ? resourceInstance : ownInstance();
}

// A place remembered on another screen, or partly off this one, moved (and
// cut down) into the work area: the window opens wholly on the screen.
RECT withinWorkArea(const WindowRect& r) {
  RECT placed{r.x, r.y, r.x + r.width, r.y + r.height};
  RECT work;
  // Without a work area to measure against, the remembered place is used unchanged.
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) return placed;
  // The size is cut before the position is clamped, so the upper limit of each clamp cannot fall
  // below the lower one. With a work area from 0 to 1024, a window at x 900 and 300 wide gets left
  // 724 and right 1024.
  const LONG width = std::min<LONG>(std::max(r.width, 0), work.right - work.left);
  const LONG height = std::min<LONG>(std::max(r.height, 0), work.bottom - work.top);
  placed.left = std::clamp<LONG>(r.x, work.left, work.right - width);
  placed.top = std::clamp<LONG>(r.y, work.top, work.bottom - height);
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  return placed;
}

// A window that was made owns its object, which onNcDestroy deletes. After a failure the object is
// deleted here only if it has not already gone that way. Null also means that an existing window
// was used instead, hence the separate made flag.
HWND openWith(int show, int tray, LPCSTR name, int* made) {
  auto* window = new (std::nothrow) NetSelectWindow;
  if (made != nullptr) *made = 0;
  if (window == nullptr) return nullptr;
  bool deleted = false;
  if (window->createNetSelect(show, tray, name, &deleted) == 0) {
    if (!deleted) delete window;
    return nullptr;
  }
  if (made != nullptr) *made = 1;
  return window->window();
}

}  // namespace

NetSelectWindow::NetSelectWindow() = default;
NetSelectWindow::~NetSelectWindow() = default;

HWND findNetSelect() {
  char className[kClassBytes];
  char title[kTitleBytes];
  windowNames(className, title);
  return FindWindow(className, title);
}

int NetSelectWindow::createNetSelect(int show, int tray, LPCSTR name, bool* deleted) {
  if (deleted != nullptr) *deleted = false;
  if (HWND existing = findNetSelect()) {
    // A window in tray mode may be hidden together with its list, so both are shown again before
    // it is brought forward.
    if (netSelectInTray || IsIconic(existing)) {
      ShowWindow(existing, SW_SHOWNORMAL);
      if (HWND existingList = GetDlgItem(existing, kNetListId)) {
        ShowWindow(existingList, SW_SHOWNORMAL);
      }
    }
    BringWindowToTop(existing);
    if (name != nullptr) postConnectByName(existing, name);
    return 0;
  }
  HINSTANCE library = resourceModule();
  handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(IDA_NET_SELECT_KEYS));
  handles.menu = LoadMenu(library, MAKEINTRESOURCE(IDM_NET_SELECT));
  handles.icon = LoadIcon(library, MAKEINTRESOURCE(IDI_DIRECTORY));
  const WindowRect& r = Settings.WindowPosition.RectNetSelect;
  if (rememberedPlace(r)) placeOnScreen(r);
  char className[kClassBytes];
  char title[kTitleBytes];
  windowNames(className, title);
  // A failed creation can still run onNcDestroy, which deletes this object. After the failure no
  // member may be read until the watch says the object is still there; the menu handle is such a
  // member.
  const CreationWatch watch(this);
  if (VQLWindow::create(&classRegistered, className, IDC_ARROW, nullptr, title,
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE,
                        nullptr, 0) == nullptr) {
    if (deleted != nullptr) *deleted = watch.gone();
    if (!watch.gone() && handles.menu != nullptr) DestroyMenu(handles.menu);
    return 0;
  }
  // Set only after create succeeded. onDestroying relies on it to tell a finished window from a
  // failed attempt, which must neither end tray mode nor end the program.
  created_ = true;
  if (tray) {
    if (shellLevel != 0) {
      NOTIFYICONDATA data{};
      data.cbSize = 88;
      data.hWnd = window();
      data.uID = MSG_TRAY_NOTIFY;
      data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      data.uCallbackMessage = MSG_TRAY_NOTIFY;
      data.hIcon = LoadIcon(library, MAKEINTRESOURCE(IDI_TERMINAL));
      lstrcpyn(data.szTip, "QOR", sizeof data.szTip);
      // Tray mode, where closing merely hides the window, begins only once the icon was added;
      // otherwise both flags keep their values and a close ends the window.
      if (XShell_NotifyIcon(NIM_ADD, &data)) {
        netSelectInTray = 1;
        closeForReal = 0;
      }
    } else {
      // With no tray at this level, the minimised window plays the part of the icon.
      netSelectInTray = 1;
      closeForReal = 0;
    }
  }
  // For openNetSelectInTray, shellLevel 1 passes show 0 and gives SW_HIDE. Another value passes
  // show 1 and gives SW_SHOWMINNOACTIVE; if that value is not 0 and the icon was added, the
  // WM_SIZE that follows hides the window.
  const int command = show == 0 ? SW_HIDE : tray ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL;
  ShowWindow(window(), command);
  ShowWindow(list, command);
  UpdateWindow(window());
  UpdateWindow(list);
  if (name != nullptr) postConnectByName(window(), name);
  return 1;
}

void NetSelectWindow::placeOnScreen(const WindowRect& r) {
  const RECT placed = withinWorkArea(r);
  x = placed.left;
  y = placed.top;
  width = placed.right - placed.left;
  height = placed.bottom - placed.top;
}

int NetSelectWindow::onCreated() {
  // Counted before any step that can fail; counted_ lets onDestroying take back exactly this one
  // increment, however far the set-up came.
  ++topLevelWindowCount;
  counted_ = true;
  auto* control = new (std::nothrow) NetListControl;
  const DWORD style = WS_CHILD | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL |
                      LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN |
                      LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT;
  if (control == nullptr) return -1;
  if (control->create("LISTBOX", style, window(), handles.accelerators, kNetListId, 0) == nullptr) {
    delete control;
    return -1;
  }
  list = GetDlgItem(window(), kNetListId);
  if (list == nullptr) return -1;
  SetWindowText(list, "Net Data");
  HINSTANCE library = resourceModule();
  newEntryIcon = LoadIcon(library, MAKEINTRESOURCE(IDI_NEW_ENTRY));
  defaultIcon = LoadIcon(library, MAKEINTRESOURCE(IDI_ENTRY));
  backBrush = CreateSolidBrush(Settings.Color.NetBack);
  font_ = CreateFontIndirect(&Settings.Fonts.NetSelectFont);
  // The block is sized from the record, whatever its size on this system.
  items = static_cast<NetListItem*>(
      GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(NetListItem) * kNetListMax));
  if (items == nullptr) return -1;
  // The first load needs both the list box and the item block, and the watch starts after it, so a
  // reload it asks for finds them ready.
  if (loadNetList() == 0) return -1;
  startWatch();
  relayout();
  return 0;
}

// The last message of the window ends the object, so it must come from new and nothing may use it
// afterwards.
void NetSelectWindow::onNcDestroy() { delete this; }

LRESULT NetSelectWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MSG_TRAY_NOTIFY:
      // For the tray icon's message, lParam holds the mouse message itself.
      if (lParam == WM_LBUTTONDOWN) showNetPopup();
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off: 0xF093 becomes
      // 0xF090, SC_MOUSEMENU. On the minimised tray window the popup thus replaces the system
      // menu.
      if (netSelectInTray && IsIconic(window()) &&
          ((wParam & 0xFFF0) == SC_MOUSEMENU || (wParam & 0xFFF0) == SC_KEYMENU)) {
        showNetPopup();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Outside tray mode, or once closeForReal is set, the default handling destroys the window;
      // otherwise it only goes out of sight and keeps running.
      if (!netSelectInTray || closeForReal) break;
      if (shellLevel != 0) {
        ShowWindow(window(), SW_HIDE);
        ShowWindow(list, SW_HIDE);
      } else {
        ShowWindow(window(), SW_SHOWMINNOACTIVE);
      }
      return 0;
    case WM_ENDSESSION:
      // A zero wParam means the session is not ending after all, and the window stays as it is.
      if (wParam) SendMessage(window(), WM_CLOSE, 0, 0);
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        fitList();
      } else if (netSelectInTray && shellLevel != 0) {
        ShowWindow(window(), SW_HIDE);
        ShowWindow(list, SW_HIDE);
      }
      break;
    case WM_SETFOCUS:
      if (list != nullptr) SetFocus(list);
      return 0;
    case WM_MEASUREITEM:
      // A list box with fixed owner-drawn rows asks this once, while it is being created, so list
      // and font_ are not yet set in onCreated.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(netRowHeight());
      return 1;
    case WM_DRAWITEM:
      return drawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(backBrush);
    case WM_VKEYTOITEM:
      return keyToItem(wParam);
    case WM_CHARTOITEM:
      return charToItem(wParam);
    // The message owns its name, an array from new[], which is freed here once the connect has
    // returned.
    case kPostedConnectByName: {
      auto* name = reinterpret_cast<char*>(lParam);
      connectByName(name);
      delete[] name;
      return 0;
    }
    case WM_DESTROY:
      onDestroying();
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

void NetSelectWindow::onDestroying() {
  // The watch thread asks for reloads, so it is stopped before the list and its items are
  // released.
  stopWatch();
  if (netSelectInTray && created_) {
    netSelectInTray = 0;
    if (shellLevel != 0) {
      NOTIFYICONDATA data{};
      data.cbSize = 88;
      data.hWnd = window();
      data.uID = MSG_TRAY_NOTIFY;
      XShell_NotifyIcon(NIM_DELETE, &data);
    }
  }
  freeNetList();
  if (items != nullptr) GlobalFree(items);
  // Handles are set back to null and counted_ is cleared, so a repeated call finds nothing here to
  // release or count twice.
  items = nullptr;
  if (backBrush != nullptr) DeleteObject(backBrush);
  backBrush = nullptr;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  if (!counted_) return;
  counted_ = false;
  // A window whose creation failed never ends the program: its opener
  // reports the failure.
  if (--topLevelWindowCount == 0 && created_) endProgram();
}

int NetSelectWindow::onWindowPosChanged() {
  // A place that is not a normal one is not stored, so the next opening still gets the last normal
  // rectangle.
  if (!placedNormally()) return 1;
  rememberRect(Settings.WindowPosition.RectNetSelect);
  fitList();
  return 1;
}

void NetSelectWindow::fitList() {
  // Size messages can arrive during creation, before onCreated has set the list.
  if (list == nullptr) return;
  RECT client;
  GetClientRect(window(), &client);
  MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
}

HWND openNetSelect() { return openWith(1, 0, nullptr, nullptr); }

// Hidden only where the platform value is 1 (the first tray-capable
// family): there the tray icon is all there is.
HWND openNetSelectInTray() { return openWith(shellLevel == 1 ? 0 : 1, 1, nullptr, nullptr); }

int openNetSelectAndConnect(LPCSTR entryName) {
  int made = 0;
  // The window handle is not needed: made stays 0 when an open window took the name instead, which
  // tells that case from a new window.
  openWith(0, 0, entryName, &made);
  return made;
}

bool isNetSelectOpen() { return findNetSelect() != nullptr; }

void closeNetSelect() {
  // SendMessage returns only after the close was handled, so by then the window is destroyed or,
  // in tray mode, out of sight.
  if (HWND window = findNetSelect()) SendMessage(window, WM_CLOSE, 0, 0);
}
