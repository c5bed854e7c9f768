// The directory window's commands: connecting, editing, copying and
// deleting entries, the tray popup, the colours and the layout choices.
#include <cstring>
#include <new>
#include <vector>

#include "directory/dial_request.h"
#include "directory/entry_dialogs.h"
#include "directory/net_select.h"
#include "net_select_internal.h"
#include "shell/choosers.h"
#include "shell/error_box.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/settings.h"

namespace {

constexpr int kQuestionBytes = 128;
constexpr int kReportBytes = 256 + kNetNameBytes;

}  // namespace

void postConnectByName(HWND window, LPCSTR name) {
  const size_t length = strlen(name);
  auto* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return;
  memcpy(copy, name, length + 1);
  if (!PostMessage(window, kPostedConnectByName, 0, reinterpret_cast<LPARAM>(copy))) {
    delete[] copy;
  }
}

void NetSelectWindow::endModal() {
  if (--modalDepth_ > 0 || !reloadPending_) return;
  reloadPending_ = false;
  freeNetList();
  loadNetList();
}

LRESULT NetSelectWindow::onCommand(WPARAM wParam, WPARAM, UINT code, HWND control) {
  const UINT id = LOWORD(wParam);
  if (control == list && control != nullptr) {
    if (code == LBN_DBLCLK) connectSelected();
    return 0;
  }
  if (id >= CMD_NETSEL_ITEM_FIRST && static_cast<int>(id - CMD_NETSEL_ITEM_FIRST) <= count) {
    SendMessage(list, LB_SETSEL, FALSE, -1);
    SendMessage(list, LB_SETSEL, TRUE, id - CMD_NETSEL_ITEM_FIRST);
    SendMessage(list, LB_SETCARETINDEX, id - CMD_NETSEL_ITEM_FIRST, 0);
    PostMessage(window(), WM_COMMAND, CMD_NETSEL_CONNECT, 0);
    return 0;
  }
  switch (id) {
    case CMD_NETSEL_CONNECT:
      return connectSelected();
    case CMD_NETSEL_EDIT:
      editNetEntry();
      return 0;
    case CMD_NETSEL_DELETE:
      deleteNetEntry();
      return 0;
    case CMD_NETSEL_COPY:
      copyNetEntry();
      return 0;
    case CMD_NETSEL_CONNECT_BY_NAME: {
      // A name given by another window is its own; the answer reaches
      // it.  The window closes afterwards either way.
      const auto* name = reinterpret_cast<LPCSTR>(control);
      return name != nullptr ? connectByName(name) : 0;
    }
    case CMD_NETSEL_RESTORE:
      ShowWindow(window(), SW_SHOWNORMAL);
      ShowWindow(list, SW_SHOWNORMAL);
      BringWindowToTop(window());
      return 0;
    case CMD_NETSEL_EXIT:
      closeForReal = 1;
      PostMessage(window(), WM_CLOSE, 0, 0);
      return 0;
    case CMD_NETSEL_SIMPLE:
    case CMD_NETSEL_DETAILED:
      Settings.NetSelect.Simple = id == CMD_NETSEL_SIMPLE ? 1 : 0;
      relayout();
      return 0;
    case CMD_NETSEL_TEXT_ONLY:
      Settings.NetSelect.TextOnly = Settings.NetSelect.TextOnly ? 0 : 1;
      relayout();
      return 0;
    case CMD_NETSEL_FREE_LIST:
    case CMD_NETSEL_RELOAD:
      // Inside a modal loop of this window the rows must stay: the
      // reload waits until the loop ends.
      if (modalDepth_ > 0) {
        reloadPending_ = true;
        return 0;
      }
      if (id == CMD_NETSEL_FREE_LIST) {
        freeNetList();
        return 0;
      }
      return loadNetList();
    case CMD_NETSEL_QUERY_HIDDEN:
      return netSelectInTray && (shellLevel != 0 || IsIconic(window())) ? 1 : 0;
    case CMD_NETSEL_POPUP:
      showNetPopup();
      return 0;
    case CMD_NETSEL_QUERY_ICONIC:
      return IsIconic(window()) || netSelectInTray ? 1 : 0;
    case CMD_NETSEL_REDRAW_ITEM:
      redrawEntry(static_cast<int32_t>(reinterpret_cast<INT_PTR>(control)));
      return 0;
    case CMD_NETSEL_COLOUR_BACK:
      chooseNetColour(&Settings.Color.NetBack, true);
      return 0;
    case CMD_NETSEL_COLOUR_TEXT:
      chooseNetColour(&Settings.Color.NetText, false);
      return 0;
    case CMD_NETSEL_COLOUR_LINE_UP_LEFT:
      chooseNetColour(&Settings.Color.NetLineUpLeft, false);
      return 0;
    case CMD_NETSEL_COLOUR_LINE_DOWN_RIGHT:
      chooseNetColour(&Settings.Color.NetLineDownRight, false);
      return 0;
    default:
      return 0;
  }
}

