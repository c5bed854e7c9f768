/*
 * Runs assembled macros in an engine window and records what the engine asks of its owner window.
 * The constructor creates the owner first and then the engine on it; run() assembles a source,
 * writes it to a file and loads that, and feed() and ticks() drive it further with received bytes
 * and timer messages. Commands sent to the owner arrive in ownerProc, which logs each as a line of
 * text and answers from the harness's reply tables. takeLog() and sends() return that log as one
 * string and empty it.
 */
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "macro/assembler.h"
#include "resource_ids.h"
#include "win/testing.h"

namespace {

// The window procedure finds its harness through this pointer, so only one harness may exist at a
// time.
EngineHarness* current = nullptr;

const std::map<UINT, const char*>& names() {
  static const std::map<UINT, const char*> table{
      {CMD_MACRO_STARTED, "STARTED"},
      {CMD_MACRO_ENDED, "ENDED"},
      {CMD_SEND_STRING_NO_DELAY, "SEND"},
      {CMD_SHOW_TEXT, "SHOW"},
      {CMD_SEND_TEXT_FILE, "SEND_FILE"},
      {CMD_LOG_START, "LOG_START"},
      {CMD_LOG_STOP, "LOG_STOP"},
      {CMD_LOG_WRITE, "LOG_WRITE"},
      {CMD_DISPLAY_ON, "DISPLAY_ON"},
      {CMD_DISPLAY_OFF, "DISPLAY_OFF"},
      {CMD_GET_LOG_NAME, "GET_LOG_NAME"},
      {CMD_GET_ENTRY_PASSWORD, "GET_PASSWORD"},
      {CMD_CONNECT_BY_NAME, "CONNECT"},
      {CMD_QUERY_CARRIER, "CARRIER"},
      {CMD_QUERY_DSR, "DSR"},
      {CMD_GET_RECENT_FILE_NAME, "GET_RECENT"},
      {CMD_GET_ENTRY_NAME, "GET_ENTRY"},
      {CMD_GET_ENTRY_USERID, "GET_USER_ID"},
      {CMD_GET_LAST_ACCESS, "GET_LAST_ACCESS"},
      {CMD_BACKLOG_SHOW, "BACKLOG_SHOW"},
      {CMD_BACKLOG_HIDE, "BACKLOG_HIDE"},
      {CMD_BACKLOG_RECORD_ON, "BACKLOG_RECORD_ON"},
      {CMD_BACKLOG_RECORD_OFF, "BACKLOG_RECORD_OFF"},
      {CMD_LINE_EDITOR, "EDITOR"},
      {CMD_LINE_EDITOR_CLOSE, "EDITOR_CLOSE"},
      {CMD_SCRIPTS_RESUME, "SCRIPTS_RESUME"},
      {CMD_SCRIPTS_SUSPEND, "SCRIPTS_SUSPEND"},
      {CMD_CLEAR_RECENT_FILE_NAMES, "CLEAR_RECENT"},
      {CMD_SET_LINE_FORMAT, "LINE_FORMAT"},
      {CMD_CLOSE, "CLOSE"},
      {CMD_HANG_UP, "HANG_UP"},
      {CMD_MACRO_PAUSE, "PAUSE"},
      {CMD_MACRO_RESUME, "RESUME"},
      {CMD_MACRO_DEBUG_CLOSED, "DEBUG_CLOSED"},
  };
  return table;
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || current == nullptr) {
    return DefWindowProc(window, message, wParam, lParam);
  }
  const UINT id = LOWORD(wParam);
  std::string line;
  auto name = names().find(id);
  if (name != names().end()) {
    line = name->second;
  } else if (id >= CMD_UPLOAD_FILE_FIRST && id < CMD_UPLOAD_FILE_FIRST + 32) {
    line = "UPLOAD " + std::to_string(id - CMD_UPLOAD_FILE_FIRST);
  } else if (id >= CMD_DOWNLOAD_FILE_FIRST && id < CMD_UPLOAD_FILE_FIRST) {
    // The download range has no size of its own: it ends where the upload ids begin.
    line = "DOWNLOAD " + std::to_string(id - CMD_DOWNLOAD_FILE_FIRST);
  } else {
    line = "CMD " + std::to_string(id);
  }
  auto text = current->textReplies.find(id);
  if (text != current->textReplies.end()) {
    // Here lParam is the sender's output buffer, so it is filled and not logged. The reply and its
    // terminating NUL must fit in it.
    std::strcpy(reinterpret_cast<char*>(lParam), text->second.c_str());
  } else if (id == CMD_SET_LINE_FORMAT) {
    const auto* f = reinterpret_cast<const BYTE*>(lParam);
    line += " " + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]);
  } else if (lParam != 0 && id != CMD_CLOSE) {
    line += " " + std::string(reinterpret_cast<const char*>(lParam));
  }
  // Logged before the engine is called, so that commands it sends in response come after the
  // request.
  current->log.push_back(line);
  // The debugger's requests go on to the engine, as a terminal window
  // passes them.
  if ((id == CMD_MACRO_PAUSE || id == CMD_MACRO_RESUME || id == CMD_MACRO_DEBUG_CLOSED) &&
      current->engine != nullptr) {
    current->engine->onCommand(id, lParam);
  }
  auto reply = current->replies.find(id);
  return reply != current->replies.end() ? reply->second : 0;
}

}  // namespace

