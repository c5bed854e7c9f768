// The file, program and system instructions: the macro's one read file and
// one write file (never held open between instructions), file management,
// other programs, keys, the environment and the program's folders.
#include <unistd.h>

#include <cstring>

#include "engine_table.h"
#include "macro/loader.h"
#include "resource_ids.h"
#include "shell/dialog_support.h"
#include "shell/error_box.h"
#include "shell/file_functions.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/time_stamps.h"
#include "win/process.h"
#include "win/programs.h"

// Runs macro instructions that fetch their operands, act on files, programs or system state, and
// hand back answers through slots and result_. Reading and writing share ioBuffer_: its first
// kMacroChunkBytes hold the current read chunk, the bytes after them queue output. Reads pass
// through readFileByte, which reopens the read file for each chunk, and writes through writeByte,
// which queues until flushWrite. Code that changes file, offset or name must first flush the queue
// or drop the chunk, or bytes land in or come from the wrong place. The meaning of result_ differs
// by instruction: 1 is success for some and failure for others.
extern char** environ;

namespace {
// A line read from the read file is collected up to this many bytes.
constexpr std::size_t kReadLineCollect = 1024;
constexpr std::size_t kVersionMax = 60;
constexpr DWORD kTemporaryAttribute = 0x100;
}  // namespace

std::string MacroEngineWindow::filePath(std::string_view name) {
  // A name that cannot be resolved becomes an empty string, which the callers test for before
  // touching the disk.
  return macroDrivePath(name).value_or(std::string());
}

