// qordialog run from a test over its own home folder and registry store:
// the exit status, what it printed, and its dumps read back by control id.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"

// Starts the dialog program as a child process with a list of action words, captures its two
// output streams in files and parses the tab-separated control listings it prints. The fixture
// points the child at a temporary folder through environment variables, which posix_spawn passes
// on via environ. That folder lives as long as one test, so successive runs within a test see what
// earlier runs stored.
extern char** environ;

namespace qordialog_run {

using Words = std::vector<std::string>;

inline constexpr int kExitCancel = 0;
inline constexpr int kExitOk = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStillOpen = 3;
inline constexpr int kRunLimitMs = 120000;

struct Outcome {
  // Stays -1 when the child could not be started or was ended by a signal, so it matches none of
  // the exit codes above.
  int status = -1;
  std::string out;
  std::string err;
};

// One control of a dump: enabled, visible, value.
struct Control {
  bool enabled = false;
  bool visible = false;
  std::string value;
  bool focused = false;  // it has the keyboard focus
};
using Dump = std::map<int, Control>;

// The dumps printed, in order (labels, id 65535, left out).
inline std::vector<Dump> dumpsOf(const std::string& out) {
  // The last element is the dump being filled, and an empty line closes it by adding a new one.
  // Two dumps, each followed by an empty line, give three elements. The final pop_back drops the
  // third, along with any text printed after the last empty line.
  std::vector<Dump> dumps(1);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      dumps.emplace_back();
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // getline yields no cell after a trailing tab, so a row with an empty value and no focus mark
    // may have just three fields; hence the size checks below.
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 3) continue;
    const int id = std::stoi(fields[0]);
    if (id == 65535) continue;
    dumps.back()[id] = {fields[1] == "enabled", fields[2] == "visible",
                        fields.size() > 3 ? fields[3] : "",
                        fields.size() > 4 && fields[4] == "focus"};
  }
  dumps.pop_back();
  return dumps;
}

class QordialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  void TearDown() override {
    unsetenv("QORDIR");
    unsetenv("QOR_REGISTRY_FILE");
  }
  Outcome run(const Words& arguments) {
    qor::testing::TimeLimit limit(kRunLimitMs);
    Words words{QORDIALOG_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change until the spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = folder_ / "stdout";
    const std::string err = folder_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    const int started =
        posix_spawn(&pid, QORDIALOG_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return outcome;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    // Read only after waitpid, when the child has finished writing; the next run truncates both
    // files.
    outcome.out = qor::testing::contentsOf(out);
    outcome.err = qor::testing::contentsOf(err);
    return outcome;
  }
  // The controls as a fresh start of the dialog fills them.
  Dump freshDump(const std::string& name, const Words& more = {}) {
    Words words{name};
    words.insert(words.end(), more.begin(), more.end());
    // Comes last so that the dump shows the state after the actions in more.
    words.push_back("dump");
    const Outcome outcome = run(words);
    EXPECT_EQ(outcome.status, kExitStillOpen) << outcome.err;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    return dumps.empty() ? Dump{} : dumps.back();
  }
  std::string storeBytes() { return qor::testing::contentsOf(folder_ / "registry"); }

  qor::testing::TempFolder folder_{"qordialog"};
};

}  // namespace qordialog_run
