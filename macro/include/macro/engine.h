// The macro engine of a terminal window: a hidden child window (id 260)
// that runs one compiled macro at a time in its MacroImage.  It executes
// instructions until one starts a wait, then returns to the message loop
// and goes on when received bytes (onReceivedChar) or the core's 100-ms
// ticks (WM_TIMER) end the wait.  A long stretch without a wait gives way
// to the message loop every kMacroSliceMs and goes on from a message it
// posts itself; the loop gives input, painting, timers and the toolkit a
// turn after each such slice (a run of posted messages as long as a slice),
// so a macro that never waits leaves the program to the person.  It acts on its session only
// through WM_COMMAND requests sent to its owner window (the terminal window, or a recording window
// in tests); CMD_CLOSE alone is posted.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "macro/image.h"
#include "shell/framework.h"
#include "terminal/panes.h"
#include "win.h"

inline constexpr int kMacroEngineChildId = 260;
inline constexpr int kMacroCallFrames = 64;
inline constexpr int kMacroPushedLines = 4;
inline constexpr std::size_t kMacroChunkBytes = 16384;
inline constexpr std::size_t kMacroNameBytes =
    257;  // paths of the read and write file, NUL included
inline constexpr uint16_t kMacroDefaultLineMax = 128;
inline constexpr unsigned kMacroSliceMs = 20;
// Bytes kept for a macro that gave way (the owner stops reading meanwhile;
// this bounds what one batch may bring).
inline constexpr std::size_t kMacroPendingMax = 65536;
// The private message that continues a macro after it gave way.
inline constexpr UINT WM_MACRO_CONTINUE = WM_USER + 0x60;

enum MacroWaitFlag : uint16_t {
  WAIT_STRING = 0x0001,
  WAIT_PATTERNS = 0x0002,
  WAIT_LINE = 0x0004,
  WAIT_BYTE = 0x0008,
};

// Ticks of a time operand in 10-ms units: t / 10, at least 1.
inline uint16_t ticksFromTime(uint16_t time) { return time < 10 ? 1 : uint16_t(time / 10); }

// What watches a macro step by step (the debugger, qormacro's trace).
struct MacroTracer {
  virtual ~MacroTracer() = default;
  virtual void onMacroStart(LPCSTR /*path*/) {}
  // While pc still addresses the opcode byte.
  virtual void beforeStep(uint8_t /*opcode*/) {}
  virtual void afterStep(uint8_t /*opcode*/) {}
  // CMD_MACRO_DEBUG_CLOSE: the watcher closes itself.
  virtual void close() {}
};

struct MacroCallFrame {
  uint8_t argCount = 0;
  uint8_t firstLocal = 0;
};

class PatternAutomaton;

class MacroEngineWindow final : public VQLWindow, public MacroEngine {
 public:
  // The engine of a terminal window (or of any owner window that answers
  // its requests); null when the window cannot be made.
  static MacroEngineWindow* createEngine(HWND owner, int session);

  // MacroEngine
  bool isRunning() override { return running_ != 0; }
  void stop() override;
  void setHold(bool hold) override { hold_ = hold ? 1 : 0; }
  LRESULT onCommand(UINT command, LPARAM lParam) override;
  void postCommand(UINT id, LPARAM lParam) override;
  int load(LPCSTR fileName, LPCSTR nameAndArguments) override;

  // One received byte after conversion and translation (bytes translated
  // to 0 are not passed).
  void onReceivedChar(uint8_t c);
  void onTick();
  // True while the macro gave way and will go on from its posted message:
  // the owner leaves received bytes in the port meanwhile.
  bool executing() override { return continuePosted_ != 0; }
  void receivedChar(BYTE c) override { onReceivedChar(c); }
  // Bytes that a list wait alone lets pass unmatched are taken at once.
  int receivedChars(const BYTE* bytes, int count) override;
  // No byte wakes an engine that waits for nothing or keeps its bytes for
  // later; a string wait at the start of its text wakes on the text's first
  // byte, a list wait with no pattern part-way on the patterns' first
  // bytes; any other wait on any byte.
  const BYTE* wakingBytes() override;
  // A wait of any kind, or bytes kept while the macro gave way.
  bool takesBytes() override { return waitFlags_ != 0 || (continuePosted_ != 0 && running_ != 0); }
  // For a string wait, a copied list wait, a wait for any byte and waits
  // on no byte; not for a line wait or bytes kept for later.
  int takeQuietBytes(const BYTE* bytes, int count) override;

  // The watcher of the steps (the debugger); null for none.  Opening one
  // through CMD_MACRO_DEBUG_OPEN asks debuggerMaker.
  void setTracer(MacroTracer* tracer) { tracer_ = tracer; }
  MacroTracer* tracer() const { return tracer_; }
  static MacroTracer* (*debuggerMaker)(MacroEngineWindow* engine, int session);

