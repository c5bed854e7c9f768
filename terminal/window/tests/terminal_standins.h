// Recording stand-ins for the panes and services a terminal window holds
// (terminal/panes.h, terminal/services.h): each call is one line of a
// shared transcript, and the activities they report are plain fields.
#pragma once

#include <string>
#include <vector>

#include "records/net_entry.h"
#include "terminal/panes.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"

namespace termtest {

using Transcript = std::vector<std::string>;

// The window may be null at construction, as in a fixture built before its window is open, but it
// must be set before abort() runs, which sends two commands to it.
struct FakeDialer final : DialerPane {
  FakeDialer(Transcript& t, TerminalWindow* w, HWND notices) : log(t), window(w), target(notices) {}
  void abort() override;
  HWND dialerWindow() override { return target; }
  bool holdsEntry(const NetEntry* entry) override;
  Transcript& log;
  TerminalWindow* window;
  HWND target;
  std::vector<const NetEntry*> entries;  // the entries of its request
};

// A test may set shown and searching directly, which leaves no line in the transcript; showPane()
// and hidePane() change shown and add one.
struct FakeBacklog final : BacklogPane {
  explicit FakeBacklog(Transcript& t) : log(t) {}
  bool isShown() override { return shown; }
  void showPane() override;
  void hidePane() override;
  bool searchRunning() override { return searching; }
  void setRecording(bool on) override;
  Transcript& log;
  bool shown = false;
  bool searching = false;
};

// isRunning() answers the plain field, so a test starts a macro by setting it; stop() clears it
// and is recorded.
struct FakeMacro final : MacroEngine {
  explicit FakeMacro(Transcript& t) : log(t) {}
  bool isRunning() override { return running; }
  void stop() override;
  void setHold(bool hold) override;
  LRESULT onCommand(UINT command, LPARAM lParam) override;
  Transcript& log;
  bool running = false;
};

// Keeps no state of its own. A redraw of the activity display appears as "bar letters", without
// saying which letters were drawn.
struct FakeBar final : CommandIconBar {
  explicit FakeBar(Transcript& t) : log(t) {}
  void drawActivity() override { log.push_back("bar letters"); }
  void startConnectionClock() override { log.push_back("bar clock start"); }
  void stopConnectionClock() override { log.push_back("bar clock stop"); }
  void iconNotice(UINT notice, UINT command) override;
  void destroyButtons() override { log.push_back("bar destroy buttons"); }
  void rebuildButtons() override { log.push_back("bar rebuild buttons"); }
  Transcript& log;
};

struct FakeLineEditor final : LineEditor {
  FakeLineEditor(Transcript& t, TerminalWindow* w) : log(t), window(w) {}
  void putChar(BYTE c) override;
  void close() override;
  Transcript& log;
  TerminalWindow* window;
};

// close() only tells the window, which then drops its cancelSelector pointer. The object belongs
// to the test and can be used again.
struct FakeSelector final : CancelSelector {
  FakeSelector(Transcript& t, TerminalWindow* w) : log(t), window(w) {}
  void relayout() override { log.push_back("selector relayout"); }
  void close() override;
  Transcript& log;
  TerminalWindow* window;
};

// Runs its transfer as one call that notes what the window shows meanwhile.
struct FakeTransfer final : TransferWindow {
  FakeTransfer(Transcript& t, TerminalWindow* w) : log(t), window(w) {}
  int download(int protocol, LPCSTR fileName, int autoStart) override;
  int upload(int protocol, LPCSTR fileName, int autoStart) override;
  void cancelTransfer() override { log.push_back("transfer cancel"); }
  // Common body of download() and upload(); the direction becomes the first word of the line.
  int run(const char* direction, int protocol, LPCSTR fileName, int autoStart);
  Transcript& log;
  TerminalWindow* window;
  // Handed back unchanged as the answer of the transfer, so a distinctive value such as 7 shows
  // that the window passes it on.
  int result = 0;
};

struct FakeStringBox final : StringBox {
  explicit FakeStringBox(Transcript& t) : log(t) {}
  void rebuild() override { log.push_back("string box rebuild"); }
  void relayout() override { log.push_back("string box relayout"); }
  Transcript& log;
};

struct FakeRecords final : SessionRecords {
  explicit FakeRecords(Transcript& t) : log(t) {}
  void writeAccessLog(int slot) override;
  void recordLastAccess(int32_t id) override;
  Transcript& log;
};

struct FakeDirectory final : Directory {
  explicit FakeDirectory(Transcript& t) : log(t) {}
  HWND openNetSelect() override;
  int openNetSelectAndConnect(LPCSTR name) override;
  Transcript& log;
  // The answer of openNetSelectAndConnect(), which is recorded but opens nothing.
  int created = 1;
};

struct FakeScripts final : LoginScripts {
  explicit FakeScripts(Transcript& t) : log(t) {}
  void addScript(LPCSTR text, bool oneShot) override;
  void runScripts() override { log.push_back("scripts run"); }
  void clearScripts() override { log.push_back("scripts clear"); }
  void cancelLoginScripts() override;
  bool loginScriptActive() override { return active; }
  void resumeScripts() override { log.push_back("scripts resume"); }
  void suspendScripts() override { log.push_back("scripts suspend"); }
  void newestFileName(LPSTR buffer, int size) override;
  void clearFileNames() override { log.push_back("file names clear"); }
  Transcript& log;
  // Cleared by cancelLoginScripts() only; clearScripts() is recorded but leaves it as it was.
  bool active = false;
  // Copied out by newestFileName() within the size the caller gives, and that size is recorded
  // too.
  std::string newest;
};

struct FakeCaptureLog final : CaptureLog {
  explicit FakeCaptureLog(Transcript& t) : log(t) {}
  void start(LPCSTR nameTemplate) override;
  void stop() override { log.push_back("log stop"); }
  void write(LPCSTR text) override;
  void logName(LPSTR buffer, int size) override;
  Transcript& log;
  // What logName() copies into the caller's buffer; start() does not change it.
  std::string path;
};

// Every pane and service of one window, installed in it (and the makers
// and program-wide services) by install(), taken out by remove().
struct StandIns {
  // Must stay the first member: members are initialised in declaration order, and the fakes below
  // bind a reference to it. A copied StandIns would still have fakes writing to the log of the
  // original.
  Transcript log;
  FakeBacklog backlog{log};
  FakeMacro macro{log};
  FakeBar bar{log};
  FakeStringBox stringBox{log};
  FakeRecords records{log};
  FakeDirectory directory{log};
  FakeScripts scripts{log};
  FakeCaptureLog captureLog{log};
  // What the makers hand out; null makes the maker fail.
  FakeDialer* nextDialer = nullptr;
  // The maker hands out the same object at each call and gives up no ownership, so what it points
  // to must outlive its use by the window.
  FakeSelector* nextSelector = nullptr;
  FakeTransfer* nextTransfer = nullptr;
  DialRequest* dialRequest = nullptr;  // the request the dialler maker got

  // Stores addresses of this object's members in the window and the globals, so it must stay alive
  // and unmoved until remove().
  void install(TerminalWindow* w);
  // Static, as it only clears pointers and globals; the transcript and the state of the fakes
  // survive it, and a second call does no harm.
  static void remove(TerminalWindow* w);
  // The transcript so far, emptied.
  Transcript take();
};

}  // namespace termtest
