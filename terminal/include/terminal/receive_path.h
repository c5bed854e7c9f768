// The receive path of a terminal session.  Every byte that arrives on a
// session's line passes receive: the code converter, the receive
// translation, the escape decoder and the file-transfer auto-start
// detectors, on its way to the screen; the macro interpreter is offered
// every converted byte, also those the decoder takes into a sequence.
//
// ReceivePath holds the converter state, the decoder state, the 256-entry
// receive translation and the detector states of one session and works
// through a ReceiveSink, which the terminal window implements (and the
// windowless session, the stand-in pane host and tests as well).  While
// no byte needs a look of its own (no macro interpreter, no auto-start
// detector, a translation the decoder does not see) the converter and the
// decoder take whole runs of bytes and the path handles the decoder's
// commands itself; otherwise, byte by byte, the decoder reports a sequence
// as a WM_COMMAND sent to the window given to setDecoderWindow, and that
// window hands it to escapeCommand.
//
// Bytes for the screen, the macro interpreter and the capture log are
// handed out in batches: when a batch is full, before a decoder command,
// before a transfer starts, at flush (the end of a read), and at a byte
// that one of the consumers watches (the sink's watch tables): a consumer
// that may act on a byte (the dialler at a modem's line end, a login
// script or a macro at the end of its pattern) is handed that byte, after
// every byte before it, before the path looks at the next received byte,
// so what it does (a log started, a script armed) holds from the next byte
// on.  GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codeconv.h"
#include "escape.h"
#include "win.h"

// Bytes the path holds for the screen (and as many for the macro
// interpreter) before it hands them out.
inline constexpr int RECEIVE_BATCH_BYTES = 512;
// The device status request the window answers (with the screen size).
inline constexpr int RECEIVE_STATUS_SCREEN_SIZE = 6;

// Watch tables (see ReceiveSink::shownWatch): no byte, and every byte.
extern const BYTE receiveWatchNone[256];
extern const BYTE receiveWatchEvery[256];

// What the auto-start detectors ask to start.
enum class ReceiveTransfer { BplusDownload, ZmodemDownload, ZmodemUpload };

// What the receive path needs from its terminal window.
class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;

  // Received bytes released for display, in order: the screen and all
  // that reads the received text (ScreenPane::putChar each).
  virtual void showBytes(const BYTE* bytes, int count) = 0;
  // Bytes of text shown but not received (a macro's or the keys'),
  // released for display: for the screen alone.
  virtual void screenBytes(const BYTE* bytes, int count) = 0;
  // A screen command of the decoder (ESC_ id and its lParam), unchanged.
  virtual void screenCommand(UINT id, LPARAM lParam) = 0;
  // The decoder's current attribute bytes (ESC_SET_ATTRIBUTES).
  virtual void setAttributes(BYTE background, BYTE foreground) = 0;
  // Swaps the current attribute bytes (ESC_REVERSE_VIDEO).
  virtual void swapAttributes() = 0;
  // The host set (true) or reset (false) the cursor-key mode.
  virtual void setCursorKeys(bool application) = 0;
  // The host asked for the screen size (device status 6).
  virtual void answerScreenSize() = 0;
  // A detector saw a start request: the transfer runs now (it has ended
  // when the call returns).  The screen is flushed first by the sink.
  virtual void startTransfer(ReceiveTransfer transfer) = 0;
  // A transfer owns the port: the rest of a converted byte's output is
  // dropped (asked only after startTransfer).
  virtual bool transferRunning() = 0;
  // Converted bytes after the translation, for the macro interpreter
  // (only while macroTap is set and macroTakesBytes says so).
  virtual void macroBytes(const BYTE* bytes, int count) = 0;
  // Bytes for the capture log (only while logTap is set): the translated
  // bytes before the decoder, or with escapeCut those released for display.
  virtual void logBytes(const BYTE* /*bytes*/, int /*count*/) {}
  // The watch tables: 256 flags each, a flagged byte being one that may
  // make a consumer act, so that the bytes after it must find what it did.
  // shownWatch for the bytes released for display (as showBytes gets
  // them), macroWatch for the converted bytes of macroBytes.  A flagged
  // byte is handed out at once with every byte before it; the others wait
  // in their batches.  Asked again after every hand-out: the tables stay
  // valid until the next call into the sink, and a byte no table flags
  // changes no table.
  virtual const BYTE* shownWatch() { return receiveWatchNone; }
  virtual const BYTE* macroWatch() { return receiveWatchNone; }
  // False while the macro interpreter takes no bytes at all: macroBytes is
  // then not called and the bytes go in the decoder's runs.  Asked when
  // the watch tables are.
  virtual bool macroTakesBytes() { return true; }
  // Bytes of macroBytes handed to the macro interpreter at once, up to the
  // first that would make it act (left for macroBytes, after the bytes
  // before it are shown): how many it took, count when none would; -1
  // when it cannot tell and took none (its bytes then go by macroBytes,
  // one by one, until the tables are next asked).  Called with the batch
  // of macroBytes empty.
  virtual int macroTakeQuiet(const BYTE* /*bytes*/, int /*count*/) { return -1; }
};

