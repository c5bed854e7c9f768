// The transfer window: creation, running a plug-in, closing and the
// plug-in's requests.
#include "terminal/transfer_window.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "directory/call_log.h"
#include "received_name.h"
#include "shell/choosers.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/event_sound.h"
#include "shell/file_functions.h"
#include "shell/font_metrics.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/terminal_window.h"
#include "terminal_receiver.h"

namespace {

constexpr int kTitleBytes = 128;
constexpr int kLibraryBytes = 257;
constexpr int kPrefixBytes = 20;
constexpr int kProtocolNameBytes = 40;
constexpr int kChooserTitleBytes = 80;
constexpr int kTransferSound = 3;
constexpr int kUploadProtocols = 13;
constexpr DWORD kWaitSliceMs = 50;  // XFER_WAIT looks at the clock this often at most

bool coreBound() { return coreInstance != nullptr; }

}  // namespace

TransferWindow* makeTransferWindowPane(TerminalWindow* window, int32_t* pumpNesting) {
  if (window == nullptr) return nullptr;
  return PluginTransferWindow::create(window->window(), window->sessionIndex(), window->port,
                                      pumpNesting);
}

void PluginTransferWindow::fixedSize(LONG* width, LONG* height) {
  TEXTMETRIC tm{};
  if (measureFont(Settings.Fonts.BinaryFont, &tm) == 0 || tm.tmHeight <= 0) {
    tm.tmAveCharWidth = 8;
    tm.tmHeight = 16;
  }
  *width = 21 * tm.tmAveCharWidth + 90;
  *height = GetSystemMetrics(SM_CYCAPTION) + 7 * tm.tmHeight + 39;
}

PluginTransferWindow* PluginTransferWindow::create(HWND terminal, int session, PortRecord* port,
                                                   int32_t* pumpNesting) {
  if (session < 1 || session > kSessionCount || pumpNesting == nullptr) return nullptr;
  // The default class (start-up may have registered it already).
  static const int registered = registerDefaultClass();
  (void)registered;
  auto* w = new PluginTransferWindow;
  w->terminal_ = terminal;
  w->session_ = session - 1;
  w->port_ = port;
  w->pumpNesting_ = pumpNesting;
  char title[kTitleBytes] = "";
  loadText(IDS_TRANSFER_TITLE, title, sizeof title);
  if (!w->placeFrom(Settings.WindowPosition.RectBinary[session - 1])) {
    w->x = 0;
    w->y = 0;
  }
  fixedSize(&w->width, &w->height);
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  w->handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(IDA_TERMINAL_KEYS));
  w->font_ = CreateFontIndirect(&Settings.Fonts.BinaryFont);
  const CreationWatch watch(w);
  const bool made = w->VQLWindow::create(nullptr, nullptr, IDC_ARROW, nullptr, title,
                                         WS_CAPTION | WS_CLIPCHILDREN, 0, nullptr, 0) != nullptr;
  if (!made) {
    if (!watch.gone()) delete w;
    return nullptr;
  }
  HWND hwnd = w->window();
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  if (terminal != nullptr) SetFocus(terminal);
  SetWindowPos(hwnd, Settings.Startup.WindowTopLevel ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return w;
}

void PluginTransferWindow::onNcDestroy() {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  delete this;
}

int PluginTransferWindow::download(int protocol, LPCSTR fileName, int autoStart) {
  return run(1, protocol, fileName, autoStart);
}

int PluginTransferWindow::upload(int protocol, LPCSTR fileName, int autoStart) {
  return run(0, protocol, fileName, autoStart);
}

