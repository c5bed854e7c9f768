// The string box: a strip of buttons at the bottom of the terminal window
// that send the session's canned texts.
#include <algorithm>

#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "shell/text_button.h"
#include "terminal/commands.h"
#include "terminal/session_programs.h"
#include "terminal/terminal_window.h"
#include "win.h"

namespace {

// Keeps a row of buttons along the bottom of a terminal window and sends a button's stored text on
// request. rebuild closes the old buttons, makes new ones if the setting asks for them and adjusts
// the window's bottomReserve by the strip's height; relayout then places, sizes and captions them.
// sendStringBoxText feeds the text byte by byte to the line editor or the window, turning
// backslash escapes into control bytes. Titles and texts are read from Settings at each use, by
// the window's session, which counts from 1.
class StringBoxStrip : public StringBox {
 public:
  explicit StringBoxStrip(TerminalWindow* window) : window_(window) {}

  void rebuild() override {
    bool had = false;
    for (HWND& button : buttons_) {
      if (button == nullptr) continue;
      SendMessage(button, WM_CLOSE, 0, 0);
      button = nullptr;
      had = true;
    }
    // stripHeight_ still holds the height added for these buttons, so it must come off the reserve
    // before the field is zeroed.
    if (had) window_->bottomReserve -= stripHeight_;
    stripHeight_ = 0;
    if (!Settings.View.StringBox) return;
    stripHeight_ = systemTextHeight() + 4;
    window_->bottomReserve += stripHeight_;
    for (int i = 0; i < kStringBoxButtons; ++i) {
      char caption[kStringBoxTitleBytes + 1];
      captionOf(i, caption);
      // Only a placeholder size; the relayout call at the end gives the buttons their real places.
      const RECT rect = {0, 0, 1, 1};
      auto* button = new TextButton;
      if (button->create(window_->window(), &rect, caption, CMD_STRING_BOX_FIRST + i) != nullptr)
        buttons_[i] = button->window();
    }
    relayout();
  }

  void relayout() override {
    if (stripHeight_ == 0) return;
    RECT client;
    GetClientRect(window_->window(), &client);
    int shown = 12;
    // Indexes of the buttons that have a gap of 4 pixels before them, -1 for no gap. The default
    // 12 buttons form three groups of four, type 1 two groups of five, type 2 a single row.
    int gapBefore[2] = {4, 8};
    if (Settings.View.StringBoxType == 1) {
      shown = 10;
      gapBefore[0] = 5;
      gapBefore[1] = -1;
    } else if (Settings.View.StringBoxType == 2) {
      shown = kStringBoxButtons;
      gapBefore[0] = gapBefore[1] = -1;
    }
    const int gaps = (gapBefore[0] >= 0 ? 4 : 0) + (gapBefore[1] >= 0 ? 4 : 0);
    const int room = std::max(0, static_cast<int>(client.right) - gaps);
    const int width = room / shown;
    // The pixels left over by the division go one each to the first buttons, so the row fills the
    // width. For 12 buttons and a client width of 805, the gaps take 8, room is 797, width 66 and
    // wider 5: five buttons get 67 pixels.
    const int wider = room % shown;
    int x = 0;
    const int y = client.bottom - stripHeight_;
    for (int i = 0; i < kStringBoxButtons; ++i) {
      HWND button = buttons_[i];
      if (button == nullptr) continue;
      if (i >= shown) {
        ShowWindow(button, SW_HIDE);
        continue;
      }
      if (i == gapBefore[0] || i == gapBefore[1]) x += 4;
      const int w = width + (i < wider ? 1 : 0);
      ShowWindow(button, SW_SHOW);
      MoveWindow(button, x, y, w, stripHeight_, TRUE);
      char caption[kStringBoxTitleBytes + 1];
      captionOf(i, caption);
      SendMessage(button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption));
      x += w;
    }
  }

  void sendStringBoxText(int n) override {
    if (n < 0 || n >= kStringBoxButtons) return;
    const int session = window_->session;
    if (session < 1 || session > kSessionCount) return;
    char text[kStringBoxTextBytes + 1];
    lstrcpyn(text, Settings.Port[session - 1].stringBox.text[n], sizeof text);
    LineEditor* editor = window_->lineEditorWindow;
    const bool toEditor =
        editor != nullptr && (Settings.LineEdit.Child || GetActiveWindow() != window_->window());
    auto put = [&](BYTE c) {
      if (toEditor) {
        editor->putChar(c);
      } else {
        window_->sendChar(c);
      }
    };
    for (size_t i = 0; text[i] != '\0'; ++i) {
      const auto c = static_cast<BYTE>(text[i]);
      // Tested before the backslash, because the second byte of a two-byte character can have the
      // backslash's value, as in Shift-JIS, and must not start an escape.
      if (QorIsLeadByte(c)) {
        put(c);
        if (text[i + 1] != '\0') put(static_cast<BYTE>(text[++i]));
        continue;
      }
      if (c == '\\' && text[i + 1] != '\0') {
        // A stored \r sends 0x0D and a doubled backslash sends one, as escaped returns other bytes
        // unchanged. A backslash that ends the text is sent as it is.
        put(escaped(static_cast<BYTE>(text[++i])));
        continue;
      }
      put(c);
    }
  }

  int stripHeight() const { return stripHeight_; }

 private:
  static BYTE escaped(BYTE c) {
    switch (c) {
      case 'a':
        return 0x07;
      case 'e':
        return 0x1B;
      case 'n':
        return 0x0A;
      case 'r':
        return 0x0D;
      case 't':
        return 0x09;
      default:
        return c;
    }
  }
  // The buffer must hold kStringBoxTitleBytes + 1 bytes, as lstrcpyn counts the terminator. A
  // session out of range gives an empty caption.
  void captionOf(int i, char* caption) const {
    const int session = window_->session;
    caption[0] = '\0';
    if (session < 1 || session > kSessionCount) return;
    lstrcpyn(caption, Settings.Port[session - 1].stringBox.title[i], kStringBoxTitleBytes + 1);
  }
  static int systemTextHeight() {
    TEXTMETRIC metrics{};
    measureFont(LOGFONT{}, &metrics, true, SYSTEM_FONT);
    return metrics.tmHeight;
  }

  TerminalWindow* window_;
  HWND buttons_[kStringBoxButtons] = {};
  int stripHeight_ = 0;
};

}  // namespace

StringBox* makeStringBox(TerminalWindow* window) { return new StringBoxStrip(window); }
