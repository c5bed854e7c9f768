// The instructions that steer execution, the waits, and those that act on
// the line and the terminal window through its WM_COMMAND requests.
#include <cstring>

#include "engine_table.h"
#include "resource_ids.h"
#include "shell/error_box.h"
#include "shell/resource.h"
#include "shell/settings.h"

namespace {
// Transfer protocols the terminal window knows: download 0-16, upload 0-12.
constexpr int kDownloadLast = 16;
constexpr int kUploadLast = 12;
// A reply text of the terminal window (a path may take 256 bytes).
constexpr std::size_t kReplyBytes = 260;
}  // namespace

void MacroEngineWindow::opEnd() { endMacro(); }

void MacroEngineWindow::opGoto() { pc_ = fetchWord(); }

// The target word is read before the depth test, so with all frames in use the jump is dropped and
// the macro goes on with the instruction after this one.
void MacroEngineWindow::opGosub() {
  const uint16_t target = fetchWord();
  if (callDepth_ >= kMacroCallFrames) return;
  // An argument count of 0 makes the matching opReturn leave localsUsed_ as it is.
  frames_[callDepth_] = {0, 0};
  // pc_ is already past the operand here, so it is the address to come back to.
  returnPcs_[callDepth_] = pc_;
  ++callDepth_;
  pc_ = target;
}

// Ends the calls of both opGosub and opCall, which share the frame and return stacks. With no call
// open it does nothing and the macro runs on.
void MacroEngineWindow::opReturn() {
  if (callDepth_ == 0) return;
  --callDepth_;
  pc_ = returnPcs_[callDepth_];
  // Gives back the argument slots opCall took. Slots are freed strictly last in, first out, so the
  // count must be the one saved for this very frame.
  localsUsed_ = uint8_t(localsUsed_ - frames_[callDepth_].argCount);
}

// Both words are read before pc_ is set, since each fetch reads at pc_ and moves it on.
void MacroEngineWindow::opBranch() {
  const uint16_t yes = fetchWord();
  const uint16_t no = fetchWord();
  pc_ = result_ != 0 ? yes : no;
}

void MacroEngineWindow::opChain() {
  const std::string name = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  load(name.c_str(), nullptr);
}

void MacroEngineWindow::opNop() {}

void MacroEngineWindow::opQuit() {
  // The message is posted, not sent, so the close is handled from the message queue after endMacro
  // has run.
  PostMessage(owner_ != nullptr ? owner_ : window(), WM_COMMAND, CMD_CLOSE, 0);
  endMacro();
}

void MacroEngineWindow::opNot() { result_ = result_ == 0 ? 1 : 0; }

void MacroEngineWindow::opFalse() { result_ = 0; }

void MacroEngineWindow::opSetResult() { result_ = fetchWord(); }

// The table is a count byte followed by 4-byte entries: the address of a descriptor, then the jump
// target. The first equal candidate wins. For a table at 0x200, entry 2 lies at 0x200 + 1 + 8 =
// 0x209 and its target at 0x20B.
void MacroEngineWindow::opSwitch() {
  const uint16_t table = fetchWord();
  const uint16_t otherwise = fetchWord();
  const std::string value = fetchSlotText();
  const unsigned count = image_.byte(table);
  for (unsigned i = 0; i < count; ++i) {
    const uint16_t entry = uint16_t(table + 1 + 4 * i);
    const uint16_t descriptor = image_.word(entry);
    // The kind byte tells what follows it: 0 an inline text, 1 a slot number, anything else a
    // word. The word is compared as decimal text, so 7 matches "7" but not "07".
    const uint8_t kind = image_.byte(descriptor);
    const uint16_t at = uint16_t(descriptor + 1);
    std::string candidate;
    if (kind == 0) {
      candidate = image_.text(at, kMacroSlotTextMax);
    } else if (kind == 1) {
      candidate = text(image_.byte(at));
    } else {
      candidate = std::to_string(image_.word(at));
    }
    if (candidate == value) {
      pc_ = image_.word(uint16_t(entry + 2));
      return;
    }
  }
  pc_ = otherwise;
}

