// The send path of a terminal session.  Everything a session sends to its
// line passes sendChar: keystrokes, string-box texts, login-script replies,
// macro output, pasted text, recent file names, line-editor lines and text
// files.  sendChar converts the character into the line's code, echoes the
// bytes on the screen when local echo is on, and hands them to the core one
// at a time; a byte the core does not take at once, and every byte while the
// queue is not empty or a transfer owns the port, goes into the 2048-byte
// send queue, which the timer tick drains with SendBlock.
//
// SendPath holds the queue and the send state of one session and works
// through a SendHost, which the terminal window implements (and tests fake):
// the port, the converter state, the screen, the macro interpreter, the line
// editor, the command-icon bar, the message pump and the choosers.
// GUI thread only.
#pragma once

#include <cstdint>

#include "codeconv.h"
#include "resource_ids.h"  // SEND_TEXT_FILE_TITLE_ID, SEND_RECENT_NAME_FIRST
#include "win.h"

struct PortRecord;

// The send queue: a ring of this many bytes.
inline constexpr int SEND_QUEUE_BYTES = 2048;
// A queue holding at least this many bytes is written on the next tick ...
inline constexpr int SEND_QUEUE_BLOCK = 1024;
// ... a smaller one after this many ticks.
inline constexpr int SEND_QUEUE_IDLE_TICKS = 100;
// Text files are sent line by line through a buffer of this size.
inline constexpr int SEND_TEXT_LINE_BYTES = 128;
// Path buffers (chooser, recent file names).
inline constexpr int SEND_PATH_BYTES = 257;
// The title of the send-text-file chooser: the resource string
// SEND_TEXT_FILE_TITLE_ID (resources/src/terminal.qres), 80 bytes.
inline constexpr int SEND_TEXT_FILE_TITLE_BYTES = 80;
// The command ids of the recent-file-name menu's items
// (SEND_RECENT_NAME_FIRST + n, resources/src/commands.qres, sends entry n
// counted from the oldest).
inline constexpr UINT SEND_RECENT_NAME_COUNT = 10;

struct SendQueue {
  int32_t idleTicks = 0;   // flush attempts that found the queue too small; reset at every flush
  int32_t count = 0;       // bytes queued, 0..SEND_QUEUE_BYTES
  int32_t readIndex = 0;   // next byte to send
  int32_t writeIndex = 0;  // next free position
  HGLOBAL ringHandle = nullptr;  // moveable global memory, locked while held
  BYTE* ring = nullptr;
};

// What the send path needs from its terminal window.
class SendHost {
 public:
  virtual ~SendHost() = default;

  // The port: its handle (null while none) and whether it is open and may be used.
  virtual PortRecord* sendPort() = 0;
  virtual bool sendPortOpen() = 0;
  // The core's SendChr and SendBlock on that port.
  virtual BOOL sendChr(PortRecord* port, BYTE byte) = 0;
  virtual int sendBlock(PortRecord* port, const BYTE* bytes, int length) = 0;
  // The session's converter state (null while none).
  virtual CodeConvState* sendConverter() = 0;
  // A file transfer owns the port (activity B).
  virtual bool transferRunning() = 0;

  // Local echo: one byte as it goes to the line, onto the screen pane
  // (ScreenPane::putChar; nothing without a pane).
  virtual void echoByte(BYTE byte) = 0;
  // Holds (true) or releases (false) the macro interpreter (nothing without one).
  virtual void holdMacro(bool hold) = 0;
  // Waits out the CR delay on the GUI thread (Sleep).
  virtual void crDelayWait(DWORD milliseconds) = 0;
  // Processes one queued message (VQLWindow::pumpMessage) with the window's
  // pumpNesting counted up around it.
  virtual void pumpMessage() = 0;
  // Tells the command-icon bar (when there is one) to show the button of
  // `command` pressed (CMD_ICON_DOWN) or released (CMD_ICON_UP).
  virtual void commandIconNotice(UINT notice, UINT command) = 0;

