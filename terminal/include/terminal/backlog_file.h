// The backlog file (QOR.BG): the newest ring lines as text lines ended by
// CR LF, oldest first, TAB fillers left out; read back in pieces that each
// become a ring line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class BacklogRing;

// The file's bytes for the newest `keep` lines of a ring: each line with
// the blanks that directly follow a TAB left out, then CR LF.
std::string backlogFileText(const BacklogRing& ring, int keep);

enum class BacklogSaveResult { kSaved, kNothing, kFailed };

// Writes backlogFileText to path through a temporary file in the same
// folder renamed over it, mode 0600.  Nothing (the file untouched) when
// keep is 0 or the ring holds no lines; kFailed with errno set when the
// file cannot be written.
BacklogSaveResult saveBacklogFile(const std::string& path, const BacklogRing& ring, int keep);

// Splits a file's bytes into the pieces that become ring lines: CR and
// 0x1A are dropped, LF ends a piece, and a longer line is cut into pieces
// of at most lineWidth - 1 bytes, only between characters (a Shift-JIS
// pair is never split; it starts the next piece instead).
class BacklogLineSplitter {
 public:
  using Sink = std::function<void(std::string_view piece)>;
  BacklogLineSplitter(int lineWidth, Sink sink);
  void feed(const char* data, size_t size);
  // A last line without LF.
  void finish();

 private:
  void emit(size_t length);
  std::string piece_;
  size_t maxPiece_;
  Sink sink_;
  bool afterLead_ = false;  // the piece's last byte is a lead byte awaiting its trail
};

// Reads a file through the splitter.  False with errno set when it cannot
// be opened or read; a folder or other non-regular file fails with EISDIR
// or EINVAL.
bool readBacklogFile(const std::string& path, int lineWidth, const BacklogLineSplitter::Sink& sink);
