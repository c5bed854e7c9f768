// The terminal window: creation, opening the port, the close and
// destruction sequence.
#include "terminal/terminal_window.h"

#include <algorithm>
#include <cstring>

#include "records/net_entry.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/backlog_pane.h"
#include "terminal/commands.h"
#include "terminal/line_history.h"
#include "terminal/pane_window.h"
#include "terminal_receiver.h"
#include "terminal_sender.h"
#include "terminal/terminal_observer.h"

namespace {

constexpr int kTitleBytes = 80;
constexpr int kClassBytes = 128;
constexpr UINT kSerialTitle[3] = {IDS_SERIAL_TITLE_NT3, IDS_SERIAL_TITLE_95, IDS_SERIAL_TITLE_NT4};
constexpr UINT kNetworkTitle[3] = {IDS_NETWORK_TITLE_NT3, IDS_NETWORK_TITLE_95,
                                   IDS_NETWORK_TITLE_NT4};

constexpr int kSessionItemBytes = 128;
constexpr int kAcceleratorsId = IDA_TERMINAL_KEYS;
constexpr int kMenuId = IDM_TERMINAL;
constexpr int kIconId = IDI_TERMINAL;

int classRegistered = 0;

void loadTextOr(UINT id, LPSTR buffer, int size, LPCSTR fallback) {
  loadText(id, buffer, size);
  if (buffer[0] == '\0') lstrcpyn(buffer, fallback, size);
}

bool isNetworkSession(int session) { return session > serialPortCount; }

constexpr int kNoticeBytes = 1024;
constexpr int kPortNameBytes = 60;
constexpr int kDevicePathBytes = 260;
constexpr int kReasonBytes = 256;

// The name the port list gives the session's port.
void portName(int session, LPSTR name) {
  if (isNetworkSession(session)) {
    loadTextOr(IDS_NETWORK_PORT, name, kPortNameBytes, "Network");
    return;
  }
  char format[kPortNameBytes];
  loadTextOr(IDS_SERIAL_PORT_FORMAT, format, sizeof format, "COM%d");
  wsprintf(name, format, session);
}

// The system's words for an error code, without the line end.
void reasonText(DWORD error, LPSTR reason) {
  DWORD length = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               error, 0, reason, kReasonBytes, nullptr);
  while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' ||
                        reason[length - 1] == ' ' || reason[length - 1] == '.'))
    --length;
  reason[length] = '\0';
  if (length == 0) wsprintf(reason, "%lu", static_cast<unsigned long>(error));
}

