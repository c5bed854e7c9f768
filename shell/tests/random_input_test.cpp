// Readers of outside input fed random bytes: the key file, stored
// passwords, header escapes and file names must neither overrun nor hang.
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

TEST(ShellRandomInput, KeyFileOfRandomLines) {
  TempFolder folder;
  std::string path = folder / "QOR.KEY";
  std::mt19937 rng(1234);
  for (int round = 0; round < 50; ++round) {
    std::string contents;
    for (int line = 0; line < 300; ++line) contents += randomBytes(rng, 300, true) + "\r\n";
    writeAll(path, contents);
    KeyAssignment table[kKeyCount];
    loadKeyAssignmentsFrom(path.c_str(), table);
    SUCCEED();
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
