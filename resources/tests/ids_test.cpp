// The command, key, text, dialog control and help keyword ids are written
// once, in 'define' rows of the resource sources: the build's generated
// header is what the resource compiler writes from them, the same on every
// run; no C++ source of the program gives one of these ids a value of its
// own, and no template or program source writes a control's number that
// the control ids' table (controls.qres) holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
  for (const char* prefix : {"CMD_", "IDS_", "IDC_", "IDH_"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The folders of the program's windows and dialogs.
constexpr const char* kProgramFolders[] = {"shell",     "terminal", "settings",
                                           "directory", "macro",    "tools"};

bool inTestFolder(const fs::path& path) {
  for (const fs::path& part : path)
    if (part == "tests") return true;
  return false;
}

std::string place(const fs::path& path, int line) {
  return path.lexically_relative(QOR_SOURCE_DIR).string() + ":" + std::to_string(line);
}

// A number as the resource sources and C++ write it (decimal or 0x), else -1.
long numberValue(const std::string& text) {
  if (text.empty()) return -1;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  for (size_t i = start; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (hex ? std::isxdigit(c) == 0 : std::isdigit(c) == 0) return -1;
  }
  if (start == text.size() || text.size() - start > 8) return -1;
  return std::stol(text.substr(start), nullptr, hex ? 16 : 10);
}

// The control ids' table: each row's number, and every number from a
// NAME_FIRST row to its NAME_LAST row (the runs templates write as
// NAME_FIRST+n).
struct ControlTable {
  fs::path path;
  std::set<long> numbers;
};

ControlTable controlTable() {
  ControlTable table;
  for (const std::string& source : split(QOR_RES_SOURCE_LIST))
    if (fs::path(source).filename() == "controls.qres") table.path = source;
  std::map<std::string, long> rows;
  std::ifstream in(table.path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, name, value;
    words >> word >> name >> value;
    if (word != "define") continue;
    const long number = numberValue(value);
    if (number >= 0) rows[name] = number;
  }
  for (const auto& [name, number] : rows) {
    table.numbers.insert(number);
    const size_t suffix = name.rfind("_FIRST");
    if (suffix == std::string::npos || suffix + 6 != name.size()) continue;
    auto last = rows.find(name.substr(0, suffix) + "_LAST");
    if (last == rows.end()) continue;
    for (long n = number; n <= last->second; ++n) table.numbers.insert(n);
  }
  return table;
}

// The integer literals of a line of C++ (digits not inside a name).
std::vector<std::string> literals(const std::string& line) {
  std::vector<std::string> out;
  for (size_t at = 0; at < line.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(line[at])) == 0) continue;
    if (at > 0 && (isWordChar(line[at - 1]) || line[at - 1] == '.')) {
      while (at < line.size() && isWordChar(line[at])) ++at;
      continue;
    }
    size_t end = at;
    while (end < line.size() && isWordChar(line[end])) ++end;
    std::string literal = line.substr(at, end - at);
    while (!literal.empty() && std::strchr("uUlL", literal.back()) != nullptr) literal.pop_back();
    out.push_back(literal);
    at = end;
  }
  return out;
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

// A C++ definition that gives one of the ids (or any CMD_, IDS_, IDC_ or
// IDH_ name) a number: such an id belongs in a 'define' row of
// resources/src/*.qres.
TEST(ResIds, NoProgramSourceGivesAnIdAValueOfItsOwn) {
  const std::set<std::string> names = headerNames();
  std::vector<std::string> found;
  for (const char* folder : {"shell", "terminal", "settings", "directory"}) {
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

TEST(ResIds, TheControlTableHoldsTheDialogsControls) {
  const ControlTable table = controlTable();
  ASSERT_FALSE(table.path.empty()) << "controls.qres is not among the resource sources";
  // Stored scripts and the dialogs' tests name controls by these numbers.
  static_assert(IDC_ENTRY_NAME == 8213 && IDC_PORT_STRING_BOX == 2332 &&
                IDC_PORT_PARITY_FIRST == 8193 && IDC_BROWSE_PLACE == 8332);
  static_assert(IDC_STRING_BOX_TEXT_LAST == 8242 && IDC_STARTUP_SWITCH_LAST == 8299);
  static_assert(IDH_BACKLOG_SETTINGS == 0x6400 && IDH_SMART_ICON_SETTINGS == 0x640F);
  for (long number : {2332L, 8193L, 8202L, 8213L, 8230L, 8248L, 8273L, 8299L, 8305L, 8324L, 8332L})
    EXPECT_EQ(table.numbers.count(number), 1u) << number;
  EXPECT_EQ(table.numbers.count(8192), 0u);
}

// A control's number is written once, in the table: a template names the
// control (the compiler refuses a number there, and a 'define' of an IDC_
// name elsewhere would be a second table), and the program's C++ outside
// its tests uses the generated name.  The tests keep the numbers, which
// the stored scripts use.
TEST(ResIds, NoTemplateOrProgramSourceWritesAControlNumber) {
  const ControlTable table = controlTable();
  ASSERT_FALSE(table.numbers.empty());
  std::vector<std::string> found;
  for (const std::string& source : split(QOR_RES_SOURCE_LIST)) {
    if (fs::path(source) == table.path) continue;
    std::ifstream in(source);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::istringstream words(line);
      std::string word, kind, id;
      words >> word >> kind >> id;
      if (word == "control" && numberValue(id.substr(0, id.find('+'))) >= 0)
        found.push_back(place(source, number) + ": control id " + id);
      if (word == "define" && kind.rfind("IDC_", 0) == 0)
        found.push_back(place(source, number) + ": " + kind + " defined outside the table");
    }
  }
  for (const char* folder : kProgramFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QOR_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if ((extension != ".h" && extension != ".cpp") || inTestFolder(entry.path())) continue;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        for (const std::string& literal : literals(line)) {
          if (table.numbers.count(numberValue(literal)) != 0)
            found.push_back(place(entry.path(), number) + ": " + literal);
        }
      }
    }
  }
  for (const std::string& where : found)
    ADD_FAILURE() << where
                  << " (a control's number: use its name from resources/src/controls.qres)";
}

}  // namespace