  // State for watchers and tests.
  MacroImage& image() { return image_; }
  uint16_t pc() const { return pc_; }
  int32_t result() const { return result_; }
  uint16_t waitFlags() const { return waitFlags_; }
  int callDepth() const { return callDepth_; }
  bool paused() const { return paused_ != 0; }
  int session() const { return session_; }
  HWND owner() const { return owner_; }
  // The text of a slot operand in the current frame (empty when the slot
  // lies outside the local area).
  std::string slotValue(uint8_t slot) const;
  // True when the text holds a password the macro fetched: watchers show
  // such a text as "****".
  bool holdsSecret(std::string_view text) const;
  // True when the slot's text was made from a password (copied, cut,
  // changed, measured, passed or pushed back): watchers show it as "****".
  bool slotHoldsSecret(uint8_t slot) const;

  // VQLWindow
  int onCreated() override;
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's messages can run the macro, and the macro dispatches
  // messages of its own (a key polled, a session's end): the window may be
  // destroyed under them.  The object then goes when the outermost of its
  // messages returns.
  int32_t calls_ = 0;
  bool gone_ = false;

  // The routines of the instructions, by opcode.
  using Routine = void (MacroEngineWindow::*)();

 private:
  MacroEngineWindow() = default;
  ~MacroEngineWindow() override;

  void run();
  void endMacro();
  void flushWrite();
  void countDownWaits();
  void copyPatternList();
  void matchPatternList(uint8_t c);
  void matchPatternListInImage(uint8_t c);
  LRESULT request(UINT id, LPARAM lParam);
  void resume();
  void continueRun();

  // Operands.
  uint8_t fetchByte() { return image_.fetchByte(pc_); }
  uint16_t fetchWord() { return image_.fetchWord(pc_); }
  std::string fetchText();
  uint8_t fetchSlot() { return fetchByte(); }
  // The text of a slot the instruction reads: what it stores next is a
  // secret when this one is.
  std::string text(uint8_t slot);
  // The string of an S operand (slot) or an L operand (inline).
  std::string fetchSlotText() { return text(fetchSlot()); }
  // One bounded copy at a whole character into the slot.
  void store(uint8_t slot, std::string_view value);
  void storeNumber(uint8_t slot, uint32_t value);
  bool storeWhole(uint8_t slot, std::string_view value);
  std::optional<uint16_t> slotOffsetOf(uint8_t slot) const;
  unsigned currentFirstLocal() const;

  // Files.
  // The path the platform's file functions take for a macro's file name
  // (the one drive's paths without their drive); empty for a name on
  // another drive, which names no file.
  static std::string filePath(std::string_view name);
  int readFileByte();
  void writeByte(uint8_t c);
  void endWriteFile();
  void endWriteFileNamed(const std::string& name);
  void setReadFile(const std::string& name);
  void openWriteFile(const std::string& given, bool append);
  void findNext(uint8_t slot, bool first);
  void startCommandLine(const std::string& line, bool shell);
  void textRequest(UINT id, uint8_t slot);
  void transfer(UINT first, int limit, uint8_t protocol, const std::string* name);
  void rememberSecret(const std::string& text);
  // Marks (or clears) the image bytes [offset, offset + count) as made
  // from a password.
  void markSecret(uint16_t offset, std::size_t count, bool secret);
  bool secretAt(uint16_t offset, std::size_t count) const;

 public:
  // Instruction routines (engine_*.cpp).
  void opEnd();
  void opSend();
  void opWait();
  void opGoto();
  void opGosub();
  void opReturn();
  void opBranch();
  void opSet();
  void opCompareText();
  void opShow();
  void opWaitList();
  void opAppend();
  void opOpenRead();
  void opReadLine();
  void opNoFile();
  void opWaitByte();
  void opCreate();
  void opWriteLine();
  void opShell();
  void opChain();
  void opToken();
  void opDropFirst();
  void opRecvLine();
  void opDate();
  void opTime();
  void opLogStart();
  void opSimpleCommand();
  void opTransfer();
  void opFind();
  void opBackup();
  void opNop();
  void opQuit();
  void opNot();
  void opLength();
  void opHas();
  void opTextRequest();
  void opDelete();
  void opKeyState();
  void opPushLine();
  void opLogDir();
  void opPassword();
  void opFalse();
  void opSetNumber();
  void opArithmetic();
  void opCompareNumber();
  void opDropLast();
  void opConnect();
  void opSwitch();
  void opCase();
  void opTruth();
  void opLeft();
  void opMatchAt();
  void opSendFile();
  void opOpenAppend();
  void opLengthOf();
  void opResultText();
  void opGetenv();
  void opQuery();
  void opStore();
  void opExec();
  void opLoad();
  void opKeyPoll();
  void opVersion();
  void opIsWide();
  void opLogWrite();
  void opCall();
  void opInput();
  void opReadPos();
  void opReadSeek();
  void opLineMode();
  void opSetResult();
  void opLevel();
  void opRename();
  void opLineFormat();
  void opDir();
  void opChdir();
  void opWritePos();
  void opWriteSeek();
  // Steps over the operands the opcode table lists and does nothing.
  void opSkipOperands();