EngineHarness::EngineHarness() {
  current = this;
  // A window class is registered once per process; a second RegisterClass under the same name
  // would fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = "QorMacroTestOwner";
    RegisterClass(&wc);
    registerDefaultClass();  // as the program does at its start
    registered = true;
  }
  SetMessageBoxPresenter(RecordMessageBox);
  // Drops records left over from an earlier test.
  TakeMessageBoxRecords();
  owner = CreateWindow("QorMacroTestOwner", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                       nullptr, nullptr);
  engine = MacroEngineWindow::createEngine(owner, 1);
}

EngineHarness::~EngineHarness() {
  // Destroyed while `current` is still set, so commands arriving during the teardown still reach
  // the log.
  if (owner != nullptr) DestroyWindow(owner);
  current = nullptr;
}

bool EngineHarness::run(const std::string& source, const std::string& name) {
  MacroAssembly assembly = assembleMacro(source);
  if (!assembly.errors.empty()) {
    ADD_FAILURE() << assembly.errors.front();
    return false;
  }
  const std::string file = path(name + ".mbc");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // load() is given its name.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(assembly.bytes.data()),
             std::streamsize(assembly.bytes.size()));
  engine->load(file.c_str(), nullptr);
  return true;
}

void EngineHarness::feed(const std::string& bytes) {
  for (char c : bytes) engine->onReceivedChar(uint8_t(c));
}

void EngineHarness::ticks(int count) {
  // SendMessage returns only after the message is handled, so ticks need neither real time nor a
  // message loop.
  for (int i = 0; i < count; ++i) SendMessage(engine->window(), WM_TIMER, 0, 0);
}

std::string EngineHarness::takeLog() {
  std::string out;
  for (const std::string& line : log) out += (out.empty() ? "" : "|") + line;
  log.clear();
  return out;
}

std::string sends(EngineHarness& h) {
  std::string out;
  bool first = true;
  for (const std::string& line : h.log) {
    // The blank after SEND keeps SEND_FILE lines out. Lines skipped here are lost too, as the
    // whole log is cleared below.
    if (line.rfind("SEND ", 0) != 0) continue;
    out += (first ? "" : "|") + line.substr(5);
    // A flag and not out.empty(), since the first text sent may itself be empty and still needs
    // its separator.
    first = false;
  }
  h.log.clear();
  return out;
}

std::string readAll(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
