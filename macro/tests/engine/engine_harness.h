// A macro engine under a recording owner window: each request the engine
// sends is one line of the owner's log, replies come from a table, and
// the test feeds received bytes and ticks as events.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "macro/engine.h"
#include "testsupport/temp_folder.h"

class EngineHarness {
 public:
  EngineHarness();
  ~EngineHarness();

  // Assembles the source into NAME.mbc in the test folder and loads it;
  // false when the source does not assemble.
  bool run(const std::string& source, const std::string& name = "t");
  void feed(const std::string& bytes);
  void ticks(int count);
  // Slots by their readable names' numbers: 0 for $A ...
  std::string slot(uint8_t slot) const { return engine->slotValue(slot); }
  std::string takeLog();
  std::string path(const std::string& name) const { return folder / name; }

  MacroEngineWindow* engine = nullptr;
  HWND owner = nullptr;
  std::vector<std::string> log;
  std::map<UINT, LRESULT> replies;
  std::map<UINT, std::string> textReplies;
  qor::testing::TempFolder folder{"qormacro"};
};

// The texts the engine sent since the last call, joined with "|" ("SEND "
// lines of the log without that word); empties the log.
std::string sends(EngineHarness& h);

// The whole of a file; empty when it cannot be read.
std::string readAll(const std::string& path);