// Nothing of the object is touched after the WM_CLOSE that ends a run: it
// destroys the window and the object.
int PluginTransferWindow::run(int receiving, int protocol, LPCSTR fileName, int autoStart) {
  HWND self = window();
  const int count = receiving ? kTransferProtocols : kUploadProtocols;
  if (protocol < 0 || protocol >= count || !coreBound()) {
    SendMessage(self, WM_CLOSE, 0, 0);
    return 0;
  }
  protocol_ = protocol;
  receiving_ = receiving;
  char library[kLibraryBytes] = "";
  loadText(IDS_TRANSFER_LIBRARY + static_cast<UINT>(protocolLibraryTable[protocol]), library,
           sizeof library);
  module_ = library[0] != '\0' ? LoadLibrary(library) : nullptr;
  if (module_ != nullptr) {
    initialize_ = reinterpret_cast<XferInitializeProc>(GetProcAddress(module_, "Initialize"));
    download_ = reinterpret_cast<XferRunProc>(GetProcAddress(module_, "Download"));
    upload_ = reinterpret_cast<XferRunProc>(GetProcAddress(module_, "Upload"));
    cancel_ = reinterpret_cast<XferCancelProc>(GetProcAddress(module_, "Cancel"));
    getInfoAddr_ = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module_, "GetInfoAddr"));
    if (initialize_ == nullptr || download_ == nullptr || upload_ == nullptr ||
        cancel_ == nullptr || getInfoAddr_ == nullptr) {
      FreeLibrary(module_);
      module_ = nullptr;
      getInfoAddr_ = nullptr;
    }
  }
  if (module_ == nullptr) {
    // A plug-in that will not load is reported with its name; the window
    // is gone before the box shows.
    SendMessage(self, WM_CLOSE, 0, 0);
    const std::string text = std::string(": ") + library;
    showErrorBoxWithText(receiving ? IDS_FAILURE_DOWNLOAD : IDS_FAILURE_UPLOAD, text.c_str());
    return 0;
  }
  context_ = nullptr;
  context_ = initialize_(self, receiving, protocol, fileName);
  if (context_ == nullptr) {
    // Also the user's cancel of a file chooser: nothing is shown.
    FreeLibrary(module_);
    module_ = nullptr;
    getInfoAddr_ = nullptr;
    SendMessage(self, WM_CLOSE, 0, 0);
    return 0;
  }
  setTitle();
  const int savedFlow = core.GetFlow(port_);
  savedBinary_ = core.GetBinary(port_);
  core.SetBinary(port_, 3);
  core.SetFlow(port_, savedFlow & ~1);
  // Bytes the terminal window holds from an earlier transfer come before
  // the core's; what this one reads and leaves goes back to it.
  TerminalWindow* owner = terminalWindowOf(terminal_);
  if (owner != nullptr && owner->receiver->holding()) {
    inboxEnd_ = static_cast<int>(owner->receiver->takeHeld(inbox_, kInboxBytes));
  }
  // A session told to take the carrier as always on has no carrier to
  // lose: only its port's end counts.
  const bool carrierIgnored = Settings.Port != nullptr && Settings.Port[session_].CDTrue != 0;
  carrierAtStart_ = !carrierIgnored && core.CDCheck(port_) != 0;
  lineGone_ = false;
  lineCheckTick_ = GetTickCount();
  const int result = (receiving ? download_ : upload_)(context_, autoStart);
  handBackUnread();
  core.SetBinary(port_, savedBinary_);
  core.SetFlow(port_, savedFlow);
  getInfoAddr_ = nullptr;
  FreeLibrary(module_);
  module_ = nullptr;
  const std::string failedFolder = failedFolder_;
  const std::string reason = folderReason_;
  SendMessage(self, WM_CLOSE, 0, 0);
  if (!failedFolder.empty()) {
    showFileErrorBoxWithReason(IDS_CANNOT_MAKE_FOLDER, failedFolder.c_str(), reason.c_str());
  }
  return result;
}

void PluginTransferWindow::handBackUnread() {
  TerminalWindow* owner = terminalWindowOf(terminal_);
  if (inboxCount() > 0 && owner != nullptr) {
    owner->receiver->hold(inbox_ + inboxPos_, static_cast<size_t>(inboxCount()));
    PostMessage(terminal_, WM_COMMAND, CORE_RX_READY, 0);
  }
  emptyInbox();
}

