// The fast scanner of the directory file: the list's fields of each entry,
// read line by line without the private-profile functions.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "directory/net_file.h"
#include "shell/text_functions.h"

namespace {

// The head of a line that is kept for matching: enough for every key the
// list takes with its longest value; the rest of a longer line is skipped
// (a long line is one line, never several).
constexpr size_t kScanLineBytes = 256;
constexpr size_t kReadBlockBytes = 64 * 1024;

// Whole lines of a file, each cut to its head.  Byte 26 and CR are
// skipped, as in the program's text files.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  // The next line's head (terminated) in `line`; false at the end.
  bool next(char (&line)[kScanLineBytes]) {
    size_t kept = 0;
    bool any = false;
    for (;;) {
      if (at_ == filled_) {
        filled_ = std::fread(block_, 1, sizeof block_, file_);
        at_ = 0;
        if (filled_ == 0) break;
      }
      any = true;
      const char* start = block_ + at_;
      const size_t left = filled_ - at_;
      const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
      const size_t length = newline != nullptr ? static_cast<size_t>(newline - start) : left;
      for (size_t i = 0; i < length && kept < kScanLineBytes - 1; ++i) {
        if (start[i] != '\r' && start[i] != 26) line[kept++] = start[i];
      }
      at_ += length;
      if (newline != nullptr) {
        ++at_;
        break;
      }
    }
    line[kept] = '\0';
    return any;
  }

 private:
  std::FILE* file_;
  char block_[kReadBlockBytes];
  size_t at_ = 0;
  size_t filled_ = 0;
};

struct KeyRule {
  const char* prefix;
  int length;
  size_t offset;  // of the field in NetListItem
  int size;       // text bytes; 0 for a number
  int seen;       // bit: the first line of a key counts, as in the full reader
};

constexpr KeyRule kKeys[] = {
    {"Name=", 5, offsetof(NetListItem, Name), kNetNameBytes, 1 << 0},
    {"TelNo=", 6, offsetof(NetListItem, TelNo), kNetTelNoBytes, 1 << 1},
    {"Icon=", 5, offsetof(NetListItem, Icon), kNetIconBytes, 1 << 2},
    {"LastAccess=", 11, offsetof(NetListItem, LastAccess), 0, 1 << 3},
    {"Port=", 5, offsetof(NetListItem, Port), 0, 1 << 4},
    {"StartHour=", 10, offsetof(NetListItem, StartHour), 0, 1 << 5},
    {"EndHour=", 8, offsetof(NetListItem, EndHour), 0, 1 << 6},
};

void takeKey(NetListItem& item, int& seen, const char* line) {
  for (const KeyRule& rule : kKeys) {
    if (compareBoundedNoCase(line, rule.prefix, rule.length) != 0) continue;
    if (seen & rule.seen) return;
    seen |= rule.seen;
    char* target = reinterpret_cast<char*>(&item) + rule.offset;
    if (rule.size > 0) {
      copyBounded(target, line + rule.length, rule.size);
    } else {
      const int32_t value = parseInteger(line + rule.length, 10);
      std::memcpy(target, &value, sizeof value);
    }
    return;
  }
}

}  // namespace

bool isInHourWindow(int startHour, int endHour, int hour) {
  if (startHour < 0 || endHour < 0 || startHour == endHour) return true;
  if (endHour > startHour) return startHour <= hour && hour <= endHour;
  return hour >= startHour || hour <= endHour;
}

int scanNetFile(LPCSTR path, int hour, const NetItemSink& sink) {
  std::FILE* file = std::fopen(PathToSystem(path).c_str(), "rb");
  if (file == nullptr) return 0;
  auto reader = std::make_unique<LineReader>(file);
  int produced = 0;
  bool inEntry = false;
  bool full = false;
  NetListItem item{};
  int seen = 0;
  // Ends the entry being read: listed when offered at this hour.
  auto finish = [&]() {
    if (!inEntry) return;
    inEntry = false;
    if (!isInHourWindow(item.StartHour, item.EndHour, hour)) return;
    if (produced == kNetListMax) {
      full = true;
      return;
    }
    sink(item);
    ++produced;
  };
  char line[kScanLineBytes];
  while (!full && reader->next(line)) {
    if (line[0] == '[') {
      // Every section line ends the entry before it; only an id starts one.
      finish();
      if (full || line[1] < '0' || line[1] > '9') continue;
      item = NetListItem{};
      seen = 0;
      item.id = parseInteger(line + 1, 10);
      inEntry = true;
      continue;
    }
    if (inEntry) takeKey(item, seen, line);
  }
  finish();
  std::fclose(file);
  return produced;
}
