// The engine's life, its loop, its waits and the commands it receives.
#include "macro/engine.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "engine_table.h"
#include "macro/loader.h"
#include "pattern_automaton.h"
#include "resource_ids.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/file_functions.h"
#include "shell/resource.h"
#include "shell/settings.h"

// Null until a program installs a maker; CMD_MACRO_DEBUG_OPEN then does nothing.
MacroTracer* (*MacroEngineWindow::debuggerMaker)(MacroEngineWindow*, int) = nullptr;

namespace {
int registeredEngine = 0;
}

bool macroSeekFile(HFILE file, uint32_t offset) {
  // _llseek takes a signed offset, so larger values would turn negative. Success means that the
  // file reports exactly the position asked for.
  if (offset > uint32_t(INT32_MAX)) return false;
  return _llseek(file, LONG(offset), 0) == LONG(offset);
}

// Returns the longest start of text that fits max bytes without splitting a character. With three
// characters of 2 bytes and a max of 5, the third would end at 6, so 4 bytes are returned.
std::string_view macroWholeCharacters(std::string_view text, std::size_t max) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t step = macroCharLength(text, i);
    if (i + step > max) break;
    i += step;
  }
  return text.substr(0, i);
}

MacroEngineWindow* MacroEngineWindow::createEngine(HWND owner, int session) {
  // The framework's default class, which a program registers at its
  // start; a tool or test that did not is served here.
  static const int defaultClass = registerDefaultClass();
  (void)defaultClass;
  auto* engine = new MacroEngineWindow;
  engine->owner_ = owner;
  engine->session_ = session;
  engine->x = engine->y = engine->width = engine->height = 0;
  char name[80] = "";
  loadText(IDS_MACRO_WINDOW_NAME, name, sizeof name);
  if (name[0] == '\0') lstrcpyn(name, "MacroEngine", sizeof name);
  if (engine->VQLWindow::create(&registeredEngine, nullptr, nullptr, nullptr, name,
                                WS_CHILD | WS_CLIPSIBLINGS, 0, owner,
                                kMacroEngineChildId) == nullptr) {
    return nullptr;  // WM_NCDESTROY has deleted it
  }
  // The window exists for its messages and timer only, so it stays hidden.
  ShowWindow(engine->window(), SW_HIDE);
  UpdateWindow(engine->window());
  if (coreInstance != nullptr) core.SetTimerWnd(engine->window(), 1);
  return engine;
}

MacroEngineWindow::~MacroEngineWindow() {
  if (findHandle_ != INVALID_HANDLE_VALUE) FindClose(findHandle_);
}

// Without memory for its image an engine is of no use, so it refuses its window and createEngine()
// returns null.
int MacroEngineWindow::onCreated() { return image_.bytes() != nullptr ? 0 : -1; }

void MacroEngineWindow::onNcDestroy() {
  // calls_ counts the message and command handlers now on the stack. A macro step can lead to the
  // destruction of its own window; the object then has to outlive those handlers, and the
  // outermost one deletes it.
  if (calls_ > 0) {
    gone_ = true;
    return;
  }
  delete this;
}

LRESULT MacroEngineWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  ++calls_;
  const LRESULT result = handleMessage(message, wParam, lParam);
  // After this line no member may be touched, which is why the result is held in a local.
  if (--calls_ == 0 && gone_) delete this;
  return result;
}

LRESULT MacroEngineWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      onTick();
      return 0;
    case WM_MACRO_CONTINUE:
      continueRun();
      return 0;
    case WM_DESTROY:
      // The debugger goes with the engine; the owner is being destroyed,
      // so it hears of no ending.
      if (tracer_ != nullptr) {
        MacroTracer* tracer = tracer_;
        // Cleared before close(), so that nothing the debugger does while closing finds itself
        // still registered.
        tracer_ = nullptr;
        tracer->close();
      }
      owner_ = nullptr;
      if (running_ != 0) {
        // Bytes still buffered would be lost with the object. The macro is ended here by hand
        // because endMacro() would also send CMD_MACRO_ENDED.
        flushWrite();
        running_ = 0;
        waitFlags_ = 0;
      }
      if (coreInstance != nullptr) core.ResetTimerWnd(window());
      return defaultProc(message, wParam, lParam);
    default:
      return defaultProc(message, wParam, lParam);
  }
}