void PluginTransferWindow::setTitle() {
  char prefix[kPrefixBytes] = "";
  char name[kProtocolNameBytes] = "";
  loadText(receiving_ ? IDS_TRANSFER_RECEIVING : IDS_TRANSFER_SENDING, prefix, sizeof prefix);
  loadText(IDS_PROTOCOL + 1 + static_cast<UINT>(protocol_), name, sizeof name);
  const std::string title = std::string(prefix) + name;
  SendMessage(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

void PluginTransferWindow::cancelTransfer() {
  if (module_ == nullptr || context_ == nullptr) return;
  cancelled_ = 1;
  ++cancelCount_;
  cancel_(context_);
}

LRESULT PluginTransferWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLOSE) return defaultProc(message, wParam, lParam);
  if (module_ != nullptr) {
    // A close while the plug-in runs is a cancel; the window stays.
    cancelTransfer();
    return 0;
  }
  if (context_ != nullptr) {
    HGLOBAL block = GlobalHandle(context_);
    GlobalUnlock(block);
    GlobalFree(block);
    context_ = nullptr;
  }
  if (Settings.Sound.Binary) playEventSound(kTransferSound);
  if (GetFocus() == window()) {
    HWND terminal = coreBound() ? core.GetPortWindow(session_ + 1) : nullptr;
    SetFocus(terminal != nullptr ? terminal : terminal_);
  }
  return defaultProc(message, wParam, lParam);
}

int PluginTransferWindow::onWindowPosChanged() {
  if (placedNormally()) rememberRect(Settings.WindowPosition.RectBinary[session_]);
  return 1;
}

void PluginTransferWindow::onGetMinMaxInfo(LPMINMAXINFO info) {
  LONG w = 0, h = 0;
  fixedSize(&w, &h);
  info->ptMinTrackSize.x = info->ptMaxTrackSize.x = w;
  info->ptMinTrackSize.y = info->ptMaxTrackSize.y = h;
}

