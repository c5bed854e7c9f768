// The texts of the Japanese library are the source's texts as iconv
// converts them to CP932: the compiler's conversion agrees with a peer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "libraries.h"
#include "template_reader.h"

namespace qor::resources::testing {
namespace {

namespace fs = std::filesystem;

// The output of a command, or nothing when it fails.
bool runCommand(const std::string& command, std::string& output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A text as the source writes it between its quotes.
std::string sourceForm(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) && i + 1 < text.size()) {
      out += text.substr(i++, 2);  // a pair's second byte may be '\\'
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\a':
        out += "\\a";
        break;
      default:
        out += c;
    }
  }
  return out;
}

TEST(ResCp932Peer, LibraryTextsMatchIconvConversionOfTheSources) {
  if (std::system("iconv --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "*** SKIPPED: iconv (Debian package libc-bin) is not installed ***";
  }
  std::string converted;
  for (const auto& entry : fs::directory_iterator(fs::path(QOR_TEST_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".qres") continue;
    std::string output;
    ASSERT_TRUE(runCommand("iconv -f UTF-8 -t CP932 '" + entry.path().string() + "'", output))
        << entry.path();
    converted += output;
  }
  ASSERT_FALSE(converted.empty());

  LoadedLibrary library(kJapanese);
  ASSERT_NE(library.module(), nullptr);
  int compared = 0;
  int doubleByte = 0;
  for (UINT block = 1; block <= 0x1000; ++block) {
    ResourceData data = findResourceData(library.module(), static_cast<WORD>(block), RT_STRING);
    if (data.data == nullptr) continue;
    for (UINT i = 0; i < 16; ++i) {
      std::string text = library.text((block - 1) * 16 + i);
      if (text.empty()) continue;
      // Each text stands quoted in the source, with its escapes.
      EXPECT_NE(converted.find('"' + sourceForm(text) + '"'), std::string::npos)
          << "text " << std::hex << (block - 1) * 16 + i << " differs from iconv's CP932";
      ++compared;
      if (static_cast<unsigned char>(text[0]) >= 0x80) ++doubleByte;
    }
  }
  EXPECT_GT(compared, 300);
  EXPECT_GT(doubleByte, 50);
}

}  // namespace
}  // namespace qor::resources::testing
