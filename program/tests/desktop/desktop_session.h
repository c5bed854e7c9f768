// A desktop for the program's tests: an Xvfb server with the openbox
// window manager, the X tools that act as a person at its keyboard
// (xdotool) and read its state (xprop, xwininfo), screenshots of the whole
// screen (read from the server, saved as PNG), and the program started on
// it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

// Polls `done` until it holds or limitMs pass; whether it held.
bool waitUntil(const std::function<bool()>& done, int limitMs);

// The screen as the server holds it: 0xRRGGBB pixels, row by row.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A window's rectangle on the screen.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Desktop {
 public:
  // Starts the server on a display number it picks and the window manager
  // with `home` as its home folder; ready() once the manager runs.
  explicit Desktop(const std::string& home);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  // Runs an X tool on this display; its standard output.
  std::string output(const std::string& commandLine) const;
  // The same; whether it succeeded.
  bool run(const std::string& commandLine) const;

  // The managed windows of a process, and the first of them whose title
  // holds `title` (empty while there is none).
  std::vector<std::string> windowsOf(pid_t pid) const;
  std::string windowOf(pid_t pid, const std::string& title) const;
  // The managed windows, bottom of the stacking order first.
  std::vector<std::string> stacking() const;
  // The window a window is transient for, empty without one.
  std::string transientFor(const std::string& window) const;
  // The client area and the window manager's frame around it.
  Area clientArea(const std::string& window) const;
  Area frameArea(const std::string& window) const;
  // The window that has the keyboard focus.
  std::string focus() const;
  // Activates the window and waits until it has the keyboard focus.
  bool focusWindow(const std::string& window) const;

  // Puts a key symbol on a spare key of the keyboard map, for good (the
  // program started afterwards knows it from its first key); whether there
  // was a spare key.
  bool mapKeySymbol(unsigned long keySymbol) const;

  // The screen now (empty when it could not be read).
  ScreenPixels grab() const;
  // Saves the screen as PNG in the test's picture folder
  // (QOR_TEST_PNG_DIR, else a folder beside the test program), named after
  // the test and the step.
  void screenshot(const std::string& step) const;

 private:
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string display_;
  bool ready_ = false;
};

// The program's test variant on the desktop, ended and reaped with the
// object.
class Program {
 public:
  Program(const Desktop& desktop, const std::string& home,
          const std::vector<std::pair<std::string, std::string>>& variables);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the program to end: its exit status (as waitpid gives it,
  // again on later calls), or -1 when it still runs after limitMs.
  int waitForExit(int limitMs);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// The screen's rows as the test variant wrote them last (empty before
// any).
std::vector<std::string> screenRows(const std::string& dumpPath);

// Values of the terminal's key in the registry store the program reads
// (QOR_REGISTRY_FILE): a DWORD, a text (yes-no values are read from text),
// and a DWORD the program left there (-1 without one).
void storeValue(const std::string& key, const char* name, unsigned long value);
void storeText(const std::string& key, const char* name, const char* text);
long storedValue(const std::string& key, const char* name);

// What a desktop test says when an X tool it needs is missing (the tool
// and its Debian package), empty when all are there.
std::string missingTool();

// Whether a status from waitForExit is a normal exit with 0.
bool exitedWithZero(int status);

// A peer program started from its words, ended with the object.
struct Peer {
  pid_t pid = -1;
  explicit Peer(const std::vector<std::string>& words);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
};

// ---- Pointing and reading, for the scenarios -------------------------------------------
// Moves the mouse to (x, y) of a window's client area and clicks `button`
// (1 left, 3 right); whether the tool ran.
bool clickAt(const Desktop& desktop, const std::string& window, int x, int y, int button = 1);
// Whether any row of the test variant's screen dump holds `text`.
bool screenHasText(const std::string& dumpPath, const std::string& text);
// The first window of the process that is not among `known`, once there
// is one; empty when none came within limitMs or `giveUp` held first.
std::string newWindowOf(const Desktop& desktop, pid_t pid, const std::vector<std::string>& known,
                        int limitMs, const std::function<bool()>& giveUp = {});

// The shown children of the root window: the window manager's frames and
// the windows it does not manage (menus, dropped lists), bottom first.
std::vector<std::string> shownTopWindows(const Desktop& desktop);

}  // namespace desktop

namespace desktop {

// One line of the test variant's controls' dump (QOR_CONTROLS_DUMP): a
// shown window of the program, a control, a menu item that shows, or a
// row of a dropped combo box list, with its rectangle on the screen.
struct Shown {
  std::string kind;         // "window", "control", "menu" or "row"
  unsigned long owner = 0;  // window: itself; control: its dialog; menu: the bar's window, 0
  int position = 0;         // menu: the item's position; row: its index
  int id = 0;               // control: its id; menu: the command (-1 a popup)
  std::string className;    // window and control
  Area area;
  long state = 0;  // window: enabled; control: a button's check, a combo box's row
  std::string text;
};

struct ControlsDump {
  std::vector<Shown> lines;
  // The lines of a kind.
  std::vector<Shown> all(const std::string& kind) const;
  // The enabled dialog (the one a person works in); kind empty without.
  Shown dialog() const;
  // The dialog's control with an id; kind empty without.
  Shown control(unsigned long dialog, int id) const;
};

// Asks the program for its controls through the pipe beside the dump
// (made here) and reads the answer.
class ControlsProbe {
 public:
  explicit ControlsProbe(const std::string& path);
  const std::string& path() const { return path_; }
  // The program's answer; false when none came within limitMs.
  bool ask(ControlsDump* dump, int limitMs);
  // Asks until `done` holds of an answer (each ask waits for its answer);
  // false after limitMs.
  bool askUntil(ControlsDump* dump, const std::function<bool(const ControlsDump&)>& done,
                int limitMs);

 private:
  std::string path_;
  unsigned long serial_ = 0;
};

// A left click at the middle of an area.
bool clickAt(const Desktop& desktop, const Area& area);

}  // namespace desktop
