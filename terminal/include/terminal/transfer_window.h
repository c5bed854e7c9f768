// The transfer window: the host of one file transfer's protocol plug-in.
// A terminal window makes one for a transfer on its port; the window loads
// the plug-in, prepares the port (XON/XOFF off, telnet binary on), runs
// the plug-in's Download or Upload, serves every request the plug-in makes
// meanwhile, shows the transfer's status, and closes itself when the
// plug-in returns.  GUI thread only; the requests arrive nested inside the
// run and pump the terminal window's messages one at a time.
#pragma once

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
  // Limits of the host's own waits: a line that takes or gives no byte
  // for this long ends a send loop or a block receive (0); a drain lasts at
  // most this long; a wait for the line sleeps at most one slice before it
  // looks again.
  static constexpr DWORD kStallMs = 10000;
  static constexpr DWORD kDrainMaxMs = 30000;
  static constexpr DWORD kSliceMs = 10;
  // For this long after the line last gave bytes, a receive that finds
  // none looks again after kBusySliceMs: the core's notice of new bytes
  // comes from a thread of the lowest priority, late on a busy machine.
  static constexpr DWORD kBusyLineMs = 100;
  static constexpr DWORD kBusySliceMs = 1;
  // While nothing comes, the line's carrier is looked at this often at
  // most (a line that had one at the start and lost it has dropped).
  static constexpr DWORD kLineCheckMs = 20;
  // While the status code stays the same, it is drawn at most this often.
  static constexpr DWORD kRepaintMs = 100;
  // A block receive reads everything the core holds, up to this many
  // bytes, and later requests take their bytes from there first; the
  // byte count answers from it alone once it holds a whole largest block
  // (the core is then not asked), and pumps once in this many counts
  // while it is not empty (always when it is).
  static constexpr int kInboxBytes = 16384;
  static constexpr int kLargestBlock = 1024;
  static constexpr int kCountsPerPump = 8;

  // Makes and shows the window for `session` (1-9) of `terminal`; null
  // when it cannot be created (the object is then gone).
  static PluginTransferWindow* create(HWND terminal, int session, PortRecord* port,
                                      int32_t* pumpNesting);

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
  int run(int receiving, int protocol, LPCSTR fileName, int autoStart);
  void setTitle();
  void showStatus();
  void pumpOnce();
  // Waits for a message for at most `ms` (0: does not wait), then pumps.
  void idleWait(DWORD ms);
  void countPoll();
  // Reads what the core holds into the inbox's free space; the count read.
  int topUp();
  int inboxCount() const { return inboxEnd_ - inboxPos_; }
  // How long a receive that found no byte waits before it looks again.
  DWORD receiveSlice() const;
  void emptyInbox() { inboxPos_ = inboxEnd_ = 0; }
  LRESULT recvCount();
  LRESULT recvChar(LPARAM seconds);
  LRESULT recvBlock(BYTE* buffer, int length);
  LRESULT sendBytes(const BYTE* data, int length);
  LRESULT waitSeconds(LPARAM seconds);
  LRESULT drain();
  void makePath(TransferStatus* status);
  void setFileTime(const TransferStatus* status);
  LRESULT chooseFile(TransferStatus* status, bool save);
  void fileInfo(TransferStatus* status);
  void fileDone(TransferStatus* status);
  bool portGone() const;
  // The session's port has closed, or the line dropped (a hang-up, the
  // other side closed, a carrier the line had at the start lost): the
  // plug-in is cancelled once, and every read, send and wait from then on
  // fails at once, also after XFER_CLEAR_CANCEL.
  bool lineDropped();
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
  int32_t receiving_ = 1;
  int savedBinary_ = 0;
  // The first folder of the run that could not be made, and the system's
  // reason: the box names them when the run has ended.
  std::string failedFolder_;
  std::string folderReason_;
  int32_t cancelled_ = 0;
  int32_t polls_ = 0;
  int cancelCount_ = 0;  // close and cancel requests while running
  bool carrierAtStart_ = false;
  bool lineGone_ = false;
  DWORD lineCheckTick_ = 0;  // when the carrier was last looked at
  HFONT font_ = nullptr;
  int32_t paintedCode_ = -1;  // the status code last drawn, and when
  DWORD paintedTick_ = 0;
  int countsUnpumped_ = 0;   // byte counts answered since the last pump
  DWORD lastBytesTick_ = 0;  // when the line last gave bytes
  // Bytes taken from the core and not yet handed to the plug-in: those
  // from inboxPos_ to inboxEnd_, older than anything the core still holds.
  int inboxPos_ = 0;
  int inboxEnd_ = 0;
  bool charRead_ = false;  // the last request was XFER_RECV_CHAR and gave a byte
  BYTE inbox_[kInboxBytes];
};

// The maker the program installs in paneMakers.transferWindow.
TransferWindow* makeTransferWindowPane(TerminalWindow* window, int32_t* pumpNesting);