class ReceivePath {
 public:
  explicit ReceivePath(ReceiveSink& sink);
  ~ReceivePath();  // frees the converter state
  ReceivePath(const ReceivePath&) = delete;
  ReceivePath& operator=(const ReceivePath&) = delete;

  // The converter state (AllocEncodeStruc); false when it cannot be had.
  bool allocConverter();
  // Null until allocConverter; the send path encodes with it too.
  CodeConvState* converter() const { return converter_; }
  // SetDBCSCode on the converter state (nothing without one).
  void setCode(DWORD code, DWORD siso, DWORD rxCr, DWORD rxLf, DWORD txCr, DWORD txLf);
  // InitESC: forgets a sequence in progress, keeps the colours.
  void setTerminalType(int terminalType);
  // The window the decoder sends its commands to.
  void setDecoderWindow(HWND window) { decoderWindow_ = window; }
  // The receive translation: entry n is what byte n becomes; entry 0
  // drops the byte where the table applies.  The default is identity with
  // 0xFD, 0xFE and 0xFF dropped.
  void setTranslation(const BYTE table[256]);
  const EscapeState& escapeState() const { return escape_; }

  // Received bytes (after allocConverter), without the flush.
  void receive(const BYTE* bytes, size_t count);
  // Received bytes, then flush.
  void feed(const BYTE* bytes, size_t count);
  void feed(std::string_view bytes) {
    feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }
  // Text shown on the screen through the decoder alone (no converter, no
  // translation, no detectors, no macro interpreter, no log); what it
  // releases goes to screenBytes, after the received bytes held for the
  // screen.  NUL ends it.  Then flush.
  void show(const BYTE* text);
  // Hands out the batched bytes.
  void flush();
  // A decoder command (the decoder window's WM_COMMAND); always 0.
  LRESULT escapeCommand(UINT id, LPARAM lParam);
  // The path whose decoder is sending to this window on this thread now,
  // or null (a decoder window's procedure finds its path without a lookup).
  static ReceivePath* feedingWindow(HWND window);

  // Settings the window copies from the port settings and the program's.
  int32_t escapeCut = 0;   // Startup\EscapeCut: translate after the decoder only
  int32_t bplusAuto = 0;   // LF then ENQ starts a B Plus download
  int32_t zmodemAuto = 0;  // line end, "**", CAN, "B0", '0'/'1' starts Zmodem
  int32_t macroTap = 0;    // a macro interpreter takes the converted bytes
  int32_t logTap = 0;      // a capture log runs
  // Detector states.
  int32_t bplusAfterLf = 0;
  int32_t zmodemState = 0;  // 0..6

  // The detectors for one displayed byte: 1 when they started a transfer.
  int bplusAutoStart(BYTE d);
  int zmodemAutoStart(BYTE d);