void NetSelectWindow::chooseNetColour(COLORREF* colour, bool newBrush) {
  ModalScope modal(this);
  if (chooseColour(window(), colour) == 0) return;
  if (newBrush) {
    if (backBrush != nullptr) DeleteObject(backBrush);
    backBrush = CreateSolidBrush(Settings.Color.NetBack);
  }
  InvalidateRect(window(), nullptr, TRUE);
  InvalidateRect(list, nullptr, TRUE);
}

void NetSelectWindow::fillNetListItem(const NetEntry& entry) {
  releaseItemIcon(scratch);
  scratch = NetListItem{};
  scratch.id = entry.id;
  scratch.Port = entry.Port;
  lstrcpyn(scratch.Name, entry.Name, sizeof scratch.Name);
  lstrcpyn(scratch.TelNo, entry.TelNo, sizeof scratch.TelNo);
  lstrcpyn(scratch.Icon, entry.Icon, sizeof scratch.Icon);
  scratch.LastAccess = entry.LastAccess;
  scratch.StartHour = entry.StartHour;
  scratch.EndHour = entry.EndHour;
  loadItemIcon(scratch);
}

// Stores `scratch` as a new item before the new-entry row; 0 when the list
// is full (the scratch item's image is released then).
int NetSelectWindow::addScratchItem() {
  if (count >= kNetListMax) {
    releaseItemIcon(scratch);
    return 0;
  }
  items[count] = scratch;
  scratch.icon = EntryIcon{};
  SendMessage(list, LB_INSERTSTRING, count, count);
  SendMessage(list, LB_SETITEMHEIGHT, count, netRowHeight());
  ++count;
  return 1;
}

int NetSelectWindow::connectSelected() {
  int n = static_cast<int>(SendMessage(list, LB_GETSELCOUNT, 0, 0));
  if (n <= 0) return 0;
  if (SendMessage(list, LB_GETSEL, count, 0) > 0) {
    auto* entry = new (std::nothrow) NetEntry{};
    if (entry == nullptr) return 0;
    // The id is given before the dialog, which may store the entry's
    // string box under it.
    prepareNewNetEntry(entry, newEntryId(items, count));
    changeMask = 0;
    int ok = 0;
    {
      ModalScope modal(this);
      if (netSelectHooks.runEntryDialog != nullptr) {
        ok = netSelectHooks.runEntryDialog(window(), entry, &changeMask);
      }
    }
    if (!IsWindow(list)) {
      delete entry;
      return 0;
    }
    bool stored = false;
    if (ok) {
      fillNetListItem(*entry);
      if (addScratchItem()) {
        stored = writeNetEntry(entry, &changeMask) != 0;
        if (!stored) reportWriteFailure(GetLastError());
      }
    }
    // The id had no section: one the string-box dialog wrote for an entry
    // that was not kept would come back as a nameless entry.
    if (!stored) deleteNetSection(entry->id);
    delete entry;
    // The new row moved the new-entry row one place on.
    SendMessage(list, LB_SETSEL, FALSE, count);
    if (n == 1) return 0;
    --n;
  }
  std::vector<int> rows(static_cast<size_t>(count) + 1);
  const int got = static_cast<int>(
      SendMessage(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data())));
  std::vector<int32_t> ids;
  for (int i = 0; i < got; ++i) {
    if (rows[static_cast<size_t>(i)] < count) ids.push_back(items[rows[static_cast<size_t>(i)]].id);
  }
  if (ids.empty()) return 0;
  netSelectLastIndex = rows[0];
  if (sendRequest(ids.data(), static_cast<int>(ids.size())) != 0) {
    SendMessage(window(), WM_CLOSE, 0, 0);
    return 1;
  }
  return 0;
}