void PluginTransferWindow::applyFont() {
  HFONT font = CreateFontIndirect(&Settings.Fonts.BinaryFont);
  if (font != nullptr) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
  LONG w = 0, h = 0;
  fixedSize(&w, &h);
  SetWindowPos(window(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window(), nullptr, TRUE);
}

// Requests are served here; every other command goes to the session's
// terminal window (never back to this one).
LRESULT PluginTransferWindow::onCommand(WPARAM wParam, WPARAM id, UINT, HWND control) {
  const auto lParam = reinterpret_cast<LPARAM>(control);
  const UINT request = LOWORD(id);
  if (request >= XFER_FIRST && request <= XFER_HOST_LAST) return onRequest(request, lParam);
  HWND terminal = coreBound() ? core.GetPortWindow(session_ + 1) : nullptr;
  if (terminal == nullptr) terminal = terminal_;
  if (terminal == nullptr || terminal == window() || !IsWindow(terminal)) return 0;
  return SendMessage(terminal, WM_COMMAND, wParam, lParam);
}

// ---- Requests ------------------------------------------------------------------

void PluginTransferWindow::pumpOnce() {
  ++*pumpNesting_;
  VQLWindow::pumpMessage();
  --*pumpNesting_;
}

void PluginTransferWindow::idleWait(DWORD ms) {
  MSG msg;
  if (ms != 0 && !PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  }
  pumpOnce();
}

void PluginTransferWindow::countPoll() {
  if (++polls_ > 128) {
    pumpOnce();
    polls_ = 0;
  }
}

bool PluginTransferWindow::portGone() const {
  return !coreBound() || port_ == nullptr || core.GetPortWindow(session_ + 1) == nullptr;
}

bool PluginTransferWindow::lineDropped() {
  if (lineGone_) return true;
  bool gone = portGone();
  if (!gone && carrierAtStart_) {
    const DWORD now = GetTickCount();
    if (now - lineCheckTick_ < kLineCheckMs) return false;
    lineCheckTick_ = now;
    gone = core.CDCheck(port_) == 0;
  }
  if (!gone) return false;
  lineGone_ = true;
  // As the user's cancel, but not counted as one: the plug-in ends and
  // says so in its status.
  if (module_ != nullptr && context_ != nullptr) {
    cancelled_ = 1;
    cancel_(context_);
  }
  return true;
}

int PluginTransferWindow::topUp() {
  if (inboxPos_ == inboxEnd_) {
    emptyInbox();
  } else if (inboxPos_ > 0) {
    std::memmove(inbox_, inbox_ + inboxPos_, static_cast<size_t>(inboxCount()));
    inboxEnd_ -= inboxPos_;
    inboxPos_ = 0;
  }
  const int n = core.RecvBlock(port_, inbox_ + inboxEnd_, kInboxBytes - inboxEnd_);
  if (n <= 0) return 0;
  inboxEnd_ += n;
  lastBytesTick_ = GetTickCount();
  return n;
}

DWORD PluginTransferWindow::receiveSlice() const {
  return GetTickCount() - lastBytesTick_ < kBusyLineMs ? kBusySliceMs : kSliceMs;
}

// A stream keeps the inbox filled: its count comes from there, and the
// queue is looked at now and then rather than at every block.
LRESULT PluginTransferWindow::recvCount() {
  if (inboxCount() == 0 || ++countsUnpumped_ >= kCountsPerPump) {
    countsUnpumped_ = 0;
    pumpOnce();
  }
  int waiting = inboxCount();
  if (waiting < kLargestBlock) waiting += std::max(core.GetRecvSize(port_), 0);
  if (waiting == 0) lineDropped();  // a plug-in that polls learns of it by its cancel
  return std::min(waiting, 0xFFFF);
}

// A single byte never reads ahead into the inbox: what follows the
// transfer's last byte stays in the core for the terminal window.
LRESULT PluginTransferWindow::recvChar(LPARAM seconds) {
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    BYTE byte = 0;
    // A byte from the core passes through the inbox, where it can be put
    // back (XFER_UNREAD_CHAR).
    if (inboxCount() == 0 && core.RecvChr(port_, &byte)) {
      emptyInbox();
      inbox_[inboxEnd_++] = byte;
      lastBytesTick_ = GetTickCount();
    }
    if (inboxCount() > 0) {
      byte = inbox_[inboxPos_++];
      countPoll();
      return 0x10000 | byte;
    }
    if (cancelled_ || lineDropped()) return 0;
    DWORD slice = receiveSlice();
    if (seconds != 0) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= limit) return 0;
      slice = std::min(slice, limit - spent);
    }
    polls_ = 0;
    idleWait(slice);
  }
}

LRESULT PluginTransferWindow::recvBlock(BYTE* buffer, int length) {
  if (buffer == nullptr) return 0;
  DWORD lastProgress = GetTickCount();
  while (!cancelled_) {
    int n = 0;
    if (inboxCount() < length) n = topUp();
    polls_ = 0;
    if (inboxCount() >= length) {
      std::memcpy(buffer, inbox_ + inboxPos_, static_cast<size_t>(length));
      inboxPos_ += length;
      return 1;
    }
    if (n > 0) {
      lastProgress = GetTickCount();
      pumpOnce();
      continue;
    }
    // A line that gives nothing for the stall limit ends the read.
    if (GetTickCount() - lastProgress >= kStallMs || lineDropped()) return 0;
    idleWait(receiveSlice());
  }
  return 0;
}