// Why the start-up port did not open, before the port dialog comes up: the
// port, its device, the system's reason, and how to start with another
// port or a network session.
void explainPortFailure(HWND owner, int session, DWORD error) {
  char name[kPortNameBytes];
  char reason[kReasonBytes];
  char format[kNoticeBytes];
  char text[kNoticeBytes + kDevicePathBytes + kReasonBytes];
  portName(session, name);
  reasonText(error, reason);
  if (isNetworkSession(session)) {
    loadTextOr(IDS_NETWORK_NOT_OPENED, format, sizeof format, "%s: %s");
    wsprintf(text, format, name, reason);
  } else {
    char com[16];
    char device[kDevicePathBytes] = "";
    wsprintf(com, "COM%d", session);
    if (QueryDosDevice(com, device, sizeof device) == 0) lstrcpy(device, com);
    char network[kPortNameBytes];
    loadTextOr(IDS_NETWORK_PORT, network, sizeof network, "Network");
    loadTextOr(IDS_PORT_NOT_OPENED, format, sizeof format, "%s (%s, COM%d): %s (%s)");
    wsprintf(text, format, name, device, session, reason, network);
  }
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBox(owner, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

TerminalObserver* terminalObserver = nullptr;

TerminalWindow::TerminalWindow() : receiver(new TerminalReceiver(this)) {}
TerminalWindow::~TerminalWindow() {
  delete lineHistory;
  delete ownCaptureLog_;
  delete receiver;
}

ReceivePath& TerminalWindow::receivePath() const { return receiver->path; }

TerminalWindow* terminalWindowOf(HWND window) {
  return dynamic_cast<TerminalWindow*>(windowObject(window));
}

void TerminalWindow::fillTitle(LPSTR title, int size) const {
  const int level = shellLevel < 0 ? 0 : shellLevel > 2 ? 2 : shellLevel;
  char format[kTitleBytes];
  if (isNetworkSession(session)) {
    loadTextOr(kNetworkTitle[level], format, sizeof format, "QORWin32 - Net %d");
    wsprintf(title, format, session - serialPortCount);
  } else {
    loadTextOr(kSerialTitle[level], format, sizeof format, "QORWin32 - COM%d");
    wsprintf(title, format, session);
  }
  title[size - 1] = '\0';
}

int TerminalWindow::create(int sessionIndex, int show, bool* deleted) {
  if (deleted != nullptr) *deleted = false;
  if (sessionIndex < 1 || sessionIndex > kSessionCount) return 0;
  session = sessionIndex;
  char title[kTitleBytes];
  fillTitle(title, sizeof title);
  if (coreInstance != nullptr) {
    if (HWND existing = core.GetPortWindow(sessionIndex)) {
      BringWindowToTop(existing);
      return 0;
    }
  }
  if (isNetworkSession(session) && session <= kSessionCount) {
    networkSlots[session - serialPortCount - 1].noWindow = 0;
  }
  char className[kClassBytes];
  loadTextOr(IDS_TERMINAL_CLASS, className, sizeof className, "QORTerminalWindow");
  // The menu, the accelerators and the icon of the resource library (of
  // the program itself while none is bound); a window works without them.
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(kAcceleratorsId));
  handles.menu = LoadMenu(library, MAKEINTRESOURCE(kMenuId));
  handles.icon = LoadIcon(library, MAKEINTRESOURCE(kIconId));
  bool remembered = false;
  if (1 <= session && session <= kSessionCount) {
    remembered = placeAndSizeFrom(Settings.WindowPosition.RectPort[session - 1]);
  }
  HBRUSH background = classRegistered ? nullptr : CreateSolidBrush(Settings.Color.ViewBack);
  const DWORD style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_VSCROLL | WS_SYSMENU |
                      WS_THICKFRAME | WS_MINIMIZEBOX;
  const CreationWatch watch(this);
  if (VQLWindow::create(&classRegistered, className, IDC_ARROW, background, title, style,
                        WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, nullptr, 0) == nullptr) {
    // A window that existed has deleted its object on the way out.
    if (deleted != nullptr) *deleted = watch.gone();
    return 0;
  }
  if (!remembered) widenToColumns();
  ShowWindow(window(), show);
  UpdateWindow(window());
  DragAcceptFiles(window(), TRUE);
  if (coreInstance != nullptr) core.SetTimerWnd(window(), 1);
  if (Settings.Startup.NetSelect && terminalServices.directory != nullptr) {
    terminalServices.directory->openNetSelect();
  }
  if (terminalObserver != nullptr) terminalObserver->opened(this);
  return 1;
}

int TerminalWindow::onCreated() {
  ++topLevelWindowCount;
  counted_ = true;
  TerminalSession::onCreated();
  if (openPort() == 0) return -1;
  portOpen = 1;
  PortSettings& settings = Settings.Port[session - 1];
  lineBaud = settings.Baudrate;
  lineParity = settings.Parity;
  lineByteSize = settings.ByteSize;
  lineStopBits = settings.StopBits;
  lineFlow = settings.Flow;
  settings.stringBox = Settings.SavedStringBox[session - 1];
  if (stringBox == nullptr && paneMakers.stringBox != nullptr) {
    stringBox = paneMakers.stringBox(this);
    ownStringBox_ = stringBox;
    if (stringBox != nullptr) stringBox->rebuild();
  }
  char title[kTitleBytes];
  fillTitle(title, sizeof title);
  SendMessage(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
  applyPortSettings(&settings, 1);
  ReceivePath& path = receiver->path;
  if (!path.allocConverter()) return -1;
  path.setDecoderWindow(window());
  path.setTranslation(receiveTranslation);
  if (smartIconBar == nullptr && paneMakers.commandIconBar != nullptr) {
    smartIconBar = paneMakers.commandIconBar(this);
    if (smartIconBar == nullptr) return -1;
  }
  // The start-up measured the view font; a window opened without it
  // measures it here.
  if (viewFontMetrics.tmHeight == 0) measureConfiguredFonts();
  screenPane = ScreenPaneWindow::createScreenPane(window(), &viewFontMetrics);
  if (screenPane == nullptr) return -1;
  backlogPane = BacklogPaneWindow::createBacklogPane(
      window(), session, &viewFontMetrics,
      [this]() -> BacklogScroll::Cursor {
        if (screenPane == nullptr) return {};
        return {screenPane->model().row(), screenPane->model().column()};
      },
      searchText);
  if (backlogPane == nullptr) return -1;
  sender = TerminalSender::create(this);
  if (sender == nullptr) return -1;
  if (macroEngine == nullptr && paneMakers.macroEngine != nullptr) {
    macroEngine = paneMakers.macroEngine(this);
    if (macroEngine == nullptr) return -1;
    path.macroTap = 1;
  }
  // Without its block the session goes on without recall.
  if (lineHistory == nullptr) lineHistory = LineHistory::create();
  if (Settings.Buffers.Log > 0) {
    logBuffer =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(Settings.Buffers.Log));
    if (logBuffer == nullptr) showErrorBox(IDS_NOT_ENOUGH_MEMORY);
  }
  if (terminalServices.captureLog != nullptr) {
    ownCaptureLog_ = terminalServices.captureLog(this);
    captureLog = ownCaptureLog_;
  }
  path.setCode(settings.DBCS, settings.SISO, settings.RecvCR, settings.RecvLF, settings.SendCR,
               settings.SendLF);
  path.setTerminalType(settings.Escape);
  sender->path.localEcho = localEcho;
  sender->path.crDelay = crDelay;
  carrier = (core.CDCheck(port) != 0 || settings.CDTrue != 0) ? 1 : 0;
  if (carrier) {
    stopCaptureLog();
    if (Settings.FileName.OnCDLog[0] != '\0' && captureLog != nullptr) {
      captureLog->start(Settings.FileName.OnCDLog);
    }
    if (smartIconBar != nullptr) smartIconBar->startConnectionClock();
  }
  if (programs == nullptr && paneMakers.programs != nullptr) {
    programs = paneMakers.programs(this);
    ownPrograms_ = programs;
  }
  fillSessionMenu();
  created_ = true;
  return 0;
}

// The first menu's first item becomes the list of the nine sessions.
void TerminalWindow::fillSessionMenu() {
  HMENU sessions = GetSubMenu(GetMenu(window()), 0);
  if (sessions == nullptr) return;
  RemoveMenu(sessions, 0, MF_BYPOSITION);
  for (int j = 0; j < kSessionCount; ++j) {
    char format[kSessionItemBytes];
    char text[kSessionItemBytes];
    if (j < serialPortCount) {
      loadTextOr(IDS_SESSION_ITEM_SERIAL, format, sizeof format, "COM%d");
      wsprintf(text, format, j + 1);
    } else {
      loadTextOr(IDS_SESSION_ITEM_NETWORK, format, sizeof format, "Net %d");
      wsprintf(text, format, j - serialPortCount + 1);
    }
    AppendMenu(sessions, MF_STRING, CMD_SESSION_FIRST + j, text);
  }
  DrawMenuBar(window());
}

// Opens the session's port.  The default port that does not open brings
// up the port dialog on it (where the settings dialogs are installed) and
// is tried again, as the start-up port the dialog leaves, for as long as
// the user confirms the dialog; the sessions already open apply what it
// stored.  Another port, or one without the dialog, is reported.
int TerminalWindow::openPort() {
  const bool defaultPort = session == Settings.Startup.Port;
  for (;;) {
    const PortSettings& s = Settings.Port[session - 1];
    port = core.InitSerial(session, window(), static_cast<DWORD>(s.RecvMax),
                           static_cast<DWORD>(s.SendMax), static_cast<DWORD>(s.XonLimits),
                           static_cast<DWORD>(s.XoffLimits), s.Flow, static_cast<DWORD>(s.Baudrate),
                           s.ByteSize, s.Parity, s.StopBits);
    if (port != nullptr) return 1;
    const DWORD error = GetLastError();
    if (!defaultPort || settingsDialogs == nullptr) {
      showErrorBox(IDS_FAILURE_INIT_SERIAL_PORT);
      return 0;
    }
    explainPortFailure(window(), session, error);
    if (!settingsDialogs->runPortDialog(window(), session - 1)) {
      // The only main window: the program ends without saving.
      if (topLevelWindowCount == 1) {
        char name[kPortNameBytes];
        char format[kNoticeBytes];
        char text[kNoticeBytes + kPortNameBytes];
        portName(session, name);
        loadTextOr(IDS_PORT_NOT_OPENED_END, format, sizeof format, "%s");
        wsprintf(text, format, name);
        MessageBox(window(), text, nullptr, MB_OK | MB_ICONINFORMATION);
      }
      return 0;
    }
    for (int other = 1; other <= kSessionCount; ++other)
      sendToPortWindow(other, CMD_APPLY_PORT_SETTINGS, 0, 0);
    session = Settings.Startup.Port;
    if (session < 1 || session > kSessionCount) session = 1;
    if (isNetworkSession(session)) networkSlots[session - serialPortCount - 1].noWindow = 0;
  }
}

void TerminalWindow::closeWindow() {
  if (CancelSelector* selector = cancelSelector) {
    cancelSelector = nullptr;
    selector->close();
  }
  if (activity.transfer) {
    // The transfer is cancelled, once; the window closes when it has
    // returned.
    if (!closeAfterTransfer_) {
      closeAfterTransfer_ = true;
      if (transferWindow != nullptr) transferWindow->cancelTransfer();
    }
    return;
  }
  if (pausing_) {
    // A script pause is serving messages: the close comes after it.
    closeAfterPause_ = true;
    return;
  }
  if (waitingForEditor) {
    closeAfterEditor = true;
    return;
  }
  if (pumpNesting > 0) {
    // A loop that processes single messages runs below this call: closing
    // now would delete the object under it.  A text file being sent is
    // cancelled, as a transfer is; the close is tried again after the loop.
    if (sender != nullptr) sender->path.textSending = 0;
    PostMessage(window(), WM_CLOSE, 0, 0);
    return;
  }
  if (LineEditor* editor = lineEditorWindow) {
    lineEditorWindow = nullptr;
    editor->close();
  }
  delete lineHistory;
  lineHistory = nullptr;
  goOffline();
  if (port != nullptr) {
    if (Settings.Port[session - 1].endER) core.EROff(port);
    portOpen = 0;
    core.CloseSerial(port);
    port = nullptr;
  }
  if (coreInstance != nullptr) core.ResetTimerWnd(window());
  defaultProc(WM_CLOSE, 0, 0);
}

void TerminalWindow::freeBlocks() {
  if (logBuffer != nullptr) {
    GlobalFree(logBuffer);
    logBuffer = nullptr;
  }
  TerminalSender::destroy(sender);
  sender = nullptr;
}

void TerminalWindow::onNcDestroy() {
  // A window whose creation failed never opened: it does not end the
  // program (its opener reports the failure).
  const bool opened = created_;
  if (port != nullptr) {
    // Creation failed after the port opened: it is closed, so the session
    // can be opened again.
    portOpen = 0;
    core.CloseSerial(port);
    port = nullptr;
  }
  if (opened && topLevelWindowCount == 0) {
    portOpen = 0;
    endProgram();
  }
  // The last session takes the directory window with it when asked to;
  // that window's own end then ends the program.
  if (opened && Settings.Startup.SyncNetSelect && topLevelWindowCount == 1 &&
      terminalServices.directory != nullptr && terminalServices.directory->isNetSelectOpen()) {
    terminalServices.directory->closeNetSelect();
  }
  if (programs == ownPrograms_) programs = nullptr;
  delete ownPrograms_;
  ownPrograms_ = nullptr;
  if (stringBox == ownStringBox_) stringBox = nullptr;
  delete ownStringBox_;
  ownStringBox_ = nullptr;
  delete this;
}

LRESULT TerminalWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // A line editor and a cancel selector still open go first.
      if (CancelSelector* selector = cancelSelector) {
        cancelSelector = nullptr;
        selector->close();
      }
      if (LineEditor* editor = lineEditorWindow) {
        lineEditorWindow = nullptr;
        editor->close();
      }
      // A dialler of the session ends with its window.
      if (DialerPane* dialer = dialerWindow) {
        dialerWindow = nullptr;
        dialer->abort();
      }
      if (isNetworkSession(session) && session <= kSessionCount) {
        networkSlots[session - serialPortCount - 1] = {0, 1};
      }
      // A log that runs offline is written out before its buffer goes.
      if (activity.logging) stopCaptureLog();
      freeBlocks();
      screenPane = nullptr;   // its window goes with this one
      backlogPane = nullptr;  // likewise (it saves the backlog file)
      // The macro engine is a child window too: it goes as well.
      macroEngine = nullptr;
      // So does the status bar's.
      smartIconBar = nullptr;
      if (counted_) --topLevelWindowCount;
      counted_ = false;
      return defaultProc(message, wParam, lParam);
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED && wParam != SIZE_MAXIMIZED && !IsIconic(window()) &&
          !IsZoomed(window())) {
        layoutChildren();
      }
      return defaultProc(message, wParam, lParam);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) clickTaken = 1;
      return defaultProc(message, wParam, lParam);
    case WM_ACTIVATEAPP:
      // Another program comes to the front: the log can be read there.
      if (!wParam && activity.logging && captureLog != nullptr) captureLog->flush();
      return defaultProc(message, wParam, lParam);
    case WM_SETFOCUS:
      if (focusChild != nullptr) SendMessage(focusChild, WM_COMMAND, CMD_FOCUS_GAINED, 0);
      return 0;
    case WM_KILLFOCUS:
      if (focusChild != nullptr) SendMessage(focusChild, WM_COMMAND, CMD_FOCUS_LOST, 0);
      return 0;
    case WM_CLOSE:
      closeWindow();
      return 0;
    case WM_ENDSESSION:
      if (wParam) SendMessage(window(), WM_CLOSE, 0, 0);
      return 0;
    case WM_CHAR:
      if (lineEditorWindow != nullptr) {
        lineEditorWindow->putChar(static_cast<BYTE>(wParam));
      } else if (port != nullptr) {
        sendChar(static_cast<BYTE>(wParam));
      }
      return 0;
    case WM_TIMER:
      if (!activity.transfer && portOpen) {
        if (!core.IsThread(port) || receiveYielded_) pollReceive();
        flushSendQueue();
      }
      return 0;
    case kCaptureLogNotice:
      if (captureLog != nullptr) captureLog->writerNotice();
      return 0;
    case WM_LBUTTONDOWN:
      // Clicks on the screen pane come here too.  The click that activated
      // the window or ended a popup menu does nothing more.
      if (!clickTaken && backlogPane != nullptr) {
        if ((wParam & MK_SHIFT) != 0) {
          backlogPane->openBacklogWindow();
        } else {
          backlogPane->showPane();
        }
      }
      clickTaken = 0;
      return 0;
    case WM_VSCROLL:
      scrollBacklog(LOWORD(wParam));
      return 0;
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      onRightButton(message);
      return 0;
    case WM_PALETTECHANGED:
      if (HWND pane = screenWindow()) SendMessage(pane, message, wParam, lParam);
      if (backlogPane != nullptr) backlogPane->refreshBacklogPalette();
      return 0;
    default:
      if (terminalObserver != nullptr && terminalObserver->message(this, message, lParam)) {
        return 0;
      }
      return defaultProc(message, wParam, lParam);
  }
}

