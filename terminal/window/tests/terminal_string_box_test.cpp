// The string box of a terminal window on a pty: its strip of buttons laid
// out by type, and the texts its buttons send with their escapes and
// double-byte characters.
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/first_windows.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/panes.h"
#include "terminal_test_support.h"
#include "win/testing.h"

namespace {

using termtest::TerminalTest;

// Keeps the bytes the window hands to a docked editor, one putChar call per byte, so a double-byte
// character shows up as two chars and can be compared with the raw text.
struct RecordingEditor : LineEditor {
  std::string typed;
  void putChar(BYTE c) override { typed += static_cast<char>(c); }
};

class StringBoxTest : public TerminalTest {
 protected:
  // The test's editor is a local of the test body and is already destroyed when this runs, so the
  // window's pointer to it is cleared before the base class destroys the windows. Settings is
  // global, so the string box values are put back as well.
  void TearDown() override {
    if (window_ != nullptr && terminalWindowOf(window_->window()) != nullptr)
      window_->lineEditorWindow = nullptr;
    Settings.View.StringBox = 0;
    Settings.View.StringBoxType = 0;
    TerminalTest::TearDown();
  }
  TerminalWindow* openWindow() {
    // The pty comes first because ptyFor also sets the QOR_COM1 variable, which has to name the
    // device before the window for session 1 is created.
    pty_ = ptyFor(1);
    if (pty_ == nullptr) return nullptr;
    HWND hwnd = createFirstTerminalWindow(1, SW_SHOWNORMAL);
    window_ = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    return window_;
  }
  // Makes the client area `width` pixels wide.
  void setClientWidth(int width) {
    RECT outer, client;
    GetWindowRect(window_->window(), &outer);
    GetClientRect(window_->window(), &client);
    // A client rectangle starts at 0, so client.right is its width. An outer width of 640 around a
    // client of 632 gives a frame of 8, and asking for 503 then sets an outer width of 511.
    const int frame = (outer.right - outer.left) - client.right;
    SetWindowPos(window_->window(), nullptr, 0, 0, width + frame, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  // x and width of each shown button; hidden ones as {-1, -1}.
  std::vector<std::pair<int, int>> buttonPlaces() {
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < kStringBoxButtons; ++i) {
      HWND button = GetDlgItem(window_->window(), CMD_STRING_BOX_FIRST + i);
      if (button == nullptr || !IsWindowVisible(button)) {
        places.emplace_back(-1, -1);
        continue;
      }
      RECT r;
      GetWindowRect(button, &r);
      POINT p{r.left, r.top};
      // Only the left edge needs converting to client coordinates; the width is a difference of
      // two screen values and stays the same.
      ScreenToClient(window_->window(), &p);
      places.emplace_back(p.x, r.right - r.left);
    }
    return places;
  }
  // Collects what the window wrote to the pty. The poll has a zero timeout, so the message pump
  // keeps running between reads. The result can be shorter than count when the pump's limit
  // passes, or longer, since one read takes up to 256 bytes.
  std::string sentToLine(size_t count) {
    std::string got;
    pumpUntil([&] {
      pollfd p{pty_->master(), POLLIN, 0};
      while (got.size() < count && poll(&p, 1, 0) > 0) {
        char buffer[256];
        const ssize_t n = read(pty_->master(), buffer, sizeof buffer);
        // Leaves only the inner loop; the pump calls the condition again until its limit.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
      return got.size() >= count;
    });
    return got;
  }
  // Does nothing unless QOR_TEST_PNG_DIR names a folder. The wait for a shown surface and the
  // forced redraw come before saving, so that the image holds the current buttons.
  void saveImage(const std::string& what) {
    const char* dir = std::getenv("QOR_TEST_PNG_DIR");
    if (dir == nullptr) return;
    pumpUntil([&] { return HasShownSurface(window_->window()); });
    RedrawWindow(window_->window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." + what + ".png";
    EXPECT_TRUE(SaveWindowImage(window_->window(), name)) << name;
  }

  // Owned by the fixture's ptys_ list.
  qor::testing::PtyPair* pty_ = nullptr;
  TerminalWindow* window_ = nullptr;
};

using Places = std::vector<std::pair<int, int>>;

TEST_F(StringBoxTest, ButtonsAreLaidOutByType) {
  const Places hidden3(3, {-1, -1}), hidden5(5, {-1, -1});
  struct Case {
    int type;
    Places places;
  };
  // Two gaps of 4 leave 495 of the 503 pixels for 12 buttons: 41 each with 3 over, so the first
  // three are 42 wide and the last one ends at 462 + 41 = 503.
  Places type0 = {{0, 42},   {42, 42},  {84, 42},  {126, 41}, {171, 41}, {212, 41},
                  {253, 41}, {294, 41}, {339, 41}, {380, 41}, {421, 41}, {462, 41}};
  type0.insert(type0.end(), hidden3.begin(), hidden3.end());
  // One gap of 4 leaves 499 for 10 buttons: 49 each with 9 over, so nine are 50 wide and the last
  // is 49.
  Places type1 = {{0, 50},   {50, 50},  {100, 50}, {150, 50}, {200, 50},
                  {254, 50}, {304, 50}, {354, 50}, {404, 50}, {454, 49}};
  type1.insert(type1.end(), hidden5.begin(), hidden5.end());
  // No gaps: 503 over 15 buttons is 33 each with 8 over, so the first eight are 34 wide.
  const Places type2 = {{0, 34},   {34, 34},  {68, 34},  {102, 34}, {136, 34},
                        {170, 34}, {204, 34}, {238, 34}, {272, 33}, {305, 33},
                        {338, 33}, {371, 33}, {404, 33}, {437, 33}, {470, 33}};
  // Type 7 stands for a stored value outside 0 to 2, which is laid out as type 0.
  const Case cases[] = {{0, type0}, {1, type1}, {2, type2}, {7, type0}};
  Settings.View.StringBox = 1;
  ASSERT_NE(openWindow(), nullptr);
  const int reserve = window_->bottomReserve;
  EXPECT_GT(reserve, 4);
  for (const Case& c : cases) {
    Settings.View.StringBoxType = c.type;
    SendMessage(window_->window(), WM_COMMAND, CMD_STRING_BOX_REBUILD, 0);
    // From the second case on the client is already this wide, so the resize asks for the size it
    // has and the new places have to come from the rebuild.
    setClientWidth(503);
    EXPECT_EQ(buttonPlaces(), c.places) << "type " << c.type;
    EXPECT_EQ(window_->bottomReserve, reserve) << "a rebuild gives the strip back first";
    if (c.type <= 2) saveImage("type" + std::to_string(c.type));
  }
  // Switched off: the buttons go and the strip is given back.
  Settings.View.StringBox = 0;
  SendMessage(window_->window(), WM_COMMAND, CMD_STRING_BOX_REBUILD, 0);
  EXPECT_EQ(GetDlgItem(window_->window(), CMD_STRING_BOX_FIRST), nullptr);
  EXPECT_EQ(window_->bottomReserve, 0);
}

TEST_F(StringBoxTest, CaptionsFollowTheLiveSet) {
  Settings.View.StringBox = 1;
  lstrcpyn(Settings.SavedStringBox[0].title[3], "Login", kStringBoxTitleBytes);
  ASSERT_NE(openWindow(), nullptr);
  HWND button = GetDlgItem(window_->window(), CMD_STRING_BOX_FIRST + 3);
  ASSERT_NE(button, nullptr);
  char caption[32];
  GetWindowText(button, caption, sizeof caption);
  EXPECT_STREQ(caption, "Login");
  // Changes only the live set of session 1. A reload that kept the live titles would show "Other"
  // on the button.
  lstrcpyn(Settings.Port[0].stringBox.title[3], "Other", kStringBoxTitleBytes);
  SendMessage(window_->window(), WM_COMMAND, CMD_STRING_BOX_RELOAD, 0);
  GetWindowText(button, caption, sizeof caption);
  EXPECT_STREQ(caption, "Login") << "reloaded from the saved set";
}

TEST_F(StringBoxTest, TextsGoToTheLineOrTheDockedEditor) {
  ASSERT_NE(openWindow(), nullptr);
  struct Case {
    const char* text;
    std::string expected;
  };
  // A known letter after a backslash becomes its control character, an unknown one loses the
  // backslash (\q gives q), and a backslash at the end stays. 0x82 is a double-byte lead: it takes
  // the next byte with it, so a backslash after it is a trail byte and starts no escape. A lead
  // byte with nothing after it is sent alone.
  const Case cases[] = {
      {"ab", "ab"},
      {"\\a\\e\\n\\r\\t", "\x07\x1b\n\r\t"},
      {"\\\\x\\q", "\\xq"},
      {"end\\", "end\\"},
      {"\x82\xa0\\n", std::string("\x82\xa0\n")},
      {"\x82\\", std::string("\x82\\")},
      {"\x82", std::string("\x82")},
  };
  RecordingEditor editor;
  Settings.LineEdit.Child = 1;
  window_->lineEditorWindow = &editor;
  for (const Case& c : cases) {
    editor.typed.clear();
    lstrcpyn(Settings.Port[0].stringBox.text[5], c.text, kStringBoxTextBytes);
    SendMessage(window_->window(), WM_COMMAND, CMD_STRING_BOX_FIRST + 5, 0);
    EXPECT_EQ(editor.typed, c.expected) << c.text;
  }
  // Without an editor the text goes out on the line.
  window_->lineEditorWindow = nullptr;
  lstrcpyn(Settings.Port[0].stringBox.text[14], "ls -l\\r\\\\", kStringBoxTextBytes);
  SendMessage(window_->window(), WM_COMMAND, CMD_STRING_BOX_FIRST + 14, 0);
  // Five characters of "ls -l", a carriage return and one backslash make the 7 bytes waited for.
  EXPECT_EQ(sentToLine(7), "ls -l\r\\");
}

}  // namespace
