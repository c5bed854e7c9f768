// qorhostemu quickvan as a receiver, on a whole exchange given at once: its
// acknowledgements follow the window it answered, and its 'T' names the
// last block of the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Pads text with NULs to 129 bytes, which with two leading bytes and the sum makes 132, the same
// size as a block. The sum covers the leading 0x01 too. The text must not exceed 129 bytes, or the
// padding length wraps.
std::string commandPacket(const std::string& text) {
  std::string packet = std::string("\x01\x00", 2) + text + std::string(129 - text.size(), '\0');
  unsigned sum = 0;
  for (const char c : packet) sum += static_cast<unsigned char>(c);
  return packet + static_cast<char>(sum & 0xFF);
}

std::string block(int number, char fill) {
  std::string packet = "\x01";
  packet += static_cast<char>(number);
  packet += static_cast<char>(number ^ 0xFF);
  packet += std::string(128, fill);
  // The sum covers the 128 data bytes only. As they are equal, it is 0 for an even fill such as
  // 'b' (0x62) and 0x80 for an odd one such as 'c' (0x63).
  packet += static_cast<char>((128 * static_cast<unsigned char>(fill)) & 0xFF);
  return packet;
}

// The check byte has its high bit forced on, so it can't be mistaken for the closing CR. For 'P',
// 0x80 and "0" the sum is 0x102, cut to 0x02 and sent as 0x82.
std::string control(char type, unsigned sequence, const std::string& text = "") {
  unsigned sum = 0x02 + static_cast<unsigned char>(type) + sequence;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return std::string("\x02") + type + static_cast<char>(sequence) + text +
         static_cast<char>((sum & 0xFF) | 0x80) + "\r";
}

struct Ran {
  int status = -1;
  std::string out;
};

Ran runReceiver(const std::string& options, const std::string& input, const fs::path& folder) {
  const fs::path in = folder / "in";
  // The temporary stream closes at the end of this statement, so the input is complete on disk
  // before the command opens it.
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = std::string(QOR_BIN_DIR) + "/qorhostemu quickvan " + options +
                              " receive '" + folder.string() + "' <'" + in.string() +
                              "' 2>/dev/null";
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, n);
  const int raw = pclose(pipe);
  ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ran;
}

TEST(HostQuickVan, AReceiverAcknowledgesWithinTheWindowItAnsweredAndNamesTheLastBlock) {
  // Twelve blocks offered in a window of 30.
  std::string input = commandPacket("010300");
  // The NULs are added as separate characters because a literal would be cut at the first one. The
  // size 1536 is 12 blocks of 128.
  input += commandPacket(std::string("101w.bin") + '\0' + "1536" + '\0' + "20010203040506" + '\0');
  std::string file;
  for (int n = 1; n <= 12; ++n) {
    input += block(n, static_cast<char>('a' + n));
    file += std::string(128, static_cast<char>('a' + n));
  }
  // The literal is split because "\x0C0" would read the 0 as another hex digit. 0x0C is 12, the
  // last block, which the expected 'T' carries as 0x8C.
  input += commandPacket(
               "2\x0C"
               "0") +
           "\x04";
  // Each expected acknowledgement carries 0x80 plus the number of the next block: 0x85 follows
  // block 4. With a window of 8 only block 8 completes one; the last four blocks bring no 'A'
  // before the 'T'.
  const struct {
    int window;
    std::string acknowledgements;
  } cases[] = {
      {1, control('A', 0x82) + control('A', 0x83) + control('A', 0x84) + control('A', 0x85) +
              control('A', 0x86) + control('A', 0x87) + control('A', 0x88) + control('A', 0x89) +
              control('A', 0x8A) + control('A', 0x8B) + control('A', 0x8C) + control('A', 0x8D)},
      {4, control('A', 0x85) + control('A', 0x89) + control('A', 0x8D)},
      {8, control('A', 0x89)},
  };
  for (const auto& c : cases) {
    char pattern[] = "/tmp/qorhostemu-qv-XXXXXX";
    // mkdtemp writes the name into pattern, so each case needs a fresh array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string window =
        c.window < 10 ? "0" + std::to_string(c.window) : std::to_string(c.window);
    const Ran ran = runReceiver("--window " + std::to_string(c.window), input, folder);
    EXPECT_EQ(ran.status, 0) << c.window;
    // The whole output is compared, so an extra, missing or reordered acknowledgement fails the
    // case.
    EXPECT_EQ(ran.out, "\x15" + control('R', 0x80, "10" + window + "0") + control('P', 0x80, "0") +
                           c.acknowledgements + control('T', 0x8C, "0") + "\x06")
        << c.window;
    std::ifstream received(folder / "w.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(received), {}), file) << c.window;
    fs::remove_all(folder);
  }
}

}  // namespace
