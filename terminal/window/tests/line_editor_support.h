// Line editor and cancel selector tests: a terminal window on a pty with
// the program's makers of both installed, input as the display delivers
// it (through the accelerator tables), and the image of a window saved
// when QOR_TEST_PNG_DIR is set.
#pragma once

#include <string>
#include <vector>

#include "terminal/cancel_selector.h"
#include "terminal/line_editor.h"
#include "terminal_test_support.h"

namespace termtest {

// One keystroke: a toolkit key code with its modifiers, or typed text
// (key 0); `expect`, when given, is the editor's text after it.
struct Keystroke {
  int key = 0;
  unsigned modifiers = 0;
  std::string text;  // UTF-8
  const char* expect = nullptr;
};

class EditorTest : public TerminalTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Handles the queued messages as the program's loop does (accelerator
  // tables first) until the queue is empty.
  static void drain();
  // The keystroke into the top-level window `top` (its focus window),
  // handled.
  static void press(HWND top, const Keystroke& k);
  // Opens the line editor of w_ (CMD_LINE_EDITOR); null when none opened.
  LineEditorWindow* openEditor();
  static std::string text(HWND edit);
  // Bytes read at the far end of the pty until `count` arrived.
  std::string received(size_t count);
  // Saves the image of `top` as QOR_TEST_PNG_DIR/name.png when set.
  static void picture(HWND top, const std::string& name);

  qor::testing::PtyPair* pty_ = nullptr;
  TerminalWindow* w_ = nullptr;
};

// UTF-8 to CP932 (the editor's text).
std::string sjis(const std::string& utf8);

}  // namespace termtest
