// Readers of outside input fed random bytes: the key file, stored
// passwords, header escapes and file names must neither overrun nor hang.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "shell/key_assignments.h"
#include "shell/password.h"
#include "shell/paths.h"
#include "shell/reg_values.h"
#include "shell/text_file.h"
#include "shell_test_support.h"

namespace {

std::string randomBytes(std::mt19937& rng, size_t maxLength, bool allowNul) {
  std::uniform_int_distribution<int> length(0, static_cast<int>(maxLength));
  std::uniform_int_distribution<int> byte(allowNul ? 0 : 1, 255);
  std::string text(static_cast<size_t>(length(rng)), '\0');
  for (char& c : text) c = static_cast<char>(byte(rng));
  return text;
}

bool sameEntry(const KeyAssignment& a, const KeyAssignment& b) {
  return a.command == b.command && a.prefixedCommand == b.prefixedCommand &&
         a.characters == b.characters;
}

// The table with one guard entry after it, which no reading may touch.
struct GuardedTable {
  KeyAssignment entries[kKeyCount + 1];
  GuardedTable() { entries[kKeyCount] = {0xA5A5, 0x5A5A, 0xA55A}; }
  bool guardIntact() const { return sameEntry(entries[kKeyCount], {0xA5A5, 0x5A5A, 0xA55A}); }
};

// Bytes without digits, line ends or end-of-file marks; NUL only when
// allowed.
std::string junk(std::mt19937& rng, int maxLength, bool allowNul) {
  std::uniform_int_distribution<int> length(1, maxLength);
  std::uniform_int_distribution<int> byte(allowNul ? 0 : 1, 255);
  std::string text;
  for (int n = length(rng); static_cast<int>(text.size()) < n;) {
    const char c = static_cast<char>(byte(rng));
    if ((c >= '0' && c <= '9') || c == '\n' || c == '\r' || c == 26) continue;
    text += c;
  }
  return text;
}

// One line of a key file and the number it gives: a number alone, a
// number with text after it, or text without a number (0).  A characters
// line may carry a second number after a separator.
struct KeyLine {
  std::string text;
  uint16_t value;
};

KeyLine randomKeyLine(std::mt19937& rng, bool characters) {
  std::uniform_int_distribution<int> kind(0, 3), number(0, 65535), byte(0, 255);
  std::string blanks = std::string(static_cast<size_t>(kind(rng) == 0 ? 2 : 0), ' ');
  switch (kind(rng)) {
    case 0:
      return {junk(rng, 100, true), 0};
    case 1: {
      const int n = number(rng);
      return {blanks + std::to_string(n) + junk(rng, 40, false), static_cast<uint16_t>(n)};
    }
    case 2:
      if (characters) {
        const int first = number(rng), second = byte(rng);
        return {blanks + std::to_string(first) + junk(rng, 20, false) + std::to_string(second),
                static_cast<uint16_t>((first & 0xFF) | second << 8)};
      }
      [[fallthrough]];
    default: {
      const int n = number(rng);
      return {blanks + std::to_string(n), static_cast<uint16_t>(n)};
    }
  }
}

// Lines of numbers and of text: each key the file reaches takes the
// numbers of its three lines (a key cut off keeps what it got), every other
// key keeps its default, the file reaches nothing beyond the table, and
// the table written back reads back the same.
TEST(ShellRandomInput, KeyFileOfRandomLines) {
  TempFolder folder;
  const std::string path = folder / "QOR.KEY";
  const std::string copy = folder / "COPY.KEY";
  KeyAssignment defaults[kKeyCount];
  setDefaultKeyAssignments(defaults);
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> lineCount(0, 3 * kKeyCount + 30);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int lines = round == 0 ? 3 * kKeyCount + 30 : lineCount(rng);
    std::string contents;
    KeyAssignment expected[kKeyCount];
    std::copy(defaults, defaults + kKeyCount, expected);
    for (int line = 0; line < lines; ++line) {
      const KeyLine made = randomKeyLine(rng, line % 3 == 2);
      contents += made.text + (line % 2 ? "\r\n" : "\n");
      if (line / 3 >= kKeyCount) continue;
      KeyAssignment& entry = expected[line / 3];
      (line % 3 == 0   ? entry.command
       : line % 3 == 1 ? entry.prefixedCommand
                       : entry.characters) = made.value;
    }
    writeAll(path, contents);
    GuardedTable table;
    loadKeyAssignmentsFrom(path.c_str(), table.entries);
    EXPECT_TRUE(table.guardIntact());
    for (int k = 0; k < kKeyCount; ++k)
      EXPECT_TRUE(sameEntry(table.entries[k], expected[k])) << "key " << k;

    ASSERT_EQ(saveKeyAssignmentsTo(copy.c_str(), table.entries), 1);
    GuardedTable again;
    loadKeyAssignmentsFrom(copy.c_str(), again.entries);
    for (int k = 0; k < kKeyCount; ++k)
      EXPECT_TRUE(sameEntry(again.entries[k], table.entries[k])) << "key " << k;
  }
}