LRESULT MacroEngineWindow::onCommand(WPARAM wParam, WPARAM, UINT, HWND) {
  // Counted like onMessage, since a command can resume the macro and so run steps that destroy
  // this window.
  ++calls_;
  const LRESULT result = onCommand(LOWORD(wParam), 0);
  if (--calls_ == 0 && gone_) delete this;
  return result;
}

// Lifts the pause but leaves a wait alone: a waiting macro goes on when its wait ends. Called from
// within a step, run() returns at its guard and the loop already on the stack continues.
void MacroEngineWindow::resume() {
  paused_ = 0;
  if (running_ != 0 && waitFlags_ == 0) run();
}

LRESULT MacroEngineWindow::onCommand(UINT command, LPARAM) {
  switch (command) {
    case CMD_MACRO_PAUSE:
      paused_ = 1;
      break;
    case CMD_MACRO_RESUME:
      resume();
      break;
    case CMD_MACRO_DEBUG_OPEN:
      if (tracer_ == nullptr && debuggerMaker != nullptr) tracer_ = debuggerMaker(this, session_);
      break;
    case CMD_MACRO_DEBUG_CLOSE:
      if (tracer_ != nullptr) {
        MacroTracer* tracer = tracer_;
        tracer_ = nullptr;
        tracer->close();
      }
      // The debugger may have paused the macro, and with it gone nothing else might send the
      // resume. CMD_MACRO_DEBUG_CLOSED below resumes for the same reason, but comes from a
      // debugger already closing, so close() is not called there.
      resume();
      break;
    case CMD_MACRO_DEBUG_CLOSED:
      tracer_ = nullptr;
      resume();
      break;
    default:
      break;
  }
  return 0;
}

void MacroEngineWindow::postCommand(UINT id, LPARAM lParam) {
  PostMessage(window(), WM_COMMAND, id, lParam);
}

// Sends and waits for the answer. Once WM_DESTROY has cleared the owner, the engine's own window
// receives the command.
LRESULT MacroEngineWindow::request(UINT id, LPARAM lParam) {
  HWND to = owner_ != nullptr ? owner_ : window();
  return SendMessage(to, WM_COMMAND, id, lParam);
}

std::optional<uint16_t> MacroEngineWindow::slotOffsetOf(uint8_t slot) const {
  return image_.slotOffset(slot, currentFirstLocal());
}

unsigned MacroEngineWindow::currentFirstLocal() const {
  // The current call's frame is the one below the depth: at depth 3 it is frame 2. Depth 0 reads
  // frame 0.
  return frames_[callDepth_ > 0 ? callDepth_ - 1 : 0].firstLocal;
}

void MacroEngineWindow::rememberSecret(const std::string& text) {
  // A text that contains a remembered secret needs no place of its own, because whatever contains
  // the longer text contains the shorter one too.
  if (text.empty() || holdsSecret(text)) return;
  // The array is used as a ring: when it is full, the oldest secret is overwritten.
  secrets_[secretCount_++ % secrets_.size()] = text;
}

