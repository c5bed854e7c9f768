// The transfer window: the face of one file transfer's protocol plug-in.
// A terminal window makes one for a transfer on its port; the window loads
// the plug-in, prepares the port (XON/XOFF off, telnet binary on), runs
// the plug-in's Download or Upload with the plug-ins' host
// (hostlink::TransferHost) serving its requests over the port, shows the
// transfer's status, and closes itself when the plug-in returns.  GUI
// thread only; the requests arrive nested inside the run and pump the
// terminal window's messages one at a time.
#pragma once

#include <memory>
#include <string>

#include <cstdint>

#include "core.h"
#include "shell/framework.h"
#include "terminal/panes.h"
#include "win.h"
#include "xfer_contract.h"

class TerminalWindow;

// The plug-in library of each protocol index (0-16): the resource string
// IDS_TRANSFER_LIBRARY + entry names its file.
inline constexpr int32_t protocolLibraryTable[17] = {0, 0, 0, 0, 0, 1, 2, 3, 4,
                                                     5, 0, 0, 0, 0, 0, 0, 1};
inline constexpr int kTransferProtocols = 17;

class PluginTransferWindow final : public VQLWindow, public TransferWindow {
 public:
  // While nothing comes, the line's carrier is looked at this often at
  // most (a line that had one at the start and lost it has dropped).
  static constexpr DWORD kLineCheckMs = 20;
  // While the status code stays the same, it is drawn at most this often.
  static constexpr DWORD kRepaintMs = 100;

  // Makes and shows the window for `session` (1-9) of `terminal`; null
  // when it cannot be created (the object is then gone).
  static PluginTransferWindow* create(HWND terminal, int session, PortRecord* port,
                                      int32_t* pumpNesting);
  ~PluginTransferWindow() override;

  // TransferWindow
  int download(int protocol, LPCSTR fileName, int autoStart) override;
  int upload(int protocol, LPCSTR fileName, int autoStart) override;
  void cancelTransfer() override;
  void applyFont() override;

  // VQLWindow
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onEraseBackground(HDC dc) override;
  void onPaint(HDC dc) override;
  int onWindowPosChanged() override;
  void onGetMinMaxInfo(LPMINMAXINFO info) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // The window's fixed outer size for the binary font.
  static void fixedSize(LONG* width, LONG* height);
  // The folder transfers of the direction use (with a trailing
  // separator): the setting, or for the default (the data folder itself)
  // its subfolder "Download" or "Upload"; made (with the folders above
  // it) when missing.  1 when it is there; else 0 with the last error set.
  static int transferFolder(bool receiving, LPSTR folder, int size);
  // The served request (tests call it as a plug-in would).
  LRESULT onRequest(UINT id, LPARAM lParam);

  // Gives the bytes read from the line and not taken by the plug-in to
  // the terminal window, whose receive pump takes them before the core's
  // (the end of a run does so).
  void handBackUnread();

  bool running() const { return module_ != nullptr; }
  int cancelCount() const { return cancelCount_; }
  // The plug-in's status of the file under way; null while none runs.
  TransferStatus* status() const;

 private:
  class Line;  // the session's port through the core
  class Host;  // the plug-ins' host with this window's face and folders

  int run(int receiving, int protocol, LPCSTR fileName, int autoStart);
  void setTitle();
  void showStatus();
  void pumpOnce();
  LRESULT chooseFile(TransferStatus* status, bool save);
  void fileDone(TransferStatus* status);
  void drawText(HDC dc, int x, int y, LPCSTR text, COLORREF shadow, COLORREF colour,
                const RECT& clip) const;

  HWND terminal_ = nullptr;
  int32_t session_ = 0;  // the session number minus 1
  PortRecord* port_ = nullptr;
  int32_t* pumpNesting_ = nullptr;
  HMODULE module_ = nullptr;
  XferInitializeProc initialize_ = nullptr;
  XferRunProc download_ = nullptr;
  XferRunProc upload_ = nullptr;
  XferCancelProc cancel_ = nullptr;
  XferGetInfoAddrProc getInfoAddr_ = nullptr;
  void* context_ = nullptr;
  int32_t protocol_ = 0;
  int savedBinary_ = 0;
  // The first folder of the run that could not be made, and the system's
  // reason: the box names them when the run has ended.
  std::string failedFolder_;
  std::string folderReason_;
  int cancelCount_ = 0;  // close and cancel requests while running
  HFONT font_ = nullptr;
  int32_t paintedCode_ = -1;  // the status code last drawn, and when
  DWORD paintedTick_ = 0;
  std::unique_ptr<Line> line_;
  std::unique_ptr<Host> host_;
};

// The maker the program installs in paneMakers.transferWindow.
TransferWindow* makeTransferWindowPane(TerminalWindow* window, int32_t* pumpNesting);