// Any bytes at all: nothing beyond the table is written, and what was
// read is written back and read back the same.
TEST(ShellRandomInput, KeyFileOfRandomBytes) {
  TempFolder folder;
  const std::string path = folder / "QOR.KEY";
  const std::string copy = folder / "COPY.KEY";
  std::mt19937 rng(4321);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::string contents;
    for (int line = 0; line < 300; ++line) contents += randomBytes(rng, 300, true) + "\r\n";
    writeAll(path, contents);
    GuardedTable table;
    loadKeyAssignmentsFrom(path.c_str(), table.entries);
    EXPECT_TRUE(table.guardIntact());
    ASSERT_EQ(saveKeyAssignmentsTo(copy.c_str(), table.entries), 1);
    const std::string written = readAll(copy);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3 * kKeyCount);
    GuardedTable again;
    loadKeyAssignmentsFrom(copy.c_str(), again.entries);
    for (int k = 0; k < kKeyCount; ++k)
      EXPECT_TRUE(sameEntry(again.entries[k], table.entries[k])) << "key " << k;
  }
}

TEST(ShellRandomInput, StoredPasswordsAndHeaders) {
  std::mt19937 rng(99);
  for (int round = 0; round < 2000; ++round) {
    std::string stored = randomBytes(rng, 200, false);
    if (round % 2 == 0) stored.insert(0, 1, kPasswordMarker);
    char plain[80];
    unscramblePassword(plain, stored.c_str(), sizeof plain);
    EXPECT_LT(std::strlen(plain), sizeof plain);
    std::string decoded(stored.size() + 1, '\0');
    decodeBackslashEscapes(decoded.data(), stored.c_str());
    EXPECT_LE(std::strlen(decoded.c_str()), stored.size());
    char encoded[80];
    encodeBackslashEscapes(encoded, stored.c_str(), sizeof encoded);
    char clean[300];
    cleanFileName(clean, stored.c_str());
    EXPECT_LE(std::strlen(clean), 256u);
    char trimmed[256];
    copyTrimmedPath(trimmed, stored.c_str());
  }
}

TEST(ShellRandomInput, TextFileLinesInEverySize) {
  TempFolder folder;
  std::string path = folder / "R.TXT";
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    std::string contents = randomBytes(rng, 5000, true);
    writeAll(path, contents);
    TextFile file;
    ASSERT_EQ(file.openRead(path.c_str()), 1);
    std::uniform_int_distribution<int> sizes(1, 300);
    int calls = 0;
    for (; calls < 20000; ++calls) {
      int size = sizes(rng);
      std::string buffer(static_cast<size_t>(size) + 1, 'X');
      int count = file.readLine(buffer.data(), size, round % 2);
      EXPECT_LE(count, size);
      EXPECT_EQ(buffer[static_cast<size_t>(size)], 'X');  // nothing beyond the size
      if (count == 0) break;
    }
    EXPECT_LE(calls, static_cast<int>(contents.size()) + 1);  // every call took a byte
  }
}

}  // namespace
