// qorhostemu transit on its own: its first line as a receiver, byte for
// byte, and its usage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// Runs the emulator with its standard input at its end.
Ran runEmulator(const std::string& arguments) {
  const std::string command =
      std::string(QOR_BIN_DIR) + "/qorhostemu transit " + arguments + " </dev/null 2>/dev/null";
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

TEST(HostTransIt, AReceiverOffersAWindowOfFourAndGThenEndsWithTheLine) {
  const Ran ran = runEmulator("receive .");
  EXPECT_EQ(ran.out, "\x31\x30\x30\x30\x45\x60\x41\x37\x30\x4A\x4C\r");
  EXPECT_EQ(ran.status, 1);
}

TEST(HostTransIt, AnOfferWithoutGHoldsOnlyTheWindow) {
  // 02 00 00 57 04 and their sum 5D.
  const Ran ran = runEmulator("--no-g receive .");
  EXPECT_EQ(ran.out, "\x30\x50\x30\x30\x45\x60\x41\x4D\r");
  EXPECT_EQ(ran.status, 1);
}

TEST(HostTransIt, BadUsageExitsWithTwo) {
  EXPECT_EQ(runEmulator("").status, 2);
  EXPECT_EQ(runEmulator("--bogus 1 send x").status, 2);
  EXPECT_EQ(runEmulator("receive").status, 2);
}

}  // namespace