// A path whose attributes cannot be read passes too, so that a new file can be created; for a
// missing read file the open that follows reports the failure.
bool macroOpenableFile(const std::string& path) {
  const DWORD attributes = GetFileAttributes(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// A path or value is stored whole or not at all: a text too long for a
// slot is never cut into another path.
bool MacroEngineWindow::storeWhole(uint8_t slot, std::string_view value) {
  if (value.size() > kMacroSlotTextMax) {
    store(slot, "");
    return false;
  }
  store(slot, value);
  return true;
}

// Returns the next byte, or -1 at the end or on failure. readOffset_ advances per byte handed out,
// not per chunk loaded, so once a chunk is used up it already points at the first byte of the next
// one. A -1 leaves the chunk empty, so a later call tries the file again and can find bytes added
// since.
int MacroEngineWindow::readFileByte() {
  if (readChunkPos_ >= readChunkLen_) {
    readChunkPos_ = readChunkLen_ = 0;
    if (!macroOpenableFile(readName_)) return -1;
    HFILE file = openReadFile(readName_.c_str());
    if (file == HFILE_ERROR) return -1;
    // An offset the file cannot be positioned at reads as its end.
    const int count = readOffset_ == 0 || macroSeekFile(file, readOffset_)
                          ? readFileBytes(file, ioBuffer_.data(), int(kMacroChunkBytes))
                          : 0;
    closeFile(file);
    if (count <= 0) return -1;
    readChunkLen_ = uint32_t(count);
  }
  ++readOffset_;
  return ioBuffer_[readChunkPos_++];
}

void MacroEngineWindow::writeByte(uint8_t c) {
  // With no write file open the text reaches no file: it is dropped.
  if (writeOpen_ == 0) return;
  if (writePending_ >= kMacroChunkBytes) {
    flushWrite();
    // The flush may have closed the write file or failed to empty the queue. The byte is then
    // dropped, as storing it would run past the write half of the buffer.
    if (writeOpen_ == 0 || writePending_ >= kMacroChunkBytes) return;
  }
  ioBuffer_[kMacroChunkBytes + writePending_++] = c;
}

void MacroEngineWindow::endWriteFile() {
  flushWrite();
  writeOpen_ = 0;
}

void MacroEngineWindow::endWriteFileNamed(const std::string& name) {
  // Names are compared as resolved paths, so callers pass the result of filePath. Queued output
  // reaches the file before it is read, renamed or backed up under that name.
  if (writeOpen_ != 0 && name == writeName_) endWriteFile();
}

// The open here is only a test. On failure result_ is 0 and the earlier read file, with its
// position, stays in use.
void MacroEngineWindow::setReadFile(const std::string& name) {
  result_ = 0;
  if (name.empty() || !macroOpenableFile(name)) return;
  HFILE file = openReadFile(name.c_str());
  if (file == HFILE_ERROR) return;
  closeFile(file);
  readChunkPos_ = readChunkLen_ = readOffset_ = 0;
  readName_ = name;
  result_ = 1;
}

void MacroEngineWindow::openWriteFile(const std::string& given, bool append) {
  // Queued bytes belong to the old file, so they must go out before writeName_ and the offset
  // change.
  endWriteFile();
  const std::string name = filePath(given);
  // The read file's chunk must not outlive the file it was read from.
  if (name == readName_) readChunkPos_ = readChunkLen_ = 0;
  writeName_ = name;
  writePending_ = 0;
  LONG size = 0;
  HFILE file = HFILE_ERROR;
  if (!name.empty() && macroOpenableFile(name)) {
    file = append ? openAppendFile(name.c_str(), &size) : createNewFile(name.c_str());
  }
  if (file == HFILE_ERROR) {
    showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, given.c_str());
    result_ = 0;
    writeOpen_ = 0;
    return;
  }
  closeFile(file);
  // Appending starts at the present end: a file of 300 bytes gives offset 300, a newly created one
  // gives 0.
  writeOffset_ = append ? uint32_t(size) : 0;
  writeOpen_ = 1;
  result_ = 1;
}

void MacroEngineWindow::opOpenRead() {
  const std::string name = filePath(macroInlineVariant(opcode_) ? fetchText() : fetchSlotText());
  endWriteFileNamed(name);
  setReadFile(name);
}

void MacroEngineWindow::opReadLine() {
  const uint8_t slot = fetchSlot();
  // Pushed lines come back before the file is read, last pushed first, each with the secret mark
  // it was pushed with.
  if (pushedCount_ > 0) {
    --pushedCount_;
    secretRead_ = pushedSecret_[std::size_t(pushedCount_)];
    store(slot, pushedLines_[std::size_t(pushedCount_)]);
    result_ = 1;
    return;
  }
  result_ = 0;
  std::string line;
  for (int c = readFileByte(); c >= 0; c = readFileByte()) {
    // These bytes are skipped before result_ is set, so a lone 0x1A after the last newline is not
    // taken for another line. With "ab", CR, LF, 0x1A the first read stores "ab" with result 1,
    // and the second gives 0 and leaves the slot alone.
    if (c == 0x1A || c == '\r') continue;
    result_ = 1;
    if (c == '\n') break;
    // Bytes beyond the limit are still read up to the newline, so the next read starts at a true
    // line start.
    if (line.size() < kReadLineCollect) line.push_back(char(c));
  }
  if (result_ != 0) store(slot, line);
}

void MacroEngineWindow::opPushLine() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  // A full stack refuses the line with result 1; 0 means it was pushed. The operand is fetched
  // before this test, so it is consumed either way.
  if (pushedCount_ >= kMacroPushedLines) {
    result_ = 1;
    return;
  }
  pushedSecret_[std::size_t(pushedCount_)] = secretRead_;
  pushedLines_[std::size_t(pushedCount_++)] = macroWholeCharacters(value, kMacroSlotTextMax);
  result_ = 0;
}

// Gives the bytes consumed, not those buffered: after reading "ab", CR, LF from the start it is 4.
void MacroEngineWindow::opReadPos() { storeNumber(fetchSlot(), readOffset_); }

void MacroEngineWindow::opReadSeek() {
  // The offset is not checked here; an unreachable one shows up as end of file at the next read.
  readOffset_ = parseNumber32(fetchSlotText());
  readChunkPos_ = readChunkLen_ = 0;
}

void MacroEngineWindow::opCreate() {
  const std::string name = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  openWriteFile(name, false);
}

void MacroEngineWindow::opOpenAppend() {
  const std::string name = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  openWriteFile(name, true);
}

void MacroEngineWindow::opWriteLine() {
  const std::string value = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  for (char c : value) writeByte(uint8_t(c));
  writeByte('\r');
  writeByte('\n');
}

void MacroEngineWindow::opWritePos() {
  const uint8_t slot = fetchSlot();
  // writeByte does not move writeOffset_ for queued bytes, so they are flushed before the position
  // is taken.
  flushWrite();
  // The offset is shown as a signed number, so 4294967295 reads as -1.
  store(slot, std::to_string(int32_t(writeOffset_)));
}

void MacroEngineWindow::opWriteSeek() {
  const uint32_t offset = parseNumber32(fetchSlotText());
  // Bytes queued so far belong at the old offset and must leave before it is replaced.
  flushWrite();
  writeOffset_ = offset;
}