bool MacroEngineWindow::holdsSecret(std::string_view text) const {
  for (const std::string& secret : secrets_) {
    // Unused places are empty strings, which find() would report in any text.
    if (!secret.empty() && text.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

// Marks or clears count image bytes as secret, clipped at the image's end. secretsHeld_ lets
// clearing and asking return at once as long as nothing has been marked; clearing marks does not
// reset it.
void MacroEngineWindow::markSecret(uint16_t offset, std::size_t count, bool secret) {
  if (!secret && !secretsHeld_) return;
  const std::size_t end = std::min(std::size_t(offset) + count, kMacroImageBytes);
  for (std::size_t at = offset; at < end; ++at) secretBytes_[at] = secret;
  if (secret) secretsHeld_ = true;
}

bool MacroEngineWindow::secretAt(uint16_t offset, std::size_t count) const {
  if (!secretsHeld_) return false;
  const std::size_t end = std::min(std::size_t(offset) + count, kMacroImageBytes);
  for (std::size_t at = offset; at < end; ++at) {
    if (secretBytes_[at]) return true;
  }
  return false;
}

bool MacroEngineWindow::slotHoldsSecret(uint8_t slot) const {
  if (!secretsHeld_) return false;
  std::optional<uint16_t> offset = slotOffsetOf(slot);
  return offset && secretAt(*offset, image_.slotText(*offset).size());
}

std::string MacroEngineWindow::slotValue(uint8_t slot) const {
  std::optional<uint16_t> offset = slotOffsetOf(slot);
  if (!offset) return {};
  return std::string(image_.slotText(*offset));
}

// The read for macro steps: it notes in secretRead_ that the running instruction has touched a
// secret, and store() hands that mark on to its target. slotValue() reads without leaving this
// note, which suits the debugger.
std::string MacroEngineWindow::text(uint8_t slot) {
  if (slotHoldsSecret(slot)) secretRead_ = true;
  return slotValue(slot);
}

void MacroEngineWindow::store(uint8_t slot, std::string_view value) {
  std::optional<uint16_t> offset = slotOffsetOf(slot);
  if (!offset) return;
  // Cut at a character boundary, so that a value too long for the slot does not end in half a
  // character.
  const std::string_view whole = macroWholeCharacters(value, kMacroSlotTextMax);
  image_.storeSlot(*offset, whole);
  // The extra byte is the closing NUL. An instruction that read no secret clears the old marks
  // here, so overwriting a password slot with plain text makes it plain.
  markSecret(*offset, whole.size() + 1, secretRead_);
}

void MacroEngineWindow::storeNumber(uint8_t slot, uint32_t value) {
  store(slot, std::to_string(value));
}

std::string MacroEngineWindow::fetchText() { return std::string(image_.fetchText(pc_)); }

int MacroEngineWindow::load(LPCSTR fileName, LPCSTR nameAndArguments) {
  // The name is copied out first: it may lie in the image a load overwrites.
  const std::string file = fileName != nullptr ? fileName : "";
  const std::string line = nameAndArguments != nullptr ? nameAndArguments : "";
  // Ends a macro still in progress before the image is overwritten, which writes out its buffered
  // bytes and clears its calls and waits.
  endMacro();
  const std::string_view folder = Settings.Directory.Macro;
  MacroLoadResult loaded =
      loadMacro(image_, line.empty() ? std::string_view(file) : std::string_view(),
                line.empty() ? std::string_view() : std::string_view(line), folder);
  // What the load put into the image (the arguments, the file) is no
  // password.
  if (!line.empty()) {
    // Arguments fill the slots from offset 0, so two of them clear the marks of 2 *
    // kMacroSlotBytes bytes. Counting stops at the global slots.
    const std::size_t arguments =
        std::min(splitMacroLoadLine(line).arguments.size(), std::size_t(kMacroGlobalSlots));
    markSecret(0, arguments * kMacroSlotBytes, false);
  }
  markSecret(uint16_t(kMacroFileBase), loaded.size, false);
  if (loaded.error != MacroLoadError::None) {
    const unsigned id = macroLoadMessageId(loaded.error);
    if (loaded.error == MacroLoadError::CannotOpen) {
      showErrorBoxWithText(id, loaded.path.c_str());
    } else {
      showErrorBox(id);
    }
    return 0;
  }
  pc_ = loaded.entry;
  running_ = 1;
  // The start is announced before run(), because a short macro can end within that call and the
  // owner would otherwise hear of the end first.
  request(CMD_MACRO_STARTED, 0);
  if (tracer_ != nullptr) tracer_->onMacroStart(loaded.path.c_str());
  // When a step of a running macro loads another, this call returns at the guard and the outer
  // loop carries on at the new pc_.
  run();
  return 1;
}

// Writes the buffered bytes at writeOffset_, opening and closing the file for this one write. With
// offset 1000 and 24 bytes pending, the next write goes to 1024. The second half of ioBuffer_,
// from kMacroChunkBytes on, holds these bytes.
void MacroEngineWindow::flushWrite() {
  if (writeOpen_ == 0 || writePending_ == 0) return;
  HFILE file = macroOpenableFile(writeName_) ? ::openWriteFile(writeName_.c_str()) : HFILE_ERROR;
  if (file == HFILE_ERROR) {
    showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, writeName_.c_str());
    // Marks the file closed, so that later flushes return at the top and the message is not shown
    // again for them.
    writeOpen_ = 0;
    return;
  }
  const int count = int(writePending_);
  // An offset the file cannot be positioned at (2 GiB and beyond) would
  // put the bytes at the start of the file: they are not written.
  if (!macroSeekFile(file, writeOffset_) ||
      writeFileBytes(file, ioBuffer_.data() + kMacroChunkBytes, count) != count) {
    showErrorBox(IDS_CANNOT_WRITE_FILE);
  }
  closeFile(file);
  writeOffset_ += writePending_;
  writePending_ = 0;
}

void MacroEngineWindow::endMacro() {
  // Must come before writeOpen_ is cleared, since flushWrite() does nothing for a closed file.
  flushWrite();
  waitFlags_ = 0;
  writeOpen_ = 0;
  running_ = 0;
  result_ = 0;
  callDepth_ = 0;
  pushedCount_ = 0;
  localsUsed_ = 0;
  pendingBytes_.clear();
  // Sent last, when the state is already idle, so that an owner that reacts by loading another
  // macro does not have its new state reset.
  request(CMD_MACRO_ENDED, 0);
}

void MacroEngineWindow::stop() { endMacro(); }

void MacroEngineWindow::run() {
  // Steps can send messages that lead back here. Only the outermost call executes instructions; it
  // sees changed flags when the step returns.
  if (runGuard_ != 0) return;
  runGuard_ = 1;
  const DWORD start = GetTickCount();
  unsigned steps = 0;
  while (running_ != 0 && waitFlags_ == 0 && paused_ == 0) {
    // Every 256 instructions: past the slice, give way to the message
    // loop and go on from a posted message.
    if ((++steps & 0xFF) == 0 && GetTickCount() - start >= kMacroSliceMs) {
      if (continuePosted_ == 0 && PostMessage(window(), WM_MACRO_CONTINUE, 0, 0)) {
        continuePosted_ = 1;
      }
      // Leaves only if a continue message is really on its way. Should posting fail, the loop goes
      // on, since nothing would start it again.
      if (continuePosted_ != 0) break;
    }
    const uint8_t opcode = image_.byte(pc_);
    if (opcode >= kMacroOpcodeCount) {
      endMacro();
      break;
    }
    // The debugger sees pc_ on the opcode; after the increment the routine finds its operands at
    // pc_.
    if (tracer_ != nullptr) tracer_->beforeStep(opcode);
    ++pc_;
    opcode_ = opcode;
    secretRead_ = false;
    (this->*macroRoutines()[opcode])();
    // Tested anew, because the step may have closed the debugger.
    if (tracer_ != nullptr) tracer_->afterStep(opcode);
  }
  runGuard_ = 0;
}

// Goes on after giving way, then lets the waits see the bytes that came
// meanwhile (until the macro gives way again).
void MacroEngineWindow::continueRun() {
  // Cleared first: while it is set, onReceivedChar() stores bytes instead of passing them to the
  // waits, and run() would not post another message.
  continuePosted_ = 0;
  run();
  std::string bytes;
  // Taken out as a whole, because the loop below can add to pendingBytes_ through
  // onReceivedChar().
  bytes.swap(pendingBytes_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (continuePosted_ != 0) {
      // Puts the bytes not yet seen back in front, to keep the order of arrival. If "abcd" stops
      // at i = 2, "cd" goes before whatever came in meanwhile.
      pendingBytes_.insert(0, bytes, i);
      return;
    }
    onReceivedChar(uint8_t(bytes[i]));
  }
}

void MacroEngineWindow::onTick() {
  if (paused_ != 0 || hold_ != 0 || waitFlags_ == 0) return;
  countDownWaits();
  if (waitFlags_ == 0) run();
}

void MacroEngineWindow::countDownWaits() {
  // At most one wait ends by time in a call, and the earlier tests win. A byte wait that runs out
  // leaves 0 in result_, while a byte that arrives leaves 1.
  if (byteCountdown_ != 0) --byteCountdown_;
  if (byteCountdown_ == 0 && (waitFlags_ & WAIT_BYTE) != 0) {
    result_ = 0;
    waitFlags_ &= uint16_t(~WAIT_BYTE);
    return;
  }
  // 0xFFFF stands for no limit and is never counted down. When time runs out, pc_ is left alone,
  // so the macro goes on in sequence instead of at a pattern's target.
  if (patternCountdown_ != 0xFFFF && patternCountdown_ != 0) --patternCountdown_;
  if (patternCountdown_ == 0 && (waitFlags_ & WAIT_PATTERNS) != 0) {
    waitFlags_ &= uint16_t(~WAIT_PATTERNS);
    return;
  }
  // A reload value of 0 means no limit. Otherwise each byte received restarts the count, so it
  // measures silence, not the length of the whole line.
  if ((waitFlags_ & WAIT_LINE) != 0 && lineReload_ != 0) {
    if (lineCountdown_ != 0) --lineCountdown_;
    if (lineCountdown_ == 0) {
      result_ = 0;
      waitFlags_ &= uint16_t(~WAIT_LINE);
    }
  }
}

void MacroEngineWindow::onReceivedChar(uint8_t c) {
  if (continuePosted_ != 0 && running_ != 0) {
    // Beyond kMacroPendingMax further bytes are dropped, so a macro that is slow to continue
    // cannot make the buffer grow without end.
    if (pendingBytes_.size() < kMacroPendingMax) pendingBytes_.push_back(char(c));
    return;
  }
  if (waitFlags_ == 0) return;
  if ((waitFlags_ & WAIT_BYTE) != 0) {
    result_ = 1;
    waitFlags_ &= uint16_t(~WAIT_BYTE);
    run();
  }
  if ((waitFlags_ & WAIT_STRING) != 0) {
    if (c == uint8_t(stringPattern_[stringMatchPos_])) {
      if (++stringMatchPos_ >= stringPattern_.size()) waitFlags_ &= uint16_t(~WAIT_STRING);
    } else {
      // After a mismatch the byte may still begin the text. Waiting for "abc", the input "ababc"
      // goes 1, 2, 1, 2, 3 and matches. takeQuietBytes() must follow the same rule.
      stringMatchPos_ = c == uint8_t(stringPattern_[0]) ? 1 : 0;
    }
  } else {
    if ((waitFlags_ & WAIT_LINE) != 0) {
      lineCountdown_ = lineReload_;
      if (c != '\n') {
        char* line = lineToScratch_ ? scratch_.data() : image_.slotAt(lineSlot_);
        if (c != '\r') line[lineCount_] = char(c);
        ++lineCount_;
        // A carriage return is counted but not stored: "ok" and a return make lineCount_ 3, with
        // the NUL at index 2. A full line has its NUL at lineMax_, so the buffer needs one byte
        // more than that.
        if (c == '\r' || lineCount_ >= lineMax_) {
          line[c == '\r' ? lineCount_ - 1 : lineCount_] = '\0';
          result_ = 1;
          waitFlags_ &= uint16_t(~WAIT_LINE);
        } else {
          line[lineCount_] = '\0';
        }
      }
    }
    if ((waitFlags_ & WAIT_PATTERNS) != 0) matchPatternList(c);
  }
  // With several waits set, one that ends does not start the macro while another is still open.
  if (waitFlags_ == 0) run();
}

namespace {
// A pattern byte p accepts a received byte c.
bool accepts(uint8_t p, uint8_t c) { return p == c || p == '?' || (p == 0x01 && c == '?'); }
}  // namespace

// Builds a fast copy of the pattern list for the current wait. patternsCopied_ becomes true only
// on the last line; an early return leaves it false, and matching then reads the image for each
// byte.
void MacroEngineWindow::copyPatternList() {
  patternsCopied_ = false;
  waitPatterns_.clear();
  patternStarts_.fill(0);
  patternsUnderway_ = 0;
  automatonSet_ = false;
  automatonSynced_ = false;
  // The bytes the matcher writes (the copied entries' positions) and those
  // it reads (every entry, descriptor and text): should they meet, a
  // match would change the list, which only the image's matcher follows.
  std::bitset<kMacroImageBytes> written;
  for (unsigned i = 0; i < patternCount_; ++i) {
    const uint16_t entry = uint16_t(patternTable_ + 4 * i);
    const uint16_t descriptor = image_.word(entry);
    const uint8_t kind = image_.byte(descriptor);
    std::string_view text;
    if (kind == 0) {
      text = image_.text(uint16_t(descriptor + 3), kMacroSlotTextMax);
    } else if (kind == 1) {
      const std::optional<uint16_t> offset = slotOffsetOf(image_.byte(uint16_t(descriptor + 3)));
      if (offset) text = image_.slotText(*offset);
    }
    if (text.empty()) continue;
    // Sets of entries are kept as bits of a uint64_t, so a list with more than 64 usable patterns
    // is not copied.
    if (waitPatterns_.size() == 64) return;
    WaitPattern pattern;
    std::memcpy(pattern.text.data(), text.data(), text.size());
    pattern.length = uint8_t(text.size());
    // A table entry is the descriptor's address followed by the match position, which the matchers
    // write back to the image.
    pattern.positionAt = uint16_t(entry + 2);
    pattern.target = image_.word(uint16_t(descriptor + 1));
    waitPatterns_.push_back(pattern);
    written.set(pattern.positionAt);
    written.set(uint16_t(pattern.positionAt + 1));
  }
  const auto meets = [&written](std::size_t from, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (written.test((from + k) & 0xFFFF)) return true;
    }
    return false;
  };
  for (unsigned i = 0; i < patternCount_; ++i) {
    const uint16_t entry = uint16_t(patternTable_ + 4 * i);
    const uint16_t descriptor = image_.word(entry);
    // The four bytes cover the descriptor's kind, its target word and the first byte of its
    // payload. Wrapping at 0xFFFF in the test follows the 16-bit addresses.
    if (meets(entry, 2) || meets(descriptor, 4)) return;
    const uint8_t kind = image_.byte(descriptor);
    if (kind == 0) {
      // The text up to its NUL, never past the image's end.
      const uint16_t at = uint16_t(descriptor + 3);
      const std::size_t length = image_.text(at, kMacroSlotTextMax).size();
      if (meets(at, std::min(length + 1, std::min(kMacroSlotTextMax, kMacroImageBytes - at)))) {
        return;
      }
    } else if (kind == 1) {
      const std::optional<uint16_t> offset = slotOffsetOf(image_.byte(uint16_t(descriptor + 3)));
      if (offset && meets(*offset, std::min(kMacroSlotBytes, kMacroImageBytes - *offset))) return;
    }
  }
  for (std::size_t i = 0; i < waitPatterns_.size(); ++i) {
    for (unsigned b = 0; b < 256; ++b) {
      // Bit i says that entry i can begin with byte b. With "OK" and "?x", the entry for 'O' is
      // binary 11 and that for the other bytes 10, as '?' accepts any byte.
      if (accepts(waitPatterns_[i].text[0], uint8_t(b))) patternStarts_[b] |= uint64_t(1) << i;
    }
  }
  for (unsigned b = 0; b < 256; ++b) patternWakes_[b] = patternStarts_[b] != 0 ? 1 : 0;
  patternsCopied_ = true;
}

// Returns a table that is non-zero at the bytes able to start the awaited match, or null when one
// byte's value cannot decide it, as in a line wait or a match already part-way. Without a wait, or
// after giving way, the table is all zero.
const BYTE* MacroEngineWindow::wakingBytes() {
  static const BYTE none[256] = {};
  if ((continuePosted_ != 0 && running_ != 0) || waitFlags_ == 0) return none;
  if (waitFlags_ == WAIT_PATTERNS && patternsCopied_ && patternsUnderway_ == 0) {
    return patternWakes_.data();
  }
  if (waitFlags_ == WAIT_STRING && stringMatchPos_ == 0 && !stringPattern_.empty()) {
    // The table has a single entry set, so clearing the previous one is enough before the new
    // first byte is entered.
    stringWakes_[stringWake_] = 0;
    stringWake_ = uint8_t(stringPattern_[0]);
    stringWakes_[stringWake_] = 1;
    return stringWakes_.data();
  }
  return nullptr;
}

// Takes the leading bytes that do not end the wait and returns their number; the byte that would
// end it is left for the caller. Waiting for "ok", the input "xxok" returns 3 with the position at
// 1. The answer -1 means that the bytes must go another way.
int MacroEngineWindow::takeQuietBytes(const BYTE* bytes, int count) {
  if (continuePosted_ != 0 && running_ != 0) return -1;  // kept for later
  // A wait on no byte, or none: the bytes change nothing.
  if ((waitFlags_ & (WAIT_STRING | WAIT_PATTERNS | WAIT_LINE | WAIT_BYTE)) == 0) return count;
  if (waitFlags_ == WAIT_BYTE) return 0;
  if (waitFlags_ == WAIT_STRING && !stringPattern_.empty()) {
    // As onReceivedChar follows the text.
    size_t position = stringMatchPos_;
    int k = 0;
    for (; k < count; ++k) {
      const auto c = uint8_t(bytes[k]);
      if (c == uint8_t(stringPattern_[position])) {
        if (position + 1 >= stringPattern_.size()) break;
        ++position;
      } else {
        position = c == uint8_t(stringPattern_[0]) ? 1 : 0;
      }
    }
    stringMatchPos_ = position;
    return k;
  }
  if (waitFlags_ != WAIT_PATTERNS || !patternsCopied_) return -1;
  // As matchPatternList follows the copied list, through the table of its
  // states; the positions are written back once.
  const size_t entries = waitPatterns_.size();
  if (!automaton_) automaton_ = std::make_unique<PatternAutomaton>();
  if (!automatonSet_) {
    std::vector<std::string_view> texts;
    texts.reserve(entries);
    for (const WaitPattern& pattern : waitPatterns_) {
      texts.emplace_back(reinterpret_cast<const char*>(pattern.text.data()), pattern.length);
    }
    automaton_->setPatterns(texts);
    automatonSet_ = true;
  }
  // The positions as the table last left them, unless the byte-wise
  // matcher moved them since.
  uint8_t* const positions = automatonPositions_.data();
  const bool synced = automatonSynced_;
  // Loads the positions that the byte-wise matcher last left. Without this the table would go on
  // from an outdated state.
  if (!synced) {
    for (size_t i = 0; i < entries; ++i) positions[i] = waitPatterns_[i].position;
    automatonSynced_ = true;
  }
  const int before = synced ? automaton_->state() : -1;
  const int restarts = automaton_->restarts();
  const int k = automaton_->follow(positions, bytes, count);
  // If neither the state nor the restart count has moved, the positions are as before and the loop
  // over the entries is spared. After a fresh load, before is -1 and forces the comparison.
  if (before < 0 || automaton_->state() != before || automaton_->restarts() != restarts) {
    uint64_t underway = 0;
    for (size_t i = 0; i < entries; ++i) {
      WaitPattern& pattern = waitPatterns_[i];
      if (positions[i] != 0) underway |= uint64_t(1) << i;
      if (positions[i] == pattern.position) continue;
      pattern.position = positions[i];
      // The copy, the image's word and the bit in patternsUnderway_ must agree, since the other
      // matchers read them.
      image_.setWord(pattern.positionAt, positions[i]);
    }
    patternsUnderway_ = underway;
  }
  // Bytes that match nothing still restart the time limit, as they do in matchPatternList().
  if (k > 0) patternCountdown_ = patternReload_;
  return k;
}

// The copied list: only the entries part-way and those the byte may begin
// can change (the others stay at position 0), in the table's order.
void MacroEngineWindow::matchPatternList(uint8_t c) {
  if (!patternsCopied_) {
    matchPatternListInImage(c);
    return;
  }
  // Clearing the lowest bit moves to the next entry, so binary 1010 visits entry 1, then entry 3.
  // The earliest entry in the table therefore wins when two complete on the same byte.
  for (uint64_t candidates = patternsUnderway_ | patternStarts_[c]; candidates != 0;
       candidates &= candidates - 1) {
    const unsigned i = unsigned(__builtin_ctzll(candidates));
    WaitPattern& pattern = waitPatterns_[i];
    unsigned position = pattern.position;
    if (position >= pattern.length) position = 0;
    if (accepts(pattern.text[position], c)) {
      ++position;
      if (position >= pattern.length) {
        // Set back to 0 so that the entry does not start part-way at its next use. The copy serves
        // one wait only and is dropped with it.
        image_.setWord(pattern.positionAt, 0);
        pc_ = pattern.target;
        waitFlags_ &= uint16_t(~WAIT_PATTERNS);
        patternsCopied_ = false;
        return;
      }
    } else {
      position = accepts(pattern.text[0], c) ? 1 : 0;
    }
    if (position != pattern.position) {
      if (position != 0) {
        patternsUnderway_ |= uint64_t(1) << i;
      } else {
        patternsUnderway_ &= ~(uint64_t(1) << i);
      }
      pattern.position = uint8_t(position);
      // The table's own positions are out of date now; takeQuietBytes() loads them again.
      automatonSynced_ = false;
      image_.setWord(pattern.positionAt, uint16_t(position));
    }
  }
  patternCountdown_ = patternReload_;
}

// Takes one or more bytes and returns how many. The count must be at least 1, because the first
// byte is read even when the fast loop takes none.
int MacroEngineWindow::receivedChars(const BYTE* bytes, int count) {
  // A list wait alone: the copied list's matcher, byte after byte, until
  // the wait ends (then the macro goes on, and the caller looks for the
  // engine again before it passes the rest).
  int taken = 0;
  while (taken < count && waitFlags_ == WAIT_PATTERNS && patternsCopied_ && continuePosted_ == 0) {
    const uint8_t c = bytes[taken++];
    if ((patternsUnderway_ | patternStarts_[c]) != 0) {
      matchPatternList(c);
      if (waitFlags_ == 0) {
        run();
        // The macro has run and may have started another wait or ended the engine, so the
        // remaining bytes are left to the caller.
        return taken;
      }
    } else {
      // No pattern is part-way and none can begin with this byte, so only the time limit is
      // restarted.
      patternCountdown_ = patternReload_;
    }
  }
  if (taken != 0) return taken;
  onReceivedChar(bytes[0]);
  return 1;
}

// The list as the image holds it, read again for each byte.
void MacroEngineWindow::matchPatternListInImage(uint8_t c) {
  for (unsigned i = 0; i < patternCount_; ++i) {
    const uint16_t entry = uint16_t(patternTable_ + 4 * i);
    // Read afresh for each entry, because a position written for an earlier entry may lie inside a
    // later descriptor or text.
    const uint16_t descriptor = image_.word(entry);
    const uint8_t kind = image_.byte(descriptor);
    const uint16_t target = image_.word(uint16_t(descriptor + 1));
    std::string pattern;
    if (kind == 0) {
      pattern = image_.text(uint16_t(descriptor + 3), kMacroSlotTextMax);
    } else if (kind == 1) {
      pattern = slotValue(image_.byte(uint16_t(descriptor + 3)));
    } else {
      continue;
    }
    if (pattern.empty()) continue;
    const uint16_t positionAt = uint16_t(entry + 2);
    uint16_t position = image_.word(positionAt);
    // The stored position comes from the image and may exceed a slot text that has since become
    // shorter; it then starts over.
    if (position >= pattern.size()) position = 0;
    if (accepts(uint8_t(pattern[position]), c)) {
      ++position;
      if (position >= pattern.size()) {
        image_.setWord(positionAt, 0);
        pc_ = target;
        waitFlags_ &= uint16_t(~WAIT_PATTERNS);
        return;
      }
    } else {
      position = accepts(uint8_t(pattern[0]), c) ? 1 : 0;
    }
    image_.setWord(positionAt, position);
  }
  patternCountdown_ = patternReload_;
}