int TerminalWindow::onDropFile(LPCSTR path) { return openDroppedFile(path); }

// A window with no remembered rectangle keeps the place and height the
// system chose and is made wide enough to show every column beside the
// scroll bar; this is not a rectangle to remember.
void TerminalWindow::widenToColumns() {
  const int cell = viewFontMetrics.tmAveCharWidth;
  if (cell <= 0) return;
  RECT outer{}, client{};
  GetWindowRect(window(), &outer);
  GetClientRect(window(), &client);
  const int wanted = cell * Settings.View.Width + 2 * Settings.View.EdgeSpace;
  if (client.right >= wanted) return;
  widening_ = true;
  SetWindowPos(window(), nullptr, 0, 0, (outer.right - outer.left) + wanted - client.right,
               outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  widening_ = false;
}

int TerminalWindow::onWindowPosChanged() {
  if (!fitted && !widening_ && placedNormally() && 1 <= session && session <= kSessionCount) {
    rememberRect(Settings.WindowPosition.RectPort[session - 1]);
  }
  // Passed on, so that the default handling still sends WM_SIZE and
  // WM_MOVE and the panes follow the new size.
  return 1;
}

NetEntry* TerminalWindow::sessionRecord() const {
  if (sessionRecords == nullptr || session < 1 || session > kSessionCount) return nullptr;
  return &sessionRecords[session - 1];
}

int32_t TerminalWindow::fixedLines() const {
  const NetEntry* entry = sessionRecord();
  const int32_t fixed = entry != nullptr ? entry->FixedLine : 0;
  return fixed > 0 ? fixed : 0;
}

int TerminalWindow::fitWindowToEntry() {
  const int32_t fixed = fixedLines();
  if (fixed == 0) return 0;
  RECT r{};
  GetWindowRect(window(), &r);
  savedRect[0] = r.left;
  savedRect[1] = r.top;
  savedRect[2] = r.right - r.left;
  savedRect[3] = r.bottom - r.top;
  RECT client{};
  GetClientRect(window(), &client);
  const int terminalHeight =
      std::max(1, static_cast<int>(client.bottom - bottomReserve) - topReserve);
  const int lineHeight = static_cast<int>(viewFontMetrics.tmHeight) + Settings.View.Space;
  fitted = 1;
  if (backlogPane != nullptr) backlogPane->freezePaneSize();
  MoveWindow(window(), savedRect[0], savedRect[1], savedRect[2],
             savedRect[3] - terminalHeight + (fixed + 1) * lineHeight, TRUE);
  return 1;
}

void TerminalWindow::onGetMinMaxInfo(LPMINMAXINFO info) {
  if (!Settings.Startup.CheckWidth || info == nullptr) return;
  const int charWidth = viewFontMetrics.tmAveCharWidth;
  if (charWidth <= 0) return;
  info->ptMaxTrackSize.x = charWidth * Settings.View.Width + 2 * Settings.View.EdgeSpace +
                           2 * GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXVSCROLL);
}

// The vertical scroll bar shows the backlog pane's place.
void TerminalWindow::scrollBacklog(int request) {
  if (backlogPane == nullptr) return;
  switch (request) {
    case SB_LINEUP:
      backlogPane->scrollLineUp();
      break;
    case SB_LINEDOWN:
      backlogPane->scrollLineDown();
      break;
    case SB_PAGEUP:
      backlogPane->scrollPageUp();
      break;
    case SB_PAGEDOWN:
      backlogPane->scrollPageDown();
      break;
    case SB_TOP:
      backlogPane->scrollToTop();
      break;
    case SB_BOTTOM:
      backlogPane->scrollToBottom();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The position comes whole from the scroll bar (past 65535 lines).
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(window(), SB_VERT, &info)) backlogPane->scrollToLine(info.nTrackPos);
      break;
    }
    default:
      break;
  }
}