// One request of these entries, read in full, through the first one's
// port; freed here when no window takes it.
LRESULT NetSelectWindow::sendRequest(const int32_t* ids, int n) {
  DialRequest* request = allocDialRequest(n);
  if (request == nullptr) return 0;
  for (int k = 0; k < n; ++k) {
    NetEntry& entry = request->entries()[k];
    readNetEntry(ids[k], &entry);
    resolveDefaultPort(entry);
  }
  LRESULT taken =
      sendToEntryPort(&request->entries()[0], CMD_DIAL, reinterpret_cast<LPARAM>(request));
  if (taken == 0) freeDialRequest(request);
  return taken;
}

int NetSelectWindow::connectByName(LPCSTR name) {
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i) {
    if (lstrcmp(items[i].Name, name) == 0) found = i;
  }
  int result = 0;
  if (found >= 0) {
    sendRequest(&items[found].id, 1);
    result = 1;
  } else {
    // Say which name was not found before the window goes (it may be the
    // last one, and the program then ends).
    char format[kReportBytes];
    char text[kReportBytes + kNetNameBytes];
    loadText(IDS_NETSEL_NAME_NOT_FOUND, format, sizeof format);
    if (format[0] == '\0') lstrcpy(format, "No entry is named \"%s\"");
    char shown[kNetNameBytes];
    lstrcpyn(shown, name, sizeof shown);
    wsprintf(text, format, shown);
    ModalScope modal(this);
    MessageBeep(MB_ICONHAND);
    MessageBox(nullptr, text, nullptr, MB_OK | MB_ICONHAND | MB_TASKMODAL);
  }
  PostMessage(window(), WM_CLOSE, 0, 0);
  return result;
}

void NetSelectWindow::editNetEntry() {
  const int row = static_cast<int>(SendMessage(list, LB_GETCARETINDEX, 0, 0));
  if (row < 0 || row >= count) return;
  auto* entry = new (std::nothrow) NetEntry{};
  if (entry == nullptr) return;
  readNetEntry(items[row].id, entry);
  changeMask = 0;
  int ok = 0;
  {
    ModalScope modal(this);
    if (netSelectHooks.runEntryDialog != nullptr) {
      ok = netSelectHooks.runEntryDialog(window(), entry, &changeMask);
    }
  }
  if (ok && IsWindow(list) && row < count) {
    const bool renamed = lstrcmp(entry->Name, items[row].Name) != 0;
    fillNetListItem(*entry);
    releaseItemIcon(items[row]);
    items[row] = scratch;
    scratch.icon = EntryIcon{};
    if (!writeNetEntry(entry, &changeMask)) reportWriteFailure(GetLastError());
    RECT r;
    if (!renamed && SendMessage(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)) == 0) {
      InvalidateRect(list, &r, TRUE);
    } else {
      InvalidateRect(list, nullptr, TRUE);
    }
  }
  delete entry;
}