void MacroEngineWindow::opNoFile() {
  const std::string name = filePath(macroInlineVariant(opcode_) ? fetchText() : fetchSlotText());
  // The sense is inverted: 1 means there is no such file, and an unresolvable name counts as
  // missing.
  result_ = !name.empty() && fileExists(name.c_str()) != 0 ? 0 : 1;
}

// The slot supplies the pattern on the first call and receives the name found, overwriting the
// pattern. findHandle_ carries the search between instructions and is closed when the matches run
// out or a new search starts. With no match the slot keeps its text and result_ is 0.
void MacroEngineWindow::findNext(uint8_t slot, bool first) {
  result_ = 0;
  WIN32_FIND_DATA found{};
  bool have = false;
  if (first) {
    if (findHandle_ != INVALID_HANDLE_VALUE) FindClose(findHandle_);
    const std::string pattern = filePath(text(slot));
    findHandle_ = pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFile(pattern.c_str(), &found);
    if (findHandle_ == INVALID_HANDLE_VALUE) return;
    have = true;
  } else {
    if (findHandle_ == INVALID_HANDLE_VALUE) return;
    have = FindNextFile(findHandle_, &found) != 0;
  }
  while (have) {
    const bool plain =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | kTemporaryAttribute)) == 0;
    // A name too long for the slot is stepped over, never cut.
    if (plain && std::strlen(found.cFileName) <= kMacroSlotTextMax) {
      store(slot, found.cFileName);
      result_ = 1;
      return;
    }
    have = FindNextFile(findHandle_, &found) != 0;
  }
  FindClose(findHandle_);
  findHandle_ = INVALID_HANDLE_VALUE;
}

void MacroEngineWindow::opFind() { findNext(fetchSlot(), opcode_ == 50); }

void MacroEngineWindow::opBackup() {
  const std::string name = filePath(macroInlineVariant(opcode_) ? fetchText() : fetchSlotText());
  endWriteFileNamed(name);
  if (!name.empty()) renameToNumberedBackup(name.c_str());
}

void MacroEngineWindow::opDelete() {
  const std::string name = filePath(macroInlineVariant(opcode_) ? fetchText() : fetchSlotText());
  result_ = name.empty() ? 0 : deleteFile(name.c_str());
}

void MacroEngineWindow::opRename() {
  const std::string from = filePath(fetchSlotText());
  const std::string to = filePath(fetchSlotText());
  // Queued output is written out while the file still has its old name.
  endWriteFileNamed(from);
  result_ = from.empty() || to.empty() ? 1 : renameFile(from.c_str(), to.c_str());
}

// "CMD.EXE /C " + text stands for the system's shell: /bin/sh -c text.
// Any other command line is split by the classic rules and its program
// started directly, never through a shell.  Both run on; a start that
// fails gives 255.
void MacroEngineWindow::startCommandLine(const std::string& line, bool shell) {
  // The started program may read the file just written, so the queue is flushed first. Text the
  // macro writes afterwards is dropped until it opens a write file again.
  endWriteFile();
  bool started = false;
  if (shell) {
    started = QorStartProgram({"/bin/sh", "-c", line}, 0) != 0;
  } else {
    // WinExec reports success with a value above 31.
    started = WinExec(line.c_str(), SW_SHOW) > 31;
  }
  result_ = started ? 0 : 255;
}

void MacroEngineWindow::opShell() {
  const std::string line = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  startCommandLine(line, true);
}

void MacroEngineWindow::opExec() {
  const std::string line = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  startCommandLine(line, false);
}

void MacroEngineWindow::opDate() {
  char stamp[kTimeStampBytes] = "";
  formatDateStamp(stamp, 0);
  store(fetchSlot(), stamp);
}

void MacroEngineWindow::opTime() {
  char stamp[kTimeStampBytes] = "";
  formatTimeOfDay(stamp, 0);
  store(fetchSlot(), stamp);
}