LRESULT PluginTransferWindow::sendBytes(const BYTE* data, int length) {
  if (length == 0) return 1;
  if (data == nullptr) return 0;
  int sent = 0;
  DWORD lastProgress = GetTickCount();
  while (!cancelled_) {
    const int n = core.SendBlock(port_, data + sent, length - sent);
    if (n > 0) {
      sent += n;
      lastProgress = GetTickCount();
      if (sent >= length) return 1;
      continue;
    }
    // A held or dead line: the window stays usable meanwhile, and a line
    // that takes nothing for the stall limit ends the send.
    if (GetTickCount() - lastProgress >= kStallMs || lineDropped()) return 0;
    idleWait(kSliceMs);
  }
  return 0;
}

LRESULT PluginTransferWindow::waitSeconds(LPARAM seconds) {
  const time_t start = time(nullptr);
  while (!cancelled_) {
    polls_ = 0;
    if (lineDropped()) return 0;
    if (time(nullptr) - start >= static_cast<time_t>(seconds)) return 1;
    idleWait(kWaitSliceMs);
  }
  return 0;
}

LRESULT PluginTransferWindow::drain() {
  const time_t start = time(nullptr);
  const DWORD startTick = GetTickCount();
  const int cancels = cancelCount_;
  BYTE scratch[1024];
  for (;;) {
    if (cancelCount_ != cancels) return 0;  // a further cancel ends it
    if (GetTickCount() - startTick >= kDrainMaxMs || lineDropped()) return 0;
    emptyInbox();
    if (core.GetRecvSize(port_) == 0) {
      if (time(nullptr) - start >= 5) return 0;
      idleWait(kSliceMs);
      continue;
    }
    core.RecvBlock(port_, scratch, sizeof scratch);
    pumpOnce();
  }
}

int PluginTransferWindow::transferFolder(bool receiving, LPSTR folder, int size) {
  transferFolderPath(receiving, folder, size);
  return ensureFolder(folder);
}

// A name the other side gives becomes a path in the transfer folder, or an
// empty path when it is refused (see receivedFilePath): the plug-in then
// finds no file to create or read, and no folder is ever moved aside or
// written.
void PluginTransferWindow::makePath(TransferStatus* status) {
  const char* remote = status->remoteName != nullptr ? status->remoteName : "";
  char folder[kPathValueBytes + 16] = "";
  if (!transferFolder(receiving_ != 0, folder, sizeof folder) && failedFolder_.empty()) {
    // The plug-in finds it cannot create the file and stops saying so.
    failedFolder_ = folder;
    folderReason_ = systemErrorText(GetLastError());
  }
  const std::string path = hostlink::receivedFilePath(folder, remote);
  copyBounded(status->localPath, path.c_str(), sizeof status->localPath);
  copyBounded(status->displayName, hostlink::receivedFileName(remote).c_str(),
              sizeof status->displayName);
}

// The time is the file's own: seconds since 1970, applied as they are.
void PluginTransferWindow::setFileTime(const TransferStatus* status) {
  if (status->fileHandle == 0 || status->fileTime == 0) return;
  const FILETIME time = UnixTimeToFileTime(status->fileTime);
  SetFileTimeOfHFILE(static_cast<HFILE>(status->fileHandle), &time);
}

LRESULT PluginTransferWindow::chooseFile(TransferStatus* status, bool save) {
  char title[kChooserTitleBytes] = "";
  loadText(save ? IDS_TRANSFER_SAVE_TITLE : IDS_TRANSFER_OPEN_TITLE, title, sizeof title);
  char folder[kPathValueBytes + 16] = "";
  transferFolder(save, folder, sizeof folder);
  char path[kChooserPathBytes] = "";
  ++*pumpNesting_;
  const int chosen = save ? chooseSaveFile(window(), folder, title, path)
                          : chooseOpenFile(window(), folder, title, path);
  --*pumpNesting_;
  if (!chosen) return 0;
  copyBounded(status->localPath, path, sizeof status->localPath);
  if (save) cleanFileName(status->displayName, path);
  return 1;
}

