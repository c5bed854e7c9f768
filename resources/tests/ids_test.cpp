// The command, key and text ids are written once, in 'define' rows of the
// resource sources: the build's generated header is what the resource
// compiler writes from them, the same on every run, and no C++ source of
// the shell or the terminal gives one of these ids a value of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resource_ids.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, '|');) out.push_back(item);
  return out;
}

// Runs the compiler's header mode on the build's sources; its status.
int writeHeader(const fs::path& out) {
  std::string command = std::string("'") + QOR_PYTHON + "' '" + QOR_RES_COMPILER + "' --header '" +
                        out.string() + "'";
  for (const std::string& source : split(QOR_RES_SOURCE_LIST)) command += " '" + source + "'";
  int status = std::system((command + " 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names the generated header defines.
std::set<std::string> headerNames() {
  std::set<std::string> names;
  const std::string text = readFile(QOR_RES_IDS_HEADER);
  const std::regex row(R"(inline constexpr \w+ (\w+) = )");
  for (std::sregex_iterator i(text.begin(), text.end(), row), end; i != end; ++i) {
    names.insert((*i)[1]);
  }
  return names;
}

TEST(ResIds, TheBuildsHeaderIsWhatTheCompilerWritesEveryTime) {
  const fs::path folder = fs::temp_directory_path() / ("qor-ids-" + std::to_string(getpid()));
  fs::create_directories(folder);
  ASSERT_EQ(writeHeader(folder / "first.h"), 0);
  ASSERT_EQ(writeHeader(folder / "second.h"), 0);
  const std::string first = readFile(folder / "first.h");
  fs::remove_all(folder);
  EXPECT_EQ(first, readFile(QOR_RES_IDS_HEADER)) << "the build's resource_ids.h is out of date";
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first.find(QOR_SOURCE_DIR), std::string::npos) << "the header names no path of this machine";
}

TEST(ResIds, TheHeaderHoldsTheCommandKeyAndTextIds) {
  const std::set<std::string> names = headerNames();
  for (const char* name : {"KEY_FIRST", "CMD_NONE", "CMD_PREFIX_KEY", "CMD_QUERY_ACTIVITY",
                           "CMD_FOCUS_GAINED", "IDS_TRUE", "IDS_KEY_NAME_FIRST", "IDS_VERSION_TEXT",
                           "SEND_TEXT_FILE_TITLE_ID"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  // The ids the resources refer to keep their values.
  static_assert(KEY_FIRST == 0x3001 && CMD_NONE == 0x0500 && CMD_SESSION_FIRST == 0x0900);
  static_assert(IDS_TRUE == 17664 && IDS_VERSION_TEXT == 20480 && IDS_KEY_NAME_FIRST == 0x6801);
}

// A C++ definition that gives one of the ids (or any CMD_ or IDS_ name) a
// number: such an id belongs in a 'define' row of resources/src/*.qres.
TEST(ResIds, NoShellOrTerminalSourceGivesAnIdAValueOfItsOwn) {
  const std::set<std::string> names = headerNames();
  const std::regex definition(
      R"((?:constexpr[\w\s:]*?\b|#define\s+)(\w+)\s*=?\s*(?:\(\s*)?(?:0[xX][0-9A-Fa-f]+|\d+)[uUlL]*\b)");
  const std::regex idName(R"((CMD|IDS)_\w+)");
  std::vector<std::string> found;
  for (const char* folder : {"shell", "terminal"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QOR_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        for (std::sregex_iterator i(line.begin(), line.end(), definition), end; i != end; ++i) {
          const std::string name = (*i)[1];
          if (names.count(name) != 0 || std::regex_match(name, idName)) {
            found.push_back(entry.path().lexically_relative(QOR_SOURCE_DIR).string() + ":" +
                            std::to_string(number) + ": " + name);
          }
        }
      }
    }
  }
  for (const std::string& place : found) ADD_FAILURE() << place << " (write it in resources/src/*.qres)";
}

}  // namespace
