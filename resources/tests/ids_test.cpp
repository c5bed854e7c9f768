// The command, key and text ids are written once, in 'define' rows of the
// resource sources: the build's generated header is what the resource
// compiler writes from them, the same on every run, and no C++ source of
// the shell or the terminal gives one of these ids a value of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The names the generated header defines (inline constexpr TYPE NAME = ...).
std::set<std::string> headerNames() {
  std::set<std::string> names;
  std::istringstream text(readFile(QOR_RES_IDS_HEADER));
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::string inlineWord, constexprWord, type, name;
    words >> inlineWord >> constexprWord >> type >> name;
    if (inlineWord == "inline" && constexprWord == "constexpr") names.insert(name);
  }
  return names;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The names a line gives a number: "constexpr ... NAME = 12" and
// "#define NAME 0x12" (a parenthesis may come before the number).
std::vector<std::string> numberedNames(const std::string& line) {
  std::vector<std::string> out;
  auto numberAt = [&line](size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '(')) ++at;
    return at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0;
  };
  for (size_t at = line.find("constexpr"); at != std::string::npos;
       at = line.find("constexpr", at + 1)) {
    size_t equals = line.find('=', at);
    if (equals == std::string::npos || line.compare(equals, 2, "==") == 0) continue;
    size_t end = equals;
    while (end > at && line[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > at && isWordChar(line[begin - 1])) --begin;
    if (begin < end && numberAt(equals + 1)) out.push_back(line.substr(begin, end - begin));
  }
  size_t define = line.find("#define ");
  if (define != std::string::npos) {
    size_t begin = line.find_first_not_of(' ', define + 8);
    size_t end = begin;
    while (end < line.size() && isWordChar(line[end])) ++end;
    if (begin != std::string::npos && begin < end && numberAt(end))
      out.push_back(line.substr(begin, end - begin));
  }
  return out;
}

bool isIdName(const std::string& name) {
  return name.rfind("CMD_", 0) == 0 || name.rfind("IDS_", 0) == 0;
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
  EXPECT_EQ(first.find(QOR_SOURCE_DIR), std::string::npos)
      << "the header names no path of this machine";
}

TEST(ResIds, TheHeaderHoldsTheCommandKeyAndTextIds) {
  const std::set<std::string> names = headerNames();
  for (const char* name :
       {"KEY_FIRST", "CMD_NONE", "CMD_PREFIX_KEY", "CMD_QUERY_ACTIVITY", "CMD_FOCUS_GAINED",
        "IDS_TRUE", "IDS_KEY_NAME_FIRST", "IDS_VERSION_TEXT", "SEND_TEXT_FILE_TITLE_ID"}) {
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
  std::vector<std::string> found;
  for (const char* folder : {"shell", "terminal"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QOR_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        for (const std::string& name : numberedNames(line)) {
          if (names.count(name) != 0 || isIdName(name)) {
            found.push_back(entry.path().lexically_relative(QOR_SOURCE_DIR).string() + ":" +
                            std::to_string(number) + ": " + name);
          }
        }
      }
    }
  }
  for (const std::string& place : found)
    ADD_FAILURE() << place << " (write it in resources/src/*.qres)";
}

}  // namespace
