// The backlog file written and read.
#include "terminal/backlog_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "terminal/backlog_ring.h"

// Builds the text of the newest keep lines, oldest first, each ended by CR LF. With 250 lines and
// a keep of 100 it starts at index 150. An empty line still gives its CR LF.
std::string backlogFileText(const BacklogRing& ring, int keep) {
  std::string text;
  if (keep <= 0) return text;
  // The views from line() point into the ring's own slots, which commitLine overwrites under this
  // same lock. Holding it also keeps the count and the indexes in step.
  std::lock_guard<std::mutex> hold(ring.commitLock());
  const int count = ring.lineCount();
  const int first = count > keep ? count - keep : 0;
  text.reserve(static_cast<size_t>(count - first) * 40);
  for (int i = first; i < count; ++i) {
    const std::string_view line = ring.line(i);
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t tab = line.find('\t', pos);
      // The TAB itself is copied, but the blanks right behind it are not. The ring stores fillers
      // after a TAB and adds them again when the text is put back.
      const size_t end = tab == std::string_view::npos ? line.size() : tab + 1;
      text.append(line.data() + pos, end - pos);
      pos = end;
      if (tab != std::string_view::npos) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
      }
    }
    text.append("\r\n");
  }
  return text;
}

namespace {

// A write may take only part of the text, so it goes on from the bytes done, and a call broken off
// by a signal is repeated.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

BacklogSaveResult saveBacklogFile(const std::string& path, const BacklogRing& ring, int keep) {
  // Returns before any file is touched, so a backlog saved earlier stays as it is.
  if (keep <= 0 || ring.lineCount() == 0) return BacklogSaveResult::kNothing;
  // The ring's lock is held only while this copy is made, so a slow disk does not hold up the
  // lines being added.
  const std::string text = backlogFileText(ring, keep);
  // The temporary file lies in the same folder as the target, so the rename stays within one file
  // system and replaces the old backlog in a single step.
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) return BacklogSaveResult::kFailed;
  bool written = writeAll(fd, text);
  if (written && ::fchmod(fd, 0600) != 0) written = false;
  // Some write errors are reported only at close, so a failing close counts as a failed save.
  if (::close(fd) != 0) written = false;
  if (!written || ::rename(name.data(), path.c_str()) != 0) {
    // unlink may change errno, and the caller should see the error that made the save fail.
    const int error = errno;
    ::unlink(name.data());
    errno = error;
    return BacklogSaveResult::kFailed;
  }
  return BacklogSaveResult::kSaved;
}

BacklogLineSplitter::BacklogLineSplitter(int lineWidth, Sink sink)
    : maxPiece_(lineWidth > 2 ? static_cast<size_t>(lineWidth) - 1 : 1), sink_(std::move(sink)) {
  // A piece is at most lineWidth - 1 bytes, 79 for a width of 80. The spare room covers a two-byte
  // pair kept whole in a one-byte piece.
  piece_.reserve(maxPiece_ + 2);
}

// The sink gets a view into piece_ that is valid only during the call. Bytes beyond length stay as
// the start of the next piece.
void BacklogLineSplitter::emit(size_t length) {
  sink_(std::string_view(piece_.data(), length));
  piece_.erase(0, length);
}

// Input may be cut anywhere: piece_ and afterLead_ carry an unfinished line or pair over to the
// next call.
void BacklogLineSplitter::feed(const char* data, size_t size) {
  const auto plain = [](std::uint8_t c) { return c < 0x80 && c != '\r' && c != '\n' && c != 0x1A; };
  for (size_t i = 0; i < size; ++i) {
    if (piece_.empty()) {
      // A whole short line in the data goes out as it is.
      const void* lineEnd = std::memchr(data + i, '\n', size - i);
      if (lineEnd != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(lineEnd) - (data + i));
        const size_t shown = length > 0 && data[i + length - 1] == '\r' ? length - 1 : length;
        // A stray CR or 0x1A inside the line has to be dropped, which only the byte loop below
        // does, so such a line is not passed on directly.
        if (shown <= maxPiece_ && std::memchr(data + i, '\r', shown) == nullptr &&
            std::memchr(data + i, 0x1A, shown) == nullptr) {
          sink_(std::string_view(data + i, shown));
          afterLead_ = false;
          i += length;  // the LF
          continue;
        }
      }
    }
    const auto byte = static_cast<std::uint8_t>(data[i]);
    // Right after a lead byte even a byte below 0x80, such as 0x40, may be the second half of a
    // pair, so the fast copy has to wait.
    if (!afterLead_ && plain(byte) && piece_.size() < maxPiece_) {
      // A run of single bytes up to the piece's end, copied whole.
      size_t end = i + 1;
      const size_t last = i + (maxPiece_ - piece_.size());
      while (end < size && end < last && plain(static_cast<std::uint8_t>(data[end]))) ++end;
      piece_.append(data + i, end - i);
      // The loop's own increment then moves to the first byte not copied.
      i = end - 1;
      continue;
    }
    if (byte == '\r' || byte == 0x1A) continue;
    if (byte == '\n') {
      emit(piece_.size());
      afterLead_ = false;
      continue;
    }
    const bool trail = afterLead_ && backlogTrailByte(byte);
    if (piece_.size() >= maxPiece_) {
      // Full: a pair whose lead byte ends the piece starts the next one
      // (a pair alone in a one-byte piece stays whole).
      if (!trail) {
        emit(piece_.size());
      } else if (piece_.size() > 1) {
        // With 79-byte pieces and a lead byte in place 79, the first 78 bytes go out, and the lead
        // byte stays to be joined by its trail byte.
        emit(piece_.size() - 1);
      }
    }
    afterLead_ = !trail && backlogLeadByte(byte);
    piece_.push_back(static_cast<char>(byte));
  }
}

// Sends a last line that has no LF. After a final LF the piece is empty, so no extra blank line
// appears.
void BacklogLineSplitter::finish() {
  if (!piece_.empty()) emit(piece_.size());
  afterLead_ = false;
}

// On failure errno tells why. Lines passed to the sink before a read error are not taken back.
bool readBacklogFile(const std::string& path, int lineWidth,
                     const BacklogLineSplitter::Sink& sink) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer. The check below then refuses
  // everything but regular files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    // Set after the close, which could change errno.
    errno = folder ? EISDIR : EINVAL;
    return false;
  }
  BacklogLineSplitter splitter(lineWidth, sink);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    splitter.feed(buffer.data(), static_cast<size_t>(n));
  }
  splitter.finish();
  ::close(fd);
  return true;
}
