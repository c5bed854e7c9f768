// TextFile: the buffered byte and line file of the program's text files
// and logs (key file, backlog file, call and transfer logs, macro trace).
//
// Reading gives lines with one line and one byte of push-back; writing
// goes through a 16 KB write buffer (128 bytes when no block can be had).
// A write that the disk does not take whole is remembered: putChar,
// write, writeLine and close then return 0, and writeFailed() says so.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "win.h"

class TextFile {
 public:
  static constexpr int kLargeBufferBytes = 16384;
  static constexpr int kInlineBufferBytes = 128;
  static constexpr int kLineBackBytes = 256;  // a pushed-back line: 255 characters

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int openRead(LPCSTR path);  // 1 when opened; size = the file's length
  // Reads size bytes at data (which must outlive the reading) as the
  // file's contents: 1 when opened; size = size.
  int openBytes(const void* data, size_t size);
  int openWrite(LPCSTR path);   // 1 when created or truncated
  int openAppend(LPCSTR path);  // 1 when opened; size = position = its end
  // Flushes pending output and closes.  1, or 0 when some output was not
  // written since the file was opened.
  int close();

  // Reads one line into buffer (size > 0), without its LF; byte 26 is
  // skipped, CR too unless keepCR.  A line longer than size - 1 bytes comes
  // in pieces.  Returns the bytes stored plus the LF (or the byte left for
  // the next call), 0 at the end of the file; a pushed-back line gives 1.
  int readLine(LPSTR buffer, int size, int keepCR);
  // Pushes back one line (at most 255 characters kept): the next readLine
  // returns it.
  void unreadLine(LPCSTR text);

  int putChar(char byte);
  int write(LPCSTR text);
  int writeLine(LPCSTR text);

  bool isOpen() const { return stream_ != nullptr; }
  bool writeFailed() const { return writeFailed_; }
  // The system's reason for the last open that failed or the first write
  // that did.
  std::string failureReason() const;
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }

 private:
  int open(LPCSTR path, const char* mode);
  void takeBuffer();
  int getChar();  // the next byte, -1 at the end of the file
  int ungetChar(char byte);
  bool flush();

  FILE* stream_ = nullptr;
  char inlineBuffer_[kInlineBufferBytes] = {};
  int count_ = 0;
  int bufferSize_ = 0;
  char* buffer_ = nullptr;
  int mode_ = 0;  // 0 reading, 1 writing or appending
  int lineBackPending_ = 0;
  char lineBack_[kLineBackBytes] = {};
  int byteBackPending_ = 0;
  char byteBack_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
  bool writeFailed_ = false;
  int failure_ = 0;  // the errno behind failureReason
};