  // The line editor: open or not, and a typed character for it.
  virtual bool lineEditorOpen() = 0;
  virtual void lineEditorPutChar(BYTE c) = 0;

  // showErrorBoxWithText (a beep and the error box: the id's text, then text).
  virtual void showErrorWithText(UINT id, LPCSTR text) = 0;
  // chooseOpenFile: the open-file chooser on initialDir with the title; the
  // path buffer (SEND_PATH_BYTES) holds the initial name and takes the
  // choice.  Non-zero when a file was chosen.
  virtual int chooseOpenFile(LPCSTR initialDir, LPCSTR title, LPSTR path) = 0;

  // The received file-name catcher: names held, and entry n counted from
  // the oldest (0 <= n < count) into a SEND_PATH_BYTES buffer.
  virtual int recentNameCount() = 0;
  virtual void recentName(int n, LPSTR buffer) = 0;

  // The window the clipboard is opened for.
  virtual HWND sendWindow() = 0;
};

// Where pasted text comes from: the platform's clipboard functions by
// default; tests may put others in.
struct SendClipboard {
  BOOL (*open)(HWND window) = nullptr;
  HANDLE (*getData)(UINT format) = nullptr;
  BOOL (*close)() = nullptr;
};
// The platform's clipboard.
SendClipboard platformClipboard();

class SendPath {
 public:
  explicit SendPath(SendHost& host);
  ~SendPath();  // frees the ring
  SendPath(const SendPath&) = delete;
  SendPath& operator=(const SendPath&) = delete;

  // The 2048-byte ring (window creation); false when it cannot be had.
  bool allocRing();
  // Frees it (window destruction); the queue is then empty and refuses bytes.
  void freeRing();

  // One character to the line: 1 when it was handled (sent, queued, or the
  // converter holds it), 0 when it was refused or a byte had to be dropped.
  int sendChar(BYTE c);
  // One byte into the queue: 1 queued, 0 when the queue is full and cannot
  // be drained.
  int queueByte(BYTE b);
  // Drains the queue (timer tick, full queue): 1 when it emptied the queue,
  // 0 when it did nothing or stopped (the rest stays queued).
  int flushSendQueue();
  // To the line editor when one is open, else to the line when there is a port handle.
  void typeChar(BYTE c);
  // Every character of the text through sendChar (null sends nothing).
  void sendString(LPCSTR text);
  // The text with the CR delay off for its duration.
  void sendStringNoDelay(LPCSTR text);
  // A text file line by line, one message processed between lines.
  void sendTextFile(LPCSTR path);
  // Lets the user choose a text file (Settings.Directory.Send) and sends it.
  void sendTextFileDialog();
  // Every character of the clipboard's text; without text, the key's first
  // character (low byte of lParam) is typed unless it is 0xFF or lParam is 0.
  void paste(LPARAM lParam);
  // The received file name n counted from the oldest, or the newest (n < 0).
  void sendRecentName(int n);

  // The send commands (CMD_SEND_STRING, CMD_SEND_LINE, CMD_SEND_CR,
  // CMD_SEND_CHAR, CMD_SEND_STRING_NO_DELAY, CMD_SET_CR_DELAY,
  // CMD_SEND_TEXT_FILE, CMD_SEND_TEXT_FILE_DIALOG, CMD_CANCEL_TEXT_SEND,
  // CMD_PASTE, CMD_SEND_RECENT_FILE_NAME, CMD_RECENT_FILE_NAME_FIRST + n):
  // true when the id is one of them, with its result (always 0) in *result.
  bool onCommand(UINT id, LPARAM lParam, LRESULT* result);

  SendQueue queue;
  int32_t sendGuard = 0;    // a send is running: further ones are refused
  int32_t localEcho = 0;    // show the sent bytes on the screen
  int32_t crDelay = 0;      // milliseconds waited after every CR sent
  int32_t textSending = 0;  // a text file is being sent (activity 0x20)
  SendClipboard clipboard = platformClipboard();

 private:
  void storeByte(BYTE b);
  bool makeRoom();
  void dropWaitingBytes(CodeConvState* state);

  SendHost& host_;
};
