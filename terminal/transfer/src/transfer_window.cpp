// The transfer window: creation, running a plug-in, closing, and the
// plug-ins' host over the session's port with the window's face.
#include "terminal/transfer_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "transfer_host.h"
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
#include "terminal/services.h"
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
// A wait for the line sleeps at most one slice before it looks again; for
// kBusyLineMs after the line last gave bytes, at most kBusySliceMs: the
// core's notice of new bytes comes from a thread of the lowest priority,
// late on a busy machine.  A line silent for kQuietLineMs is looked at
// every kQuietSliceMs (the notice still ends the wait at once).
constexpr DWORD kSliceMs = 10;
constexpr DWORD kBusyLineMs = 100;
constexpr DWORD kBusySliceMs = 1;
constexpr DWORD kQuietLineMs = 1000;
constexpr DWORD kQuietSliceMs = 100;

bool coreBound() { return coreInstance != nullptr; }

// Waits for a message for at most `ms`, unless one is already there.
void waitForMessage(DWORD ms) {
  MSG msg;
  if (ms != 0 && !PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  }
}

}  // namespace

// The session's port through the core.  It counts what it holds, so the
// host reads only as far as a request needs and what follows a transfer
// stays in the core for the terminal window.
class PluginTransferWindow::Line final : public hostlink::HostLine {
 public:
  Line(PluginTransferWindow& w) : w_(w) {}

  // From now on a carrier the line has lost means it has dropped, when it
  // has one now and the session does not take it as always on.
  void start() {
    const bool carrierIgnored = Settings.Port != nullptr && Settings.Port[w_.session_].CDTrue != 0;
    carrierAtStart_ = !carrierIgnored && !portGone() && core.CDCheck(w_.port_) != 0;
    lineCheckTick_ = GetTickCount();
  }

  int read(uint8_t* into, size_t most, DWORD waitMs) override {
    if (portGone()) return 0;
    const int length = static_cast<int>(std::min<size_t>(most, 0x7FFFFFFF));
    int n = core.RecvBlock(w_.port_, into, length);
    if (n <= 0 && waitMs != 0) {
      const DWORD silent = GetTickCount() - lastBytesTick_;
      const DWORD slice = silent < kBusyLineMs    ? kBusySliceMs
                          : silent < kQuietLineMs ? kSliceMs
                                                  : kQuietSliceMs;
      waitForMessage(std::min(waitMs, slice));
      n = core.RecvBlock(w_.port_, into, length);
    }
    if (n <= 0) return 0;
    lastBytesTick_ = GetTickCount();
    return n;
  }

  int write(const uint8_t* data, size_t length, DWORD waitMs) override {
    if (portGone()) return 0;
    const int count = static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF));
    int n = core.SendBlock(w_.port_, data, count);
    if (n <= 0 && waitMs != 0) {
      // A held or dead line: the window stays usable meanwhile.
      waitForMessage(std::min(waitMs, kSliceMs));
      n = core.SendBlock(w_.port_, data, count);
    }
    return std::max(n, 0);
  }

  int waiting() override { return portGone() ? 0 : std::max(core.GetRecvSize(w_.port_), 0); }
  void discardInput() override {
    if (!portGone()) core.ResetRecv(w_.port_);
  }

  // The session's port has closed, or the line dropped (a hang-up, the
  // other side closed, a carrier the line had at the start lost).
  bool dropped() override {
    if (portGone()) return true;
    if (!carrierAtStart_) return false;
    const DWORD now = GetTickCount();
    if (now - lineCheckTick_ < kLineCheckMs) return false;
    lineCheckTick_ = now;
    return core.CDCheck(w_.port_) == 0;
  }

 private:
  bool portGone() const {
    return !coreBound() || w_.port_ == nullptr || core.GetPortWindow(w_.session_ + 1) == nullptr;
  }

  PluginTransferWindow& w_;
  bool carrierAtStart_ = false;
  DWORD lineCheckTick_ = 0;  // when the carrier was last looked at
  DWORD lastBytesTick_ = 0;  // when the line last gave bytes
};