void NetSelectWindow::deleteNetEntry() {
  const int row = static_cast<int>(SendMessage(list, LB_GETCARETINDEX, 0, 0));
  if (row < 0 || row >= count) return;
  char text[kQuestionBytes];
  char caption[kQuestionBytes];
  loadText(IDS_NETSEL_DELETE_QUESTION, text, sizeof text);
  loadText(IDS_QUESTION_CAPTION, caption, sizeof caption);
  const int32_t id = items[row].id;
  // A reload asked for while the question is up runs after the delete.
  ModalScope modal(this);
  const int answer = MessageBox(window(), text, caption, MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES || !IsWindow(list)) return;
  // The rows may have been reloaded meanwhile: the entry asked about is
  // found again by its id.
  int at = -1;
  for (int i = 0; i < count && at < 0; ++i) {
    if (items[i].id == id) at = i;
  }
  if (at < 0) return;
  deleteNetSection(id);
  releaseItemIcon(items[at]);
  memmove(&items[at], &items[at + 1], sizeof(NetListItem) * static_cast<size_t>(count - at - 1));
  --count;
  items[count] = NetListItem{};
  SendMessage(list, LB_DELETESTRING, at, 0);
  SendMessage(list, LB_SETSEL, FALSE, -1);
  SendMessage(list, LB_SETSEL, TRUE, at);
  SendMessage(list, LB_SETCARETINDEX, at, 0);
}

void NetSelectWindow::copyNetEntry() {
  const int row = static_cast<int>(SendMessage(list, LB_GETCARETINDEX, 0, 0));
  if (row < 0 || row >= count) return;
  auto* entry = new (std::nothrow) NetEntry{};
  if (entry == nullptr) return;
  const int32_t id = newEntryId(items, count);
  const int32_t source = items[row].id;
  readNetEntry(source, entry);
  entry->id = id;
  entry->LastAccess = 0;
  fillNetListItem(*entry);
  // The section is copied whole: the line settings the entry keeps of its
  // own stay its own, those it takes from its port go on following it.
  if (addScratchItem() && !copyNetSection(source, id)) reportWriteFailure(GetLastError());
  delete entry;
}

// The entry stays in the list as shown; the box names the file and why it
// did not take the write.
void NetSelectWindow::reportWriteFailure(DWORD error) {
  char path[kNetPathBytes];
  makeNetFilePath(path, sizeof path);
  ModalScope modal(this);
  showFileErrorBox(IDS_CANNOT_WRITE_FILE, path, error);
}

void NetSelectWindow::showNetPopup() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  char text[kQuestionBytes];
  loadText(IDS_TRAY_RESTORE, text, sizeof text);
  AppendMenu(menu, MF_STRING, CMD_NETSEL_RESTORE, text[0] != '\0' ? text : "Restore");
  loadText(IDS_TRAY_EXIT, text, sizeof text);
  AppendMenu(menu, MF_STRING, CMD_NETSEL_EXIT, text[0] != '\0' ? text : "Exit");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  for (int i = 0; i < count; ++i) {
    AppendMenu(menu, MF_STRING, CMD_NETSEL_ITEM_FIRST + i, items[i].Name);
  }
  POINT at{0, 0};
  GetCursorPos(&at);
  SetForegroundWindow(window());
  // An entry chosen is connected before a reload asked for meanwhile can
  // change the rows.
  // The connect may close (destroy) the window: the modal count is given
  // back by hand once it is known to stand.
  HWND self = window();
  ++modalDepth_;
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window(), nullptr));
  DestroyMenu(menu);
  if (chosen >= CMD_NETSEL_ITEM_FIRST && static_cast<int>(chosen - CMD_NETSEL_ITEM_FIRST) < count) {
    const int row = static_cast<int>(chosen - CMD_NETSEL_ITEM_FIRST);
    SendMessage(list, LB_SETSEL, FALSE, -1);
    SendMessage(list, LB_SETSEL, TRUE, row);
    SendMessage(list, LB_SETCARETINDEX, row, 0);
    connectSelected();
  } else if (chosen != 0) {
    PostMessage(window(), WM_COMMAND, chosen, 0);
  }
  if (IsWindow(self)) endModal();
}