 private:
  // The converter's output for one received byte (the caller has set the
  // path feeding its decoder).
  void decodeConverted();
  // Received bytes in runs (the converter's and the decoder's block calls).
  static constexpr int kRunBytes = 256;
  bool runsAllowed() const;
  // Converts a run from bytes and decodes it; where the run ended.
  const BYTE* receiveRun(const BYTE* bytes, const BYTE* end);
  void decodeRun(const BYTE* converted, int count);
  void keepShown(int count);
  void showDecoded(BYTE d);
  bool decodeOne(BYTE c);
  // Takes count bytes from the decoder and drops them.
  void dropDecoded(int count);
  void queueShown(BYTE d) {
    if (logTap && escapeCut) tapLog(d);
    queueUnlogged(d);
  }
  void queueUnlogged(BYTE d) {
    show_[showCount_++] = d;
    if (shownWatch_[d]) {
      handOut(false);
    } else if (showCount_ == RECEIVE_BATCH_BYTES) {
      flushShown();
    }
  }
  // The detectors for a byte either of them may wait for.
  bool detect(BYTE d);
  void tapMacro(BYTE m) {
    macro_[macroCount_++] = m;
    if (macroWatch_[m]) {
      handOut(true);
    } else if (macroCount_ == RECEIVE_BATCH_BYTES) {
      flushMacro();
    }
  }
  // The capture log's bytes go out in larger batches: the log only copies.
  static constexpr int kLogBatchBytes = 4096;
  void tapLog(BYTE b) {
    log_[logCount_++] = b;
    if (logCount_ == kLogBatchBytes) flushLog();
  }
  // Bytes of a run for the log, those with a zero entry left out.
  void tapLogRun(const BYTE* bytes, int count);
  // The same for the macro interpreter's batch.
  void tapMacroRun(const BYTE* bytes, int count);
  // Hands the interpreter its copies of count converted bytes up to the
  // first that would make it act (macroTakeQuiet); the converted bytes it
  // took (count, or the position of that byte), -1 when it cannot tell.
  int macroTake(const BYTE* converted, int count);
  // Bytes kept for the screen, already translated.
  void tapLogShown(const BYTE* bytes, int count);
  void flushShown();
  void flushMacro();
  void flushLog();
  // A watched byte: everything batched goes out, the byte that made the
  // hand-out last (the shown bytes, or with macroLast the macro's).
  void handOut(bool macroLast);
  // The sink's watch tables again.
  void rewatch();
  // Bytes of a converted run up to the first whose display a consumer
  // watches (that one included), or all of them.
  int unwatchedRun(const BYTE* converted, int count) const;
  // A converted byte whose display a consumer watches.
  bool watchedEntry(BYTE b) const;
  void start(ReceiveTransfer transfer);

  ReceiveSink& sink_;
  CodeConvState* converter_ = nullptr;
  EscapeState escape_{};
  HWND decoderWindow_ = nullptr;
  BYTE translation_[256];
  bool plainTranslation_ = true;  // translation_ is the default table
  bool dropRest_ = false;         // a started transfer still owns the port
  bool showing_ = false;          // show_ holds shown, not received, bytes
  const BYTE* shownWatch_ = receiveWatchNone;
  const BYTE* macroWatch_ = receiveWatchNone;
  bool macroTaking_ = false;    // macroTap, and the interpreter takes bytes now
  bool macroByteWise_ = false;  // it cannot tell where it acts: no runs
  unsigned handOuts_ = 0;       // hand-outs at watched bytes so far
  int showCount_ = 0;
  int macroCount_ = 0;
  int logCount_ = 0;
  BYTE show_[RECEIVE_BATCH_BYTES];
  BYTE macro_[RECEIVE_BATCH_BYTES];
  BYTE log_[kLogBatchBytes];
};

// A hidden message window that hands the decoder's commands to a receive
// path: for users of the path that have no window of their own.
class ReceiveWindow {
 public:
  explicit ReceiveWindow(ReceivePath& path);
  ~ReceiveWindow();
  ReceiveWindow(const ReceiveWindow&) = delete;
  ReceiveWindow& operator=(const ReceiveWindow&) = delete;
  // False when the window could not be made.
  bool ok() const { return window_ != nullptr; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  ReceivePath& path_;
  HWND window_ = nullptr;
};