void MacroEngineWindow::opKeyState() {
  switch (opcode_) {
    case 69:
      result_ = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 1 : 0;
      break;
    case 70:
      result_ = (GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0;
      break;
    case 71:
      result_ = (GetKeyState(VK_MENU) & 0x8000) != 0 ? 1 : 0;
      break;
    default:
      // Caps Lock returns the whole state, sign-extended: the low bit tells whether it is switched
      // on, and a held key makes the number negative.
      result_ = int32_t(SHORT(GetKeyState(VK_CAPITAL)));
      break;
  }
}

void MacroEngineWindow::opLogDir() { storeWhole(fetchSlot(), Settings.Directory.Log); }

void MacroEngineWindow::opGetenv() {
  const uint8_t to = fetchSlot();
  const std::string name = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  result_ = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    // The size test keeps the index of '=' inside the entry. Looking for HOME, "HOMEDIR=/x" fails
    // because the byte at index 4 is 'D'. A variable set to nothing still gives result 1.
    if (item.size() > name.size() && item.compare(0, name.size(), name) == 0 &&
        item[name.size()] == '=') {
      // A value too long for the slot leaves it empty, result 0.
      result_ = storeWhole(to, item.substr(name.size() + 1)) ? 1 : 0;
      return;
    }
  }
  store(to, "");
}

void MacroEngineWindow::opKeyPoll() {
  const uint8_t slot = fetchSlot();
  result_ = 0;
  // Returning here keeps the poll from waiting in GetMessage when no key is queued.
  if ((GetQueueStatus(QS_KEY) & QS_KEY) == 0) return;
  MSG message{};
  if (!GetMessage(&message, nullptr, 0, 0)) {
    // The quit message has been taken from the queue, so it is posted again for the program's own
    // message loop.
    PostQuitMessage(int(message.wParam));
    return;
  }
  // A key of a window's accelerator table is that window's command.
  if (translateWindowAccelerator(&message) != 0) return;
  if (message.message == WM_CHAR) {
    const char typed[2] = {char(message.wParam), '\0'};
    store(slot, typed);
    result_ = 1;
    return;
  }
  // A key press is not yet a character. Translating it queues a WM_CHAR, which a later poll picks
  // up, so this poll ends with result 0.
  TranslateMessage(&message);
  DispatchMessage(&message);
}

void MacroEngineWindow::opVersion() {
  char version[kVersionMax + 1] = "";
  loadOwnText(IDS_VERSION_NUMBER, version, sizeof version);
  store(fetchSlot(), version);
}

void MacroEngineWindow::opInput() {
  const uint8_t slot = fetchSlot();
  char line[kMacroSlotBytes + 1] = "";
  const std::string initial = text(slot);
  // No terminator is copied; the zero-filled buffer supplies it. The slot's text is offered as the
  // starting value, and the slot changes only when the dialog returns nonzero.
  std::memcpy(line, initial.data(), initial.size());
  if (runTextInput(owner_, int(kMacroSlotBytes), line, nullptr) != 0) store(slot, line);
}

void MacroEngineWindow::opLevel() { store(fetchSlot(), "3"); }

void MacroEngineWindow::opDir() {
  const uint8_t slot = fetchSlot();
  const uint8_t which = fetchByte();
  char path[kPathBytes + 2] = "";
  const char* from = nullptr;
  switch (which) {
    case 0:
      from = homeDirectory;
      break;
    case 1:
      from = Settings.Directory.NetData;
      break;
    case 2:
      from = Settings.Directory.BackLog;
      break;
    case 3:
      from = Settings.Directory.Log;
      break;
    case 4:
      from = Settings.Directory.Download;
      break;
    case 5:
      from = Settings.Directory.Upload;
      break;
    case 6:
      from = Settings.Directory.Send;
      break;
    case 7:
      from = Settings.Directory.Macro;
      break;
    case 8:
      GetCurrentDirectory(kPathBytes, path);
      break;
    default:
      break;  // no folder: the slot is emptied
  }
  // At most kPathBytes - 1 bytes are copied into a zeroed buffer of kPathBytes + 2, which leaves
  // room for the added backslash and the terminator.
  if (from != nullptr) std::strncpy(path, from, kPathBytes - 1);
  if (which <= 8) appendBackslash(path, int(sizeof path));
  storeWhole(slot, path);
}

void MacroEngineWindow::opChdir() {
  const std::string value = fetchSlotText();
  char path[kPathBytes + 2] = "";
  copyTrimmedPath(path, value.c_str());
  result_ = 0;
  const std::string folder = filePath(path);
  // Here 0 means the folder was changed and 1 that it was not.
  if (folder.empty() || !SetCurrentDirectory(folder.c_str())) result_ = 1;
}
