/*
 * Drives a terminal window from tests and reads back its effects. SetUp puts the makers into
 * global hooks before opening the window, and TearDown clears them. A key press drains the message
 * queue before returning, so a test can check the editor's text at once, while sent bytes are
 * collected from the pty.
 */
#include "line_editor_support.h"

#include <cstdlib>

#include "shell/framework.h"
#include "shell/key_assignments.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "win/testing.h"

namespace termtest {

std::string sjis(const std::string& utf8) {
  const std::string converted = convertWith("iconv -f UTF-8 -t SHIFT_JIS", utf8);
  return converted;
}

void EditorTest::SetUp() {
  TerminalTest::SetUp();
  setDefaultKeyAssignments(keyAssignments);  // as start-up loads it
  lineEditorFactory = makeLineEditor;
  paneMakers.cancelSelector = makeCancelSelector;
  Settings.LineEdit.MaxLine = 1;
  Settings.LineEdit.AutoIndent = 1;
  Settings.LineEdit.Child = 1;
  pty_ = ptyFor(1);
  ASSERT_NE(pty_, nullptr);
  w_ = open(1);
  ASSERT_NE(w_, nullptr);
  if (!HasShownSurface(w_->window())) GTEST_SKIP() << "SKIPPED LOUDLY: the window has no surface";
}

void EditorTest::TearDown() {
  TerminalTest::TearDown();
  // The hooks outlive the fixture, so they are reset once the base class has finished with the
  // window.
  lineEditorFactory = nullptr;
  paneMakers = PaneMakers{};
}

void EditorTest::drain() {
  MSG msg;
  // The cap ends the loop even if handlers keep posting messages.
  for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) continue;
    if (translateWindowAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void EditorTest::press(HWND top, const Keystroke& k) {
  ASSERT_TRUE(SimulateKey(top, k.key, k.modifiers, k.text, true));
  drain();
  // The key may have closed the window it went to.
  if (k.key != 0 && IsWindow(top)) {
    ASSERT_TRUE(SimulateKey(top, k.key, 0, "", false));
  }
  drain();
}

LineEditorWindow* EditorTest::openEditor() {
  SendMessage(w_->window(), WM_COMMAND, CMD_LINE_EDITOR, 0);
  // The command toggles: with an editor already open it closes that one, and this returns null.
  return dynamic_cast<LineEditorWindow*>(w_->lineEditorWindow);
}

std::string EditorTest::text(HWND edit) {
  char buffer[2048] = "";
  GetWindowText(edit, buffer, sizeof buffer);
  return buffer;
}

std::string EditorTest::received(size_t count) {
  std::string got;
  pumpUntil([&] {
    // Asks only for the remainder: with 4 wanted and 1 read, 3. A timeout returns the shorter
    // string.
    got += pty_->receive(count - got.size(), 1);
    return got.size() >= count;
  });
  return got;
}

void EditorTest::picture(HWND top, const std::string& name) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr) return;
  drain();
  EXPECT_TRUE(SaveWindowImage(top, std::string(dir) + "/" + name + ".png")) << name;
}

}  // namespace termtest