// The host with the window's face: its messages pumped while a request
// waits, the status drawn, the title following the direction, finished
// files logged, the transfer folders (the first that cannot be made
// remembered for the box at the end), the file choosers.  Once the line
// has dropped, the plug-in is cancelled once and every read, send and
// wait fails at once.
class PluginTransferWindow::Host final : public hostlink::TransferHost {
 public:
  Host(PluginTransferWindow& w, Line& line, bool receiving)
      : hostlink::TransferHost(line, receiving), w_(w) {}

 protected:
  void pump() override { w_.pumpOnce(); }
  void idle(DWORD ms) override {
    waitForMessage(ms);
    w_.pumpOnce();
  }
  void cancelPlugin() override {
    if (w_.module_ != nullptr && w_.context_ != nullptr) w_.cancel_(w_.context_);
  }
  // A further close or cancel ends the abort run's drain.
  int interrupts() override { return w_.cancelCount_; }
  void showStatus() override { w_.showStatus(); }
  void modeChanged() override { w_.setTitle(); }
  LRESULT fileDone(TransferStatus* status) override {
    w_.fileDone(status);
    return 0;
  }
  std::string transferFolder(bool receiving) override {
    char folder[kPathValueBytes + 16] = "";
    if (!PluginTransferWindow::transferFolder(receiving, folder, sizeof folder) &&
        w_.failedFolder_.empty()) {
      // The plug-in finds it cannot create the file and stops saying so.
      w_.failedFolder_ = folder;
      w_.folderReason_ = systemErrorText(GetLastError());
    }
    return folder;
  }
  LRESULT chooseSend(TransferStatus* status) override { return w_.chooseFile(status, false); }
  LRESULT chooseSave(TransferStatus* status) override { return w_.chooseFile(status, true); }
  LRESULT backup(const char* path) override { return renameToNumberedBackup(path); }

 private:
  PluginTransferWindow& w_;
};

PluginTransferWindow::~PluginTransferWindow() = default;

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
  w->line_ = std::make_unique<Line>(*w);
  w->host_ = std::make_unique<Host>(*w, *w->line_, true);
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
  host_ = std::make_unique<Host>(*this, *line_, receiving != 0);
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
    std::vector<BYTE> held(hostlink::TransferHost::kReceiveBuffer);
    held.resize(owner->receiver->takeHeld(held.data(), held.size()));
    host_->holdReceived(held.data(), held.size());
  }
  line_->start();
  const int result = (receiving ? download_ : upload_)(context_, autoStart);
  // What the plug-in said last goes out unless it was cancelled.
  if (!host_->cancelled()) host_->flush();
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
  const std::vector<uint8_t> unread = host_->takeUnread();
  if (!unread.empty() && owner != nullptr) {
    owner->receiver->hold(unread.data(), unread.size());
    PostMessage(terminal_, WM_COMMAND, CORE_RX_READY, 0);
  }
}

void PluginTransferWindow::setTitle() {
  char prefix[kPrefixBytes] = "";
  char name[kProtocolNameBytes] = "";
  loadText(host_->receiving() ? IDS_TRANSFER_RECEIVING : IDS_TRANSFER_SENDING, prefix,
           sizeof prefix);
  loadText(IDS_PROTOCOL + 1 + static_cast<UINT>(protocol_), name, sizeof name);
  const std::string title = std::string(prefix) + name;
  SendMessage(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

void PluginTransferWindow::cancelTransfer() {
  if (module_ == nullptr || context_ == nullptr) return;
  ++cancelCount_;
  host_->cancel();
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

int PluginTransferWindow::transferFolder(bool receiving, LPSTR folder, int size) {
  transferFolderPath(receiving, folder, size);
  return ensureFolder(folder);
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

void PluginTransferWindow::fileDone(TransferStatus* status) {
  if (terminalServices.records != nullptr)
    terminalServices.records->writeTransferLog(
        session_, status->displayName, static_cast<int32_t>(status->startTime),
        static_cast<int32_t>(status->bytesDone), host_->receiving() ? 1 : 0, protocol_);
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

LRESULT PluginTransferWindow::onRequest(UINT id, LPARAM lParam) { return host_->serve(id, lParam); }