// Each argument is a tag byte followed by a slot (tag not 0) or an inline text (tag 0). The values
// are copied into fresh local slots above those in use, and only then does control move to the
// target.
void MacroEngineWindow::opCall() {
  const uint16_t target = fetchWord();
  const uint8_t count = fetchByte();
  if (callDepth_ >= kMacroCallFrames) {
    // No frame is left: the arguments are stepped over and the call is
    // not made.
    for (unsigned i = 0; i < count; ++i) {
      if (fetchByte() != 0) {
        fetchSlot();
      } else {
        fetchText();
      }
    }
    return;
  }
  // The sum must stay below the capacity, not just reach it: with a capacity of 64 and 60 slots in
  // use, 3 arguments pass and 4 end the macro.
  if (unsigned(localsUsed_) + count >= image_.localCapacity) {
    MessageBox(window(), "stack over flow", nullptr, MB_OK);
    showErrorBox(IDS_STACK_OVERFLOW);
    endMacro();
    return;
  }
  // Taken before the loop, because the loop moves localsUsed_ on. It goes into frames_ only after
  // the last argument, so the caller's frame stays the current one while arguments are read.
  const MacroCallFrame frame{count, localsUsed_};
  for (unsigned i = 0; i < count; ++i) {
    // Cleared for each argument, so that one secret value does not mark the arguments after it.
    secretRead_ = false;
    const std::string argument = fetchByte() != 0 ? fetchSlotText() : fetchText();
    const auto offset = uint16_t(image_.localBase + unsigned(localsUsed_) * kMacroSlotBytes);
    // Cuts a long argument without splitting a double-byte character.
    const std::string_view whole = macroWholeCharacters(argument, kMacroSlotTextMax);
    image_.storeSlot(offset, whole);
    // The extra byte covers the closing NUL.
    markSecret(offset, whole.size() + 1, secretRead_);
    ++localsUsed_;
  }
  frames_[callDepth_] = frame;
  // Saved after the loop, when pc_ has passed all the arguments; earlier it would return into the
  // middle of them.
  returnPcs_[callDepth_] = pc_;
  ++callDepth_;
  pc_ = target;
}

void MacroEngineWindow::opWait() {
  const std::string pattern = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  stringPattern_ = macroWholeCharacters(pattern, kMacroSlotTextMax);
  stringMatchPos_ = 0;
  // An empty text is there already: no wait.
  if (!stringPattern_.empty()) waitFlags_ |= WAIT_STRING;
}

// Uses the same count and 4-byte entry layout as opSwitch, but the second word of an entry is
// working space that is set to 0 whenever the wait starts. An empty table goes straight on at the
// second operand, without a wait.
void MacroEngineWindow::opWaitList() {
  const uint16_t table = fetchWord();
  uint16_t next = fetchWord();
  // Stays at 0xFFFF unless an entry carries a time.
  patternReload_ = 0xFFFF;
  const uint8_t count = image_.byte(table);
  if (count == 0) {
    patternCountdown_ = 0xFFFF;
    pc_ = next;
    return;
  }
  patternTable_ = uint16_t(table + 1);
  patternCount_ = count;
  for (unsigned i = 0; i < count; ++i) {
    const uint16_t entry = uint16_t(patternTable_ + 4 * i);
    image_.setWord(uint16_t(entry + 2), 0);
    const uint16_t descriptor = image_.word(entry);
    // Kind 2 is a time limit, not a text: a target word at +1 and the time at +3. A time of 0 is
    // ignored, and of several limits the last in the table counts.
    if (image_.byte(descriptor) != 2) continue;
    const uint16_t time = image_.word(uint16_t(descriptor + 3));
    if (time == 0) continue;
    patternReload_ = ticksFromTime(time);
    next = image_.word(uint16_t(descriptor + 1));
  }
  waitFlags_ |= WAIT_PATTERNS;
  patternCountdown_ = patternReload_;
  // While waiting, pc_ already points to the time limit's target, or to the second operand if
  // there is no limit.
  pc_ = next;
  copyPatternList();
}

void MacroEngineWindow::opWaitByte() {
  byteCountdown_ = ticksFromTime(fetchWord());
  waitFlags_ |= WAIT_BYTE;
}