void PluginTransferWindow::fileInfo(TransferStatus* status) {
  cleanFileName(status->displayName, status->localPath);
  DWORD size = 0;
  const time_t written = getFileSizeAndTime(status->localPath, &size);
  status->fileTime = static_cast<int32_t>(written);
  status->fileSize = written != 0 ? size : 0;
}

void PluginTransferWindow::fileDone(TransferStatus* status) {
  writeTransferLog(session_, status->displayName, static_cast<int32_t>(status->startTime),
                   static_cast<int32_t>(status->bytesDone), receiving_, protocol_);
  InvalidateRect(window(), nullptr, TRUE);
}

// The status is drawn at once when its code changed; while data moves
// (the same code again and again) at most every kRepaintMs.
void PluginTransferWindow::showStatus() {
  const TransferStatus* s = status();
  const int32_t code = s != nullptr ? s->statusCode : -1;
  const DWORD tick = GetTickCount();
  if (code == paintedCode_ && tick - paintedTick_ < kRepaintMs) return;
  paintedCode_ = code;
  paintedTick_ = tick;
  HWND hwnd = window();
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

LRESULT PluginTransferWindow::onRequest(UINT id, LPARAM lParam) {
  auto* status = reinterpret_cast<TransferStatus*>(lParam);
  if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
    return sendBytes(reinterpret_cast<const BYTE*>(lParam), static_cast<int>(id - XFER_SEND_BLOCK));
  }
  // Only the byte of the request just before can be put back.
  const bool charWasRead = charRead_;
  charRead_ = false;
  switch (id) {
    case XFER_FILE_DONE:
      if (status != nullptr) fileDone(status);
      return 0;
    case XFER_RECV_CHAR: {
      const LRESULT reply = recvChar(lParam);
      charRead_ = reply != 0;
      return reply;
    }
    case XFER_UNREAD_CHAR:
      if (!charWasRead || inboxPos_ == 0) return 0;
      --inboxPos_;
      return 1;
    case XFER_SEND_CHAR: {
      const BYTE byte = static_cast<BYTE>(lParam);
      return sendBytes(&byte, 1);
    }
    case XFER_SHOW_STATUS:
      showStatus();
      return 0;
    case XFER_IDLE:
      pumpOnce();
      return 0;
    case XFER_RECV_128:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 128);
    case XFER_RECV_1024:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 1024);
    case XFER_MAKE_PATH:
      if (status != nullptr) makePath(status);
      return 0;
    case XFER_SET_FILE_TIME:
      if (status != nullptr) setFileTime(status);
      return 0;
    case XFER_BACKUP_FILE:
      return lParam != 0 ? renameToNumberedBackup(reinterpret_cast<LPCSTR>(lParam)) : 0;
    case XFER_CHOOSE_SEND:
      return status != nullptr ? chooseFile(status, false) : 0;
    case XFER_CHOOSE_SAVE:
      return status != nullptr ? chooseFile(status, true) : 0;
    case XFER_FILE_INFO:
      if (status != nullptr) fileInfo(status);
      return 1;
    case XFER_SEND_128:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 128);
    case XFER_SEND_1024:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 1024);
    case XFER_FLUSH_RECV:
      emptyInbox();
      core.ResetRecv(port_);
      return 0;
    case XFER_RECV_COUNT:
      return recvCount();
    case XFER_WAIT:
      return waitSeconds(lParam);
    case XFER_DRAIN:
      return drain();
    case XFER_PUT_CHAR:
      core.SendChr(port_, static_cast<BYTE>(lParam));
      return 0;
    case XFER_MODE_UPLOAD:
    case XFER_MODE_DOWNLOAD:
      receiving_ = id == XFER_MODE_DOWNLOAD ? 1 : 0;
      setTitle();
      return 0;
    case XFER_DATA_NOTIFY:
      return 1;
    case XFER_CLEAR_CANCEL:
      cancelled_ = 0;
      return 0;
    default:
      return 0;
  }
}
