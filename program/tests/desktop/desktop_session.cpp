/*
 * Starts a private X server, a window manager and the program under test as child processes, then
 * drives and reads that screen mostly through command-line tools run by the shell. Numbers are
 * picked out of the tools' text, and window ids travel as decimal strings that can be compared and
 * handed back to a tool. A Desktop has to be ready before a Program is started on it, because the
 * program takes its display name from there. A second channel, a question pipe and a dump file
 * matched by a serial number, gives the program's own account of its controls.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "win.h"

// Last: Xlib's macros (Status, None) clash with the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace desktop {
namespace {

// The step is the pause between two checks in waitUntil. The three values below are upper limits,
// not delays: a wait ends as soon as its condition holds.
constexpr int kPollStepMs = 20;
constexpr int kServerStartMs = 30000;
constexpr int kManagerStartMs = 30000;
constexpr int kFocusMs = 20000;

// Whole output of a command line run by the shell.
std::string commandOutput(const std::string& commandLine) {
  // An empty result stands both for a shell that could not be started and for a command that
  // printed nothing; callers read either as "no such window". The exit status is dropped here, so
  // use Desktop::run when success matters.
  std::string out;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The window ids (as numbers) after the '#' of an xprop line.
std::vector<unsigned long> idsIn(const std::string& line) {
  // Base 0 lets strtoul take the hexadecimal form xprop prints: "# 0x400003, 0x600007" gives
  // 4194307 and 6291463. A property that is not set prints no '#', which gives an empty list, and
  // an id of 0 (no window) is left out.
  std::vector<unsigned long> ids;
  const size_t hash = line.find('#');
  if (hash == std::string::npos) return ids;
  std::istringstream words(line.substr(hash + 1));
  std::string word;
  while (words >> word) {
    if (word.back() == ',') word.pop_back();
    char* end = nullptr;
    const unsigned long id = std::strtoul(word.c_str(), &end, 0);
    if (end != word.c_str() && id != 0) ids.push_back(id);
  }
  return ids;
}

// The number after `label` in xwininfo's or xprop's text, or -1.
long numberAfter(const std::string& text, const std::string& label) {
  // The first occurrence of the label counts, and strtol skips the blanks after it, so "Width:
  // 640" with the label "Width:" gives 640. A label with no number behind it gives 0, not -1.
  const size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + label.size(), nullptr, 0);
}

// Starts a program found through PATH with its output and errors discarded; returns its pid, or -1
// when it could not be started. A descriptor3 of 0 or more appears in the child as descriptor 3,
// which is how the server gets the pipe that "-displayfd 3" refers to. argv borrows the characters
// of `words` and needs the closing null pointer.
pid_t spawn(const std::vector<std::string>& words, int descriptor3) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The guard matters because kill gives 0 and -1 special meanings: they address the caller's
// process group and every process it may signal. Waiting after the signal reaps the child and
// returns once it is really gone.
void endChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A folder named by the variable is used as it is and has to exist. The built-in one is created on
// demand; mkdir failing because it is already there does no harm.
std::string pictureFolder() {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (dir != nullptr && dir[0] != '\0') return dir;
  mkdir(QOR_DESKTOP_PICTURE_DIR, 0755);
  return QOR_DESKTOP_PICTURE_DIR;
}

// An XWD screen dump (header fields as 32-bit big-endian words, pixels in
// the server's order) as an image.
}  // namespace

bool waitUntil(const std::function<bool()>& done, int limitMs) {
  // The limit is on the clock: a check that runs X tools on a loaded
  // machine takes its own time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The condition is tested before the clock, so even a limit of 0 gets one check and a success
  // that comes late still counts. With a limit of 100 ms and a check that takes 60 ms, the second
  // check runs from 80 to 140 ms and the wait gives up there.
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(kPollStepMs * 1000);
  }
}

// Each early return leaves ready_ false, and the pids that were not reached stay -1, which the
// destructor passes over. Callers have to test ready() before they use the desktop.
Desktop::Desktop(const std::string& home) {
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ =
      spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, fds[1]);
  // The parent has to give up its copy of the write end: only then does read return 0 when the
  // server dies early, which ends the loop below without waiting out the limit.
  close(fds[1]);
  // The server writes its display number, then a line end, once it takes
  // clients; the pipe stays open until the line end is in (a server whose
  // line end finds the pipe closed gives up).
  pollfd ready{fds[0], POLLIN, 0};
  std::string number;
  // The number may arrive in pieces, so the digits are trusted once the line end is in; "99" and a
  // line end become ":99". The time limit applies to each poll, not to the whole loop.
  while (server_ > 0 && number.find('\n') == std::string::npos &&
         poll(&ready, 1, kServerStartMs) == 1) {
    char part[16];
    const ssize_t n = read(fds[0], part, sizeof part);
    if (n <= 0) break;
    number.append(part, static_cast<size_t>(n));
  }
  if (number.find('\n') != std::string::npos)
    display_ = ":" + std::to_string(std::atoi(number.c_str()));
  close(fds[0]);
  if (display_.empty()) return;
  const std::string managerHome = "HOME=" + home;
  const std::string display = "DISPLAY=" + display_;
  // Going through env gives the manager its own HOME and DISPLAY while the test process keeps its
  // environment unchanged.
  manager_ = spawn({"env", managerHome, display, "openbox"}, -1);
  // The manager announces itself on the root window.
  ready_ = manager_ > 0 &&
           waitUntil([&] { return !idsIn(output("xprop -root _NET_SUPPORTING_WM_CHECK")).empty(); },
                     kManagerStartMs);
}

Desktop::~Desktop() {
  // The manager is a client of the server, so it is ended first, while its server still runs.
  // endChild waits for the one before the other is signalled.
  endChild(manager_);
  endChild(server_);
}

// The assignment in front sets DISPLAY for this one command. The shell parses the whole line, so
// an argument with blanks or special characters has to arrive here already quoted.
std::string Desktop::output(const std::string& commandLine) const {
  return commandOutput("DISPLAY=" + display_ + " " + commandLine + " 2>/dev/null");
}

bool Desktop::run(const std::string& commandLine) const {
  return std::system(("DISPLAY=" + display_ + " " + commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

// Takes one xprop call for the list and one more per managed window, so it is slow on a loaded
// machine. A window without a process id property reads as -1 and so does not match a running
// process.
std::vector<std::string> Desktop::windowsOf(pid_t pid) const {
  std::vector<std::string> windows;
  for (unsigned long id : idsIn(output("xprop -root _NET_CLIENT_LIST"))) {
    const std::string window = std::to_string(id);
    if (numberAfter(output("xprop -id " + window + " _NET_WM_PID"), "= ") == pid) {
      windows.push_back(window);
    }
  }
  return windows;
}

// The title is matched as a part of the window's name, and the first hit in the managed list's
// order wins.
std::string Desktop::windowOf(pid_t pid, const std::string& title) const {
  for (const std::string& window : windowsOf(pid)) {
    if (output("xdotool getwindowname " + window).find(title) != std::string::npos) return window;
  }
  return {};
}

std::vector<std::string> Desktop::stacking() const {
  std::vector<std::string> windows;
  for (unsigned long id : idsIn(output("xprop -root _NET_CLIENT_LIST_STACKING"))) {
    windows.push_back(std::to_string(id));
  }
  return windows;
}

std::string Desktop::transientFor(const std::string& window) const {
  const auto ids = idsIn(output("xprop -id " + window + " WM_TRANSIENT_FOR"));
  return ids.empty() ? std::string() : std::to_string(ids.front());
}

// The position is that of the client window itself, without the manager's frame. When the window
// is gone, xwininfo prints none of these labels and the four fields become -1.
Area Desktop::clientArea(const std::string& window) const {
  const std::string info = output("xwininfo -id " + window);
  return {static_cast<int>(numberAfter(info, "Absolute upper-left X:")),
          static_cast<int>(numberAfter(info, "Absolute upper-left Y:")),
          static_cast<int>(numberAfter(info, "Width:")),
          static_cast<int>(numberAfter(info, "Height:"))};
}

Area Desktop::frameArea(const std::string& window) const {
  // The frame's widths: left, right, top, bottom.
  const std::string extents = output("xprop -id " + window + " _NET_FRAME_EXTENTS");
  // The zeros stay when the property is missing, and the frame then equals the client area. For a
  // client at (100, 120) of 640x480 with the widths 1, 1, 20, 5, the frame is at (99, 100) and
  // measures 642x505.
  int edge[4] = {0, 0, 0, 0};
  const size_t at = extents.find('=');
  if (at != std::string::npos) {
    std::sscanf(extents.c_str() + at + 1, " %d , %d , %d , %d", &edge[0], &edge[1], &edge[2],
                &edge[3]);
  }
  const Area client = clientArea(window);
  return {client.x - edge[0], client.y - edge[2], client.width + edge[0] + edge[1],
          client.height + edge[2] + edge[3]};
}

std::string Desktop::focus() const {
  const std::string text = output("xdotool getwindowfocus");
  return text.substr(0, text.find('\n'));
}

// The tool's own result is ignored; what counts is the focus read back afterwards. The comparison
// is between texts, so `window` has to be in the decimal form the other methods return.
bool Desktop::focusWindow(const std::string& window) const {
  run("xdotool windowactivate --sync " + window);
  return waitUntil([&] { return focus() == window; }, kFocusMs);
}

bool Desktop::mapKeySymbol(unsigned long keySymbol) const {
  ::Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  int first = 0;
  int last = 0;
  XDisplayKeycodes(x, &first, &last);
  int perKey = 0;
  // The map holds perKey symbols for each key code, beginning with the code `first`. With first 8
  // and perKey 7, the symbols of code 10 are the entries 14 to 20.
  KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &perKey);
  int spare = -1;
  // The search runs from the highest code down and stops at the first key with no symbol in any of
  // its places, so keys already in use keep their meaning.
  for (int code = last; map != nullptr && code >= first && spare < 0; --code) {
    bool empty = true;
    for (int i = 0; i < perKey; ++i) empty = empty && map[(code - first) * perKey + i] == NoSymbol;
    if (empty) spare = code;
  }
  if (map != nullptr) XFree(map);
  if (spare >= 0) {
    // The symbol goes into both the plain and the shifted place, so it comes out the same with or
    // without Shift.
    KeySym symbols[2] = {keySymbol, keySymbol};
    XChangeKeyboardMapping(x, spare, 2, symbols, 1);
    // Returns after the server has handled the change, so a program started next reads the new
    // map.
    XSync(x, False);
  }
  XCloseDisplay(x);
  return spare >= 0;
}

ScreenPixels Desktop::grab() const {
  ScreenPixels screen;
  ::Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return screen;
  // The root window's image, as the server holds the screen, in one
  // request.  (xwd pieces its picture together window by window when the
  // server offers more than one visual, and leaves a window that lies
  // wholly inside another black.)
  const int width = DisplayWidth(x, DefaultScreen(x));
  const int height = DisplayHeight(x, DefaultScreen(x));
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    // The masks say where this server keeps each colour. Taking them in the order red, green, blue
    // builds 0xRRGGBB whatever the layout: with the masks 0xFF0000, 0xFF00 and 0xFF, the pixel
    // 0x336699 grows as 0x33, 0x3366, 0x336699. A mask of 0 is caught below because __builtin_ctzl
    // has no defined result for it.
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    screen.width = width;
    screen.height = height;
    screen.pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        uint32_t rgb = 0;
        for (unsigned long mask : masks) {
          const uint32_t channel =
              mask == 0 ? 0 : static_cast<uint32_t>((pixel & mask) >> __builtin_ctzl(mask)) & 0xFF;
          rgb = rgb << 8 | channel;
        }
        screen.pixels.push_back(rgb);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return screen;
}

void Desktop::screenshot(const std::string& step) const {
  const ScreenPixels screen = grab();
  // The image stays null when the screen could not be read, which makes the expectation at the end
  // fail instead of saving an empty picture.
  QImage image;
  if (!screen.pixels.empty()) {
    image = QImage(screen.width, screen.height, QImage::Format_RGB32);
    for (int row = 0; row < screen.height; ++row) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
      for (int column = 0; column < screen.width; ++column) {
        line[column] = 0xFF000000u | screen.at(column, row);
      }
    }
  }
  // googletest gives the current test while one is running, so call this from inside a test. A
  // step name used twice in the same test writes to the same file.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      pictureFolder() + "/" + info->test_suite_name() + "." + info->name() + "." + step + ".png";
  EXPECT_TRUE(!image.isNull() && image.save(QString::fromStdString(path), "PNG"))
      << "no screenshot " << path;
}

Program::Program(const Desktop& desktop, const std::string& home,
                 const std::vector<std::pair<std::string, std::string>>& variables) {
  const std::string run = home + "/run";
  // The run folder serves as XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
  mkdir(run.c_str(), 0700);
  const std::string errors = home + "/program-errors.txt";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("QOR_BIN_DIR", QOR_BIN_DIR, 1);
    setenv("QORDIR", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("DISPLAY", desktop.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // These come after the fixed settings and overwrite them, so a test can replace one of the
    // values above for its own run.
    for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
    const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      // Both streams share one open file and therefore one write position, so their output does
      // not overwrite each other. The file is emptied at each start in the same home folder.
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(QOR_WIN32_TEST_PROGRAM, "QORWin32", static_cast<char*>(nullptr));
    // Reached when the program could not be started. _exit keeps the forked copy of the test from
    // running exit handlers or flushing buffers inherited from the parent; 127 is the shell's code
    // for a command not found.
    _exit(127);
  }
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Program::~Program() {
  // Once the process has been reaped, its pid may belong to another one, so no signal is sent
  // then. SIGKILL cannot be caught, so the wait that follows does not depend on the program's
  // cooperation.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

int Program::waitForExit(int limitMs) {
  // A child can be reaped once, so the status is kept for later calls. It is the raw wait status:
  // an exit with 3 reads as 768 on Linux, and exitedWithZero does the decoding. After a -1 for
  // time running out the call may be repeated.
  if (reaped_) return status_;
  if (pid_ <= 0) return -1;
  // The process descriptor becomes readable when the process ends.
  if (pidfd_ >= 0) {
    pollfd ended{pidfd_, POLLIN, 0};
    if (poll(&ended, 1, limitMs) != 1) return -1;
  }
  int status = 0;
  // With a descriptor, poll has already shown that the process ended and the wait returns at once;
  // without one, WNOHANG keeps the call from blocking.
  if (waitpid(pid_, &status, pidfd_ >= 0 ? 0 : WNOHANG) != pid_) return -1;
  reaped_ = true;
  status_ = status;
  return status;
}

// Blanks at the end of a row are cut, but empty rows stay in the list, so an index is still the
// row's number on the screen.
std::vector<std::string> screenRows(const std::string& dumpPath) {
  std::vector<std::string> rows;
  std::istringstream text(qor::testing::contentsOf(dumpPath));
  std::string row;
  while (std::getline(text, row)) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

bool clickAt(const Desktop& desktop, const std::string& window, int x, int y, int button) {
  // The place is looked up at the time of the click, since the window may have moved. A client
  // area at (100, 120) and the point (5, 7) give a click at (105, 127).
  const Area client = desktop.clientArea(window);
  return desktop.run("xdotool mousemove " + std::to_string(client.x + x) + " " +
                     std::to_string(client.y + y) + " click " + std::to_string(button));
}

bool screenHasText(const std::string& dumpPath, const std::string& text) {
  for (const std::string& row : screenRows(dumpPath)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string newWindowOf(const Desktop& desktop, pid_t pid, const std::vector<std::string>& known,
                        int limitMs, const std::function<bool()>& giveUp) {
  std::string found;
  waitUntil(
      [&] {
        // Giving up ends the wait as a success with `found` still empty, which is why waitUntil's
        // result is ignored and the returned id alone tells the two apart. Take `known` before the
        // action that opens the window.
        if (giveUp && giveUp()) return true;
        for (const std::string& window : desktop.windowsOf(pid)) {
          if (std::find(known.begin(), known.end(), window) == known.end()) {
            found = window;
            return true;
          }
        }
        return false;
      },
      limitMs);
  return found;
}

std::vector<std::string> shownTopWindows(const Desktop& desktop) {
  // xwininfo's child lines: "     0x400001 "name": ...".
  std::vector<std::string> windows;
  std::istringstream lines(desktop.output("xwininfo -root -children"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("0x");
    // A child's line starts with its id after blanks. Heading lines that carry the root window's
    // id have words in front of it and are passed over.
    if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    const std::string window = std::to_string(std::strtoul(line.c_str() + at, nullptr, 16));
    // A window counts as shown when it and its ancestors are mapped; this leaves out the hidden
    // helper windows that programs keep under the root.
    if (desktop.output("xwininfo -id " + window).find("IsViewable") != std::string::npos) {
      windows.push_back(window);
    }
  }
  return windows;
}

}  // namespace desktop

namespace desktop {

std::vector<Shown> ControlsDump::all(const std::string& kind) const {
  std::vector<Shown> found;
  for (const Shown& line : lines) {
    if (line.kind == kind) found.push_back(line);
  }
  return found;
}

// "#32770" is the Windows class of dialogs. A modal dialog disables its owner, so of two nested
// ones the inner is enabled; if several are enabled, the last line of the dump wins.
Shown ControlsDump::dialog() const {
  Shown found;
  for (const Shown& line : lines) {
    if (line.kind == "window" && line.className == "#32770" && line.state != 0) found = line;
  }
  return found;
}

// Control ids are unique within one dialog at most, so the owner has to match as well.
Shown ControlsDump::control(unsigned long dialog, int id) const {
  for (const Shown& line : lines) {
    if (line.kind == "control" && line.owner == dialog && line.id == id) return line;
  }
  return {};
}

ControlsProbe::ControlsProbe(const std::string& path) : path_(path) {
  // The pipe takes the questions, the file at `path` the answers. If a pipe of that name is
  // already there, mkfifo fails and the existing one is used.
  mkfifo((path + ".ask").c_str(), 0600);
}

namespace {

// The fields of a dump line, split at tabs.
std::vector<std::string> fieldsOf(const std::string& line) {
  // Empty fields are kept so that positions stay fixed: "a", two tabs and "b" give three fields.
  // Even an empty line gives one field, so the reader can look at the first without a check.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

long numberOf(const std::string& field) { return std::strtol(field.c_str(), nullptr, 10); }

// Turns edges into a position and a size: 10, 20, 110, 50 become x 10, y 20, width 100, height 30.
// The caller has to make sure that four fields exist from `at` on.
Area areaOf(const std::vector<std::string>& fields, size_t at) {
  const long left = numberOf(fields[at]), top = numberOf(fields[at + 1]);
  return {static_cast<int>(left), static_cast<int>(top),
          static_cast<int>(numberOf(fields[at + 2]) - left),
          static_cast<int>(numberOf(fields[at + 3]) - top)};
}

// A dump's lines; false when it is not the answer to `serial`.
bool readDump(const std::string& text, unsigned long serial, ControlsDump* dump) {
  std::istringstream lines(text);
  std::string line;
  // The first line must carry the serial of the question, so an answer left from an earlier ask is
  // refused and *dump stays as it was.
  if (!std::getline(lines, line) || line != "serial\t" + std::to_string(serial)) return false;
  dump->lines.clear();
  while (std::getline(lines, line)) {
    const auto f = fieldsOf(line);
    Shown shown;
    shown.kind = f[0];
    // The least count covers the highest field read: a window's text is field 8, hence nine
    // fields. Lines that are too short or of another kind are skipped, and the rest of the dump is
    // still used.
    if (shown.kind == "window" && f.size() >= 9) {
      shown.owner = std::strtoul(f[1].c_str(), nullptr, 10);
      shown.className = f[2];
      shown.area = areaOf(f, 3);
      shown.state = numberOf(f[7]);
      shown.text = f[8];
    } else if (shown.kind == "control" && f.size() >= 10) {
      shown.owner = std::strtoul(f[1].c_str(), nullptr, 10);
      shown.id = static_cast<int>(numberOf(f[2]));
      shown.className = f[3];
      shown.area = areaOf(f, 4);
      shown.state = numberOf(f[8]);
      shown.text = f[9];
    } else if (shown.kind == "menu" && f.size() >= 9) {
      shown.owner = std::strtoul(f[1].c_str(), nullptr, 10);
      shown.position = static_cast<int>(numberOf(f[2]));
      shown.id = static_cast<int>(numberOf(f[3]));
      shown.area = areaOf(f, 4);
      shown.text = f[8];
    } else if (shown.kind == "row" && f.size() >= 7) {
      shown.position = static_cast<int>(numberOf(f[1]));
      shown.area = areaOf(f, 2);
      shown.text = f[6];
    } else {
      continue;
    }
    dump->lines.push_back(shown);
  }
  return true;
}

}  // namespace

bool ControlsProbe::ask(ControlsDump* dump, int limitMs) {
  // The serial rises even when the ask fails later, so a late answer to an abandoned question
  // cannot pass for the next one.
  const unsigned long serial = ++serial_;
  // The program's reader opens the pipe again after each ask.
  int pipe = -1;
  if (!waitUntil(
          [&] {
            // Opening a pipe for writing without blocking fails while nobody reads it. That turns
            // a missing reader into another round of polling, where a blocking open could hang
            // past the limit.
            pipe = open((path_ + ".ask").c_str(), O_WRONLY | O_NONBLOCK);
            return pipe >= 0;
          },
          limitMs)) {
    return false;
  }
  const std::string line = std::to_string(serial) + "\n";
  const bool written = write(pipe, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Closing gives the reader its end of file, so the question is complete. The wait for the answer
  // then has a full limitMs of its own, apart from the time spent opening.
  close(pipe);
  return written &&
         waitUntil([&] { return readDump(qor::testing::contentsOf(path_), serial, dump); },
                   limitMs);
}

bool ControlsProbe::askUntil(ControlsDump* dump,
                             const std::function<bool(const ControlsDump&)>& done, int limitMs) {
  // The limit serves for the whole loop and for each ask inside it, so a round begun just before
  // the end can run past it. *dump keeps the last answer read, even when the result is false.
  return waitUntil([&] { return ask(dump, limitMs) && done(*dump); }, limitMs);
}

bool clickAt(const Desktop& desktop, const Area& area) {
  const int x = area.x + area.width / 2;
  const int y = area.y + area.height / 2;
  return desktop.run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " click 1");
}

namespace {
// The `key` argument of the three functions below is a path relative to this one, joined with a
// backslash.
constexpr const char* kTerminalKey = "Software\\Olvento\\Terminal";
}  // namespace

void storeValue(const std::string& key, const char* name, unsigned long value) {
  HKEY handle = nullptr;
  const std::string path = std::string(kTerminalKey) + "\\" + key;
  // A fatal assertion returns from this function only, so the calling test goes on after a
  // failure. It also needs a void function. The key is created when it does not exist yet.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &handle, nullptr),
            ERROR_SUCCESS);
  const DWORD dword = static_cast<DWORD>(value);
  RegSetValueEx(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
  RegCloseKey(handle);
  // Pushes the change out to the store, so that another process can read it without waiting for a
  // later write.
  RegFlushKey(HKEY_CURRENT_USER);
}

void storeText(const std::string& key, const char* name, const char* text) {
  HKEY handle = nullptr;
  const std::string path = std::string(kTerminalKey) + "\\" + key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &handle, nullptr),
            ERROR_SUCCESS);
  // The size of a registry text includes its closing zero: "yes" is stored with 4 bytes.
  RegSetValueEx(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(handle);
  RegFlushKey(HKEY_CURRENT_USER);
}

long storedValue(const std::string& key, const char* name) {
  HKEY handle = nullptr;
  const std::string path = std::string(kTerminalKey) + "\\" + key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return -1;
  }
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG result =
      RegQueryValueEx(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  // A missing key, a missing value and a value of another type all come back as -1, so a test
  // cannot tell them apart by the result.
  return result == ERROR_SUCCESS && type == REG_DWORD ? static_cast<LONG>(value) : -1;
}

std::string missingTool() {
  struct Tool {
    const char* program;
    const char* package;
  };
  // The search stops at the first tool that is not found, so the message names one tool even if
  // more are absent.
  for (const Tool& tool :
       {Tool{"Xvfb", "xvfb"}, Tool{"openbox", "openbox"}, Tool{"xdotool", "xdotool"},
        Tool{"xprop", "x11-utils"}, Tool{"xwininfo", "x11-utils"}}) {
    if (!qor::testing::haveProgram(tool.program)) {
      return std::string("SKIPPED LOUDLY: ") + tool.program + " is not installed (Debian package " +
             tool.package + ")";
    }
  }
  return {};
}

bool exitedWithZero(int status) {
  // The -1 has to be ruled out first: it is waitForExit's sign for "no status", not something the
  // wait macros can decode. A program ended by a signal gives false too.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Unlike the desktop's own helpers, a peer keeps the test's output and error streams, so its
// messages show up in the test log. A failed start leaves pid at -1, and the destructor then does
// nothing.
Peer::Peer(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
}

Peer::~Peer() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace desktop