// Only prepares the buffer and counters and raises WAIT_LINE. A slot number without an offset in
// the image sends the line to scratch_ instead.
void MacroEngineWindow::opRecvLine() {
  const uint8_t slot = fetchSlot();
  uint16_t limit = opcode_ == 117 ? fetchWord() : defaultLineMax_;  // RECV_LINE_N
  // The slot holds 127 bytes and the NUL; 0 would never end.
  if (limit == 0 || limit > kMacroSlotTextMax) limit = uint16_t(kMacroSlotTextMax);
  const std::optional<uint16_t> offset = slotOffsetOf(slot);
  lineToScratch_ = !offset;
  lineSlot_ = offset.value_or(0);
  char* line = lineToScratch_ ? scratch_.data() : image_.slotAt(lineSlot_);
  // The old content goes at once, so the slot reads as empty until bytes arrive.
  line[0] = '\0';
  // Received bytes are no password.
  if (!lineToScratch_) markSecret(lineSlot_, std::size_t(limit) + 1, false);
  lineMax_ = limit;
  lineCount_ = 0;
  lineCountdown_ = lineReload_;
  waitFlags_ |= WAIT_LINE;
}

// Sets the defaults for later opRecvLine calls; a line already being received keeps its limit. The
// limit is stored unchecked because opRecvLine brings it into range.
void MacroEngineWindow::opLineMode() {
  const uint16_t time = fetchWord();
  const uint16_t limit = fetchWord();
  lineReload_ = time == 0 ? 0 : ticksFromTime(time);
  defaultLineMax_ = limit;
}

void MacroEngineWindow::opSend() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  // The pointer refers to a local string and is valid only until this method returns. The same
  // holds for the other requests that pass a text.
  request(CMD_SEND_STRING_NO_DELAY, reinterpret_cast<LPARAM>(value.c_str()));
}

void MacroEngineWindow::opShow() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  request(CMD_SHOW_TEXT, reinterpret_cast<LPARAM>(value.c_str()));
}

void MacroEngineWindow::opLogStart() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  request(CMD_LOG_START, reinterpret_cast<LPARAM>(value.c_str()));
}

void MacroEngineWindow::opLogWrite() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  request(CMD_LOG_WRITE, reinterpret_cast<LPARAM>(value.c_str()));
}

void MacroEngineWindow::opSendFile() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  request(CMD_SEND_TEXT_FILE, reinterpret_cast<LPARAM>(value.c_str()));
}

void MacroEngineWindow::opConnect() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  // A reply other than 0 ends the macro.
  if (request(CMD_CONNECT_BY_NAME, reinterpret_cast<LPARAM>(value.c_str())) != 0) endMacro();
}

void MacroEngineWindow::opSimpleCommand() {
  UINT id = 0;
  switch (opcode_) {
    case 42:
      id = CMD_LOG_STOP;
      break;
    case 43:
      id = CMD_DISPLAY_OFF;
      break;
    case 44:
    case 55:
      id = CMD_DISPLAY_ON;
      break;
    case 104:
      id = CMD_BACKLOG_SHOW;
      break;
    case 105:
      id = CMD_BACKLOG_HIDE;
      break;
    case 106:
      id = CMD_LINE_EDITOR;
      break;
    case 107:
      id = CMD_LINE_EDITOR_CLOSE;
      break;
    case 110:
      id = CMD_BACKLOG_RECORD_ON;
      break;
    case 111:
      id = CMD_BACKLOG_RECORD_OFF;
      break;
    case 119:
      id = CMD_HANG_UP;
      break;
    case 122:
      id = CMD_SCRIPTS_RESUME;
      break;
    case 123:
      id = CMD_SCRIPTS_SUSPEND;
      break;
    case 135:
      id = CMD_SEND_BREAK;
      break;
    default:
      id = CMD_CLEAR_RECENT_FILE_NAMES;
      break;
  }
  request(id, 0);
}

void MacroEngineWindow::opQuery() {
  result_ = request(opcode_ == 118 ? CMD_QUERY_CARRIER : CMD_QUERY_DSR, 0) != 0 ? 1 : 0;
  VQLWindow::pumpMessage();
}

