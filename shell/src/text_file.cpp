/*
 * Reads and writes files by byte or line, and can also read from a block of memory. The open
 * methods close the previous stream and reset the state; mode_ then tells reading (0) from writing
 * (1). Written bytes gather in buffer_ until it is full or the file is closed, while reads go
 * straight to the stream, with room to push back one byte and one line. A write failure sticks
 * until the next successful open, and failure_ keeps its first cause.
 */
#include "shell/text_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "shell/text_functions.h"

// close comes first because it may still flush from the buffer. Only the large buffer is freed, as
// the small one is part of the object.
TextFile::~TextFile() {
  close();
  if (bufferSize_ == kLargeBufferBytes && buffer_ != nullptr) {
    HGLOBAL block = GlobalHandle(buffer_);
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

// Runs once per object; later opens reuse the buffer. If no large block can be had, the inline one
// takes over.
void TextFile::takeBuffer() {
  if (bufferSize_ != 0) return;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kLargeBufferBytes);
  buffer_ = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (buffer_ != nullptr) {
    bufferSize_ = kLargeBufferBytes;
  } else {
    if (block != nullptr) GlobalFree(block);
    buffer_ = inlineBuffer_;
    bufferSize_ = kInlineBufferBytes;
  }
}

int TextFile::open(LPCSTR path, const char* mode) {
  close();
  takeBuffer();
  stream_ = std::fopen(PathToSystem(path).c_str(), mode);
  if (stream_ == nullptr) {
    failure_ = errno;
    return 0;
  }
  failure_ = 0;
  count_ = 0;
  lineBackPending_ = 0;
  byteBackPending_ = 0;
  writeFailed_ = false;
  size_ = 0;
  position_ = 0;
  return 1;
}

int TextFile::openRead(LPCSTR path) {
  if (!open(path, "rb")) return 0;
  mode_ = 0;
  // size_ stays 0 if the stream cannot seek to its end.
  if (std::fseek(stream_, 0, SEEK_END) == 0) size_ = std::ftell(stream_);
  std::fseek(stream_, 0, SEEK_SET);
  return 1;
}

// The stream reads the caller's memory directly, so data must stay valid until close.
int TextFile::openBytes(const void* data, size_t size) {
  close();
  takeBuffer();
  failure_ = 0;
  count_ = 0;
  lineBackPending_ = 0;
  byteBackPending_ = 0;
  writeFailed_ = false;
  size_ = static_cast<int64_t>(size);
  position_ = 0;
  mode_ = 0;
  if (size == 0) return 1;  // nothing to read: no stream
  stream_ = fmemopen(const_cast<void*>(data), size, "rb");
  if (stream_ == nullptr) {
    failure_ = errno;
    return 0;
  }
  return 1;
}

int TextFile::openWrite(LPCSTR path) {
  if (!open(path, "wb")) return 0;
  mode_ = 1;
  return 1;
}

int TextFile::openAppend(LPCSTR path) {
  if (!open(path, "ab")) return 0;
  mode_ = 1;
  // flush seeks to position_ before writing, so position_ has to start at the end of the file.
  std::fseek(stream_, 0, SEEK_END);
  size_ = position_ = std::ftell(stream_);
  return 1;
}

int TextFile::close() {
  if (stream_ == nullptr) return 1;
  if (mode_ == 1) flush();
  // fclose can still report a write error. It counts only in write mode and does not replace an
  // earlier cause.
  if (std::fclose(stream_) != 0 && mode_ == 1) {
    if (!writeFailed_) failure_ = errno;
    writeFailed_ = true;
  }
  stream_ = nullptr;
  return writeFailed_ ? 0 : 1;
}

bool TextFile::flush() {
  if (count_ == 0) return true;
  size_t written = 0;
  if (std::fseek(stream_, static_cast<long>(position_), SEEK_SET) == 0) {
    written = std::fwrite(buffer_, 1, static_cast<size_t>(count_), stream_);
    // A failed fflush counts as nothing written, since the bytes may not have reached the file.
    if (written == static_cast<size_t>(count_) && std::fflush(stream_) != 0) written = 0;
  }
  position_ += static_cast<int64_t>(written);
  bool whole = written == static_cast<size_t>(count_);
  if (!whole && !writeFailed_) failure_ = errno != 0 ? errno : EIO;
  if (!whole) writeFailed_ = true;
  // The buffer is emptied even after a failure, which keeps putChar's index in range; writeFailed_
  // remembers the loss.
  count_ = 0;
  return whole;
}

std::string TextFile::failureReason() const {
  return std::error_code(failure_, std::generic_category()).message();
}

int TextFile::putChar(char byte) {
  if (stream_ == nullptr || mode_ != 1) return 0;
  if (count_ >= bufferSize_) flush();
  buffer_[count_++] = byte;
  return writeFailed_ ? 0 : 1;
}

int TextFile::write(LPCSTR text) {
  int result = 1;
  for (LPCSTR p = text; *p != '\0'; ++p) result = putChar(*p);
  return result && !writeFailed_ ? 1 : 0;
}

int TextFile::writeLine(LPCSTR text) {
  write(text);
  putChar('\r');
  // The last result is enough, because an earlier failure also makes this putChar return 0.
  return putChar('\n');
}

int TextFile::getChar() {
  if (byteBackPending_) {
    byteBackPending_ = 0;
    // The cast keeps a pushed-back 0xFF from looking like the end marker -1. position_ already
    // counted this byte when it was first read.
    return static_cast<BYTE>(byteBack_);
  }
  if (stream_ == nullptr) return -1;
  int c = std::fgetc(stream_);
  if (c == EOF) return -1;
  ++position_;
  return c;
}

int TextFile::ungetChar(char byte) {
  if (byteBackPending_) return 0;
  byteBack_ = byte;
  byteBackPending_ = 1;
  return 1;
}

void TextFile::unreadLine(LPCSTR text) {
  copyBounded(lineBack_, text, kLineBackBytes);
  lineBackPending_ = 1;
}

// Returns 0 at the end of the data, otherwise a count that includes the newline, though the
// newline is not stored. An empty line thus gives 1. With size 4, "abcdef" and a newline come back
// as "abc" and then "def", each returning 4. A pushed-back line returns 1 whatever its length.
int TextFile::readLine(LPSTR buffer, int size, int keepCR) {
  if (buffer == nullptr || size <= 0) return 0;
  if (lineBackPending_) {
    int copied = copyBounded(buffer, lineBack_, size);
    if (lineBack_[copied] == '\0') {
      lineBackPending_ = 0;
    } else {
      // The rest of a pushed-back line longer than the buffer stays.
      std::memmove(lineBack_, lineBack_ + copied, std::strlen(lineBack_ + copied) + 1);
    }
    return 1;
  }
  int count = 0;
  int stored = 0;
  for (int c; (c = getChar()) != -1;) {
    // Byte 26 and unwanted carriage returns are neither stored nor counted.
    if (c == 26 || (c == '\r' && !keepCR)) continue;
    ++count;
    if (c == '\n') break;
    if (count >= size) {
      ungetChar(static_cast<char>(c));
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return count;
}