 private:
  uint8_t opcode_ = 0;  // the instruction being executed
  HWND owner_ = nullptr;
  int session_ = 0;
  MacroTracer* tracer_ = nullptr;
  MacroImage image_;
  uint16_t pc_ = 0;
  int32_t running_ = 0;
  int32_t result_ = 0;
  int32_t runGuard_ = 0;
  int32_t paused_ = 0;
  int32_t hold_ = 0;
  int32_t continuePosted_ = 0;
  // Bytes received while the macro gave way, for the waits it starts next.
  std::string pendingBytes_;
  uint16_t waitFlags_ = 0;
  int callDepth_ = 0;
  std::array<uint16_t, kMacroCallFrames> returnPcs_{};
  std::array<MacroCallFrame, kMacroCallFrames> frames_{};
  uint8_t localsUsed_ = 0;
  // Waits.
  uint16_t byteCountdown_ = 0;
  uint16_t patternCountdown_ = 0xFFFF, patternReload_ = 0xFFFF;
  uint16_t lineCountdown_ = 0, lineReload_ = 0;
  std::size_t stringMatchPos_ = 0;
  std::string stringPattern_;
  uint16_t defaultLineMax_ = kMacroDefaultLineMax;
  uint16_t lineMax_ = 0, lineCount_ = 0;
  uint16_t lineSlot_ = 0;       // image offset of the slot the line goes to
  bool lineToScratch_ = false;  // the slot lies outside the local area
  std::array<char, kMacroSlotBytes> scratch_{};
  uint8_t patternCount_ = 0;
  uint16_t patternTable_ = 0;
  // The pattern list of the current wait, copied when the wait starts (the
  // macro cannot change it while it waits): each entry that can match with
  // its text, its match position (kept in the image's table as well) and
  // its target, in the table's order; for each byte the entries it may
  // begin, and the entries part-way (bit i: entry i).  A list of more than
  // 64 such entries, or whose positions lie over what the matcher reads,
  // is matched in the image.
  struct WaitPattern {
    std::array<uint8_t, kMacroSlotBytes> text{};
    uint8_t length = 0;
    uint8_t position = 0;
    uint16_t positionAt = 0;
    uint16_t target = 0;
  };
  std::vector<WaitPattern> waitPatterns_;
  std::array<uint64_t, 256> patternStarts_{};
  std::array<uint8_t, 256> patternWakes_{};  // patternStarts_ not 0
  std::array<uint8_t, 256> stringWakes_{};   // the string wait's first byte
  uint8_t stringWake_ = 0;                   // the byte flagged there
  uint64_t patternsUnderway_ = 0;
  bool patternsCopied_ = false;
  // The copied list's matcher as a table, for runs of received bytes (made
  // at the first such run; given the list's texts once a wait).
  std::unique_ptr<PatternAutomaton> automaton_;
  bool automatonSet_ = false;
  std::array<uint8_t, 64> automatonPositions_{};
  bool automatonSynced_ = false;  // automatonPositions_ are the entries'
  // Files.
  std::array<uint8_t, 2 * kMacroChunkBytes> ioBuffer_{};
  int32_t writeOpen_ = 0;
  int pushedCount_ = 0;
  std::array<std::string, kMacroPushedLines> pushedLines_;
  uint32_t readChunkPos_ = 0, readChunkLen_ = 0, writePending_ = 0;
  std::string readName_, writeName_;
  uint32_t readOffset_ = 0, writeOffset_ = 0;
  HANDLE findHandle_ = INVALID_HANDLE_VALUE;
  // The passwords fetched so far (the newest few).
  std::array<std::string, 4> secrets_;
  std::size_t secretCount_ = 0;
  // The image bytes made from a password; whether any is marked; whether
  // the instruction being executed has read one; the pushed-back lines
  // made from one.
  std::bitset<kMacroImageBytes> secretBytes_;
  bool secretsHeld_ = false;
  bool secretRead_ = false;
  std::array<bool, kMacroPushedLines> pushedSecret_{};
};

// A text cut to at most max bytes without splitting a double-byte pair.
std::string_view macroWholeCharacters(std::string_view text, std::size_t max);