// The command id is the direction's first id plus the protocol number, so each direction needs its
// ids in one unbroken run. Both limits are inclusive: upload 12 is sent, 13 is not.
void MacroEngineWindow::transfer(UINT first, int last, uint8_t protocol, const std::string* name) {
  // A protocol beyond the direction's would reach the other direction's
  // ids: nothing is sent.
  if (protocol > last) {
    result_ = 0;
    return;
  }
  const LPARAM lParam = name != nullptr ? reinterpret_cast<LPARAM>(name->c_str()) : 0;
  // Keeps the low 16 bits without a sign: a reply of -1 becomes 65535.
  result_ = int32_t(uint16_t(request(first + protocol, lParam)));
}

void MacroEngineWindow::opTransfer() {
  const uint8_t protocol = fetchByte();
  if (opcode_ == 49) {  // DOWNLOAD: the protocol asks for the name
    transfer(CMD_DOWNLOAD_FILE_FIRST, kDownloadLast, protocol, nullptr);
    return;
  }
  const std::string name = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  const bool download = opcode_ == 45 || opcode_ == 46;
  transfer(download ? CMD_DOWNLOAD_FILE_FIRST : CMD_UPLOAD_FILE_FIRST,
           download ? kDownloadLast : kUploadLast, protocol, &name);
}

void MacroEngineWindow::textRequest(UINT id, uint8_t slot) {
  // Zero-filled, so a request that writes nothing stores an empty text.
  char reply[kReplyBytes] = {};
  request(id, reinterpret_cast<LPARAM>(reply));
  reply[kReplyBytes - 1] = '\0';
  store(slot, reply);
}

void MacroEngineWindow::opTextRequest() {
  const uint8_t slot = fetchSlot();
  UINT id = CMD_GET_LAST_ACCESS;
  switch (opcode_) {
    case 66:
      id = CMD_GET_LOG_NAME;
      break;
    case 74:
      id = CMD_GET_RECENT_FILE_NAME;
      break;
    case 76:
      id = CMD_GET_ENTRY_NAME;
      break;
    case 77:
      id = CMD_GET_ENTRY_USERID;
      break;
    default:
      break;
  }
  textRequest(id, slot);
}

void MacroEngineWindow::opPassword() {
  const uint8_t slot = fetchSlot();
  if (Settings.Startup.EnableMacroPassword != 0) {
    // Must be set before the store inside textRequest, so that the slot is written as a secret.
    secretRead_ = true;
    textRequest(CMD_GET_ENTRY_PASSWORD, slot);
    // Read back from the slot, so the text remembered is the one the slot really holds.
    rememberSecret(slotValue(slot));
    return;
  }
  // The macro ends before the box opens, because MessageBox runs its own message loop.
  endMacro();
  char message[128] = "";
  loadText(IDS_MACRO_PASSWORD_DENIED, message, sizeof message);
  MessageBox(window(), message, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
}

// Turns a text such as "E71" into parity, data bits and stop bits with the numbering of the
// Windows DCB: "E71" gives {2, 7, 0}. Missing or unknown characters mean no parity, 8 bits and 1
// stop bit; lower-case letters count as unknown.
void MacroEngineWindow::opLineFormat() {
  const std::string value = fetchSlotText();
  BYTE format[3] = {0, 8, 0};
  const char parity = value.size() > 0 ? value[0] : 0;
  const char bits = value.size() > 1 ? value[1] : 0;
  const char stop = value.size() > 2 ? value[2] : 0;
  switch (parity) {
    case 'E':
      format[0] = 2;
      break;
    case 'M':
      format[0] = 3;
      break;
    case 'O':
      format[0] = 1;
      break;
    case 'S':
      format[0] = 4;
      break;
    default:
      format[0] = 0;
      break;
  }
  format[1] = bits == '7' ? 7 : 8;
  // '3' stands for one and a half stop bits, which the DCB numbers 1, between one (0) and two (2).
  format[2] = stop == '2' ? 2 : stop == '3' ? 1 : 0;
  request(CMD_SET_LINE_FORMAT, reinterpret_cast<LPARAM>(format));
}
