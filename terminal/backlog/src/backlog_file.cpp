// The backlog file written and read.
#include "terminal/backlog_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "terminal/backlog_ring.h"

// Saves the newest lines of a backlog ring as CR LF text and reads such a file back as pieces of
// bounded width. Saving builds the whole text under the ring's commit lock, writes it to a
// temporary file and renames that over the target. Reading passes chunks to BacklogLineSplitter,
// which carries an unfinished piece from one chunk to the next and hands finished ones to the
// sink; finish() must follow the last chunk.
std::string backlogFileText(const BacklogRing& ring, int keep) {
  std::string text;
  if (keep <= 0) return text;
  std::lock_guard<std::mutex> hold(ring.commitLock());
  const int count = ring.lineCount();
  const int first = count > keep ? count - keep : 0;
  text.reserve(static_cast<size_t>(count - first) * 40);
  for (int i = first; i < count; ++i) {
    const std::string_view line = ring.line(i);
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t tab = line.find('\t', pos);
      const size_t end = tab == std::string_view::npos ? line.size() : tab + 1;
      text.append(line.data() + pos, end - pos);
      pos = end;
      // Spaces right after a tab are left out: "a", tab, three spaces, "b" is saved as "a", tab,
      // "b".
      if (tab != std::string_view::npos) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
      }
    }
    text.append("\r\n");
  }
  return text;
}

namespace {

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the data, so the loop goes on from done.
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

// The caller must not hold ring.commitLock(), because backlogFileText locks that mutex itself.
// With kNothing an existing file stays as it was.
BacklogSaveResult saveBacklogFile(const std::string& path, const BacklogRing& ring, int keep) {
  if (keep <= 0 || ring.lineCount() == 0) return BacklogSaveResult::kNothing;
  const std::string text = backlogFileText(ring, keep);
  // The temporary file lies in the target's folder, so rename() stays within one file system and
  // replaces the old file in one step.
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) return BacklogSaveResult::kFailed;
  bool written = writeAll(fd, text);
  if (written && ::fchmod(fd, 0600) != 0) written = false;
  // A write error may surface only at close(), so its result counts too.
  if (::close(fd) != 0) written = false;
  if (!written || ::rename(name.data(), path.c_str()) != 0) {
    // unlink() can change errno, and the caller should see the first error.
    const int error = errno;
    ::unlink(name.data());
    errno = error;
    return BacklogSaveResult::kFailed;
  }
  return BacklogSaveResult::kSaved;
}

namespace {

// The first LF, CR or 0x1A byte from p on, or end; sixteen or eight bytes
// at a time.
const char* lineMark(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i eof = _mm_set1_epi8(0x1A);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_cmpeq_epi8(bytes, eof));
    const int mask = _mm_movemask_epi8(marks);
    // Bit k of the mask stands for p[k], so the lowest set bit is the first mark.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  // 0x80 in each zero byte of v, nothing elsewhere.
  const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // The XOR turns a matching byte into 0, which zeroBytes maps to 0x80: 0 + 0x7F is 0x7F, and
    // its complement is 0x80. The byte loop below then finds the exact place.
    if ((zeroBytes(word ^ (0x0A * kOnes)) | zeroBytes(word ^ (0x0D * kOnes)) |
         zeroBytes(word ^ (0x1A * kOnes))) != 0) {
      break;
    }
    p += 8;
  }
  while (p < end && *p != '\n' && *p != '\r' && *p != 0x1A) ++p;
  return p;
}

}  // namespace

// A width of 80 gives pieces of up to 79 bytes; widths of 2 or less give 1.
BacklogLineSplitter::BacklogLineSplitter(int lineWidth, Sink sink)
    : maxPiece_(lineWidth > 2 ? static_cast<size_t>(lineWidth) - 1 : 1), sink_(std::move(sink)) {
  piece_.reserve(maxPiece_ + 2);
}

// The view points into piece_ and is valid only during the sink call, since the erase follows.
// Bytes past length stay and open the next piece.
void BacklogLineSplitter::emit(size_t length) {
  sink_(std::string_view(piece_.data(), length));
  piece_.erase(0, length);
}

void BacklogLineSplitter::feed(const char* data, size_t size) {
  const auto plain = [](std::uint8_t c) { return c < 0x80 && c != '\r' && c != '\n' && c != 0x1A; };
  for (size_t i = 0; i < size; ++i) {
    if (piece_.empty()) {
      // A whole short line in the data (its text without CR or 0x1A, then
      // LF or CR LF) goes out as it is.
      const char* const start = data + i;
      // One byte more than a piece, so the line end after a text of exactly maxPiece_ bytes is
      // still found.
      const char* const limit = start + std::min(size - i, maxPiece_ + 1);
      const char* const mark = lineMark(start, limit);
      if (mark != limit &&
          (*mark == '\n' || (*mark == '\r' && mark + 1 != data + size && mark[1] == '\n'))) {
        const auto shown = static_cast<size_t>(mark - start);
        sink_(std::string_view(start, shown));
        afterLead_ = false;
        i += shown + (*mark == '\r' ? 1 : 0);  // the LF
        continue;
      }
    }
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (!afterLead_ && plain(byte) && piece_.size() < maxPiece_) {
      // A run of single bytes up to the piece's end, copied whole.
      size_t end = i + 1;
      const size_t last = i + (maxPiece_ - piece_.size());
      while (end < size && end < last && plain(static_cast<std::uint8_t>(data[end]))) ++end;
      piece_.append(data + i, end - i);
      i = end - 1;
      continue;
    }
    // afterLead_ is left alone, so a pair with one of these bytes in between still joins up.
    if (byte == '\r' || byte == 0x1A) continue;
    if (byte == '\n') {
      emit(piece_.size());
      afterLead_ = false;
      continue;
    }
    const bool trail = afterLead_ && backlogTrailByte(byte);
    // A full piece waits for the next byte, so a line of exactly maxPiece_ bytes leaves no empty
    // piece behind it.
    if (piece_.size() >= maxPiece_) {
      // Full: a pair whose lead byte ends the piece starts the next one
      // (a pair alone in a one-byte piece stays whole).
      if (!trail) {
        emit(piece_.size());
      } else if (piece_.size() > 1) {
        // With maxPiece_ 4 and "abc" plus a lead byte held, "abc" goes out and the lead byte stays
        // for its trail byte.
        emit(piece_.size() - 1);
      }
    }
    // A trail byte is not tested as a lead byte, because the two ranges can overlap.
    afterLead_ = !trail && QorIsLeadByte(byte);
    piece_.push_back(static_cast<char>(byte));
  }
}

// Sends a last line that has no LF; text ending in LF adds nothing here.
void BacklogLineSplitter::finish() {
  if (!piece_.empty()) emit(piece_.size());
  afterLead_ = false;
}

bool readBacklogFile(const std::string& path, int lineWidth,
                     const BacklogLineSplitter::Sink& sink) {
  // O_NONBLOCK keeps open() from waiting on a FIFO that has no writer; the S_ISREG test then turns
  // it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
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
      // Pieces already handed to the sink are not taken back, and the unfinished one is dropped.
      return false;
    }
    if (n == 0) break;
    splitter.feed(buffer.data(), static_cast<size_t>(n));
  }
  splitter.finish();
  ::close(fd);
  return true;
}
