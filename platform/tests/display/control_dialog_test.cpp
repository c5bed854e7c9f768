// The dialog manager: a dialog from a template run modally with a timer
// ticking behind it, WM_INITDIALOG, Enter and Esc, Tab order, the item
// calls, a missing template, a modeless dialog.
#include <cstring>

#include "display_test_support.h"

namespace {

using qor::test::makeWindow;
using qor::test::Recorder;

// Builds an RT_DIALOG template in the layer's layout (CP932 texts).
class TemplateBuilder {
 public:
  // Writes the header with an item count of zero and notes its position, so that item() can raise
  // it later. DS_SETFONT is added to any style because the font fields are always written.
  TemplateBuilder(DWORD style, short cx, short cy, const std::string& title) {
    put32(style | DS_SETFONT);
    put32(0);
    countAt_ = bytes_.size();
    put16(0);
    put16(10), put16(10), put16(static_cast<WORD>(cx)), put16(static_cast<WORD>(cy));
    bytes_.push_back(0);  // no menu
    bytes_.push_back(0);  // the dialog class
    text(title);
    put16(9);
    text("FixedSys");
  }
  // With a nonzero ordinal the class goes in as 0xFF 0xFF and that number, and className is
  // ignored; with 0 the name is written as text. Returning the builder lets calls be chained, and
  // their order becomes the tab order.
  TemplateBuilder& item(WORD classOrdinal, const std::string& className, DWORD style, short x,
                        short y, short cx, short cy, WORD id, const std::string& title) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    put32(style | WS_CHILD | WS_VISIBLE);
    put32(0);
    put16(static_cast<WORD>(x)), put16(static_cast<WORD>(y)), put16(static_cast<WORD>(cx)),
        put16(static_cast<WORD>(cy)), put16(id);
    if (classOrdinal) {
      bytes_.push_back(0xFF), bytes_.push_back(0xFF), put16(classOrdinal);
    } else {
      text(className);
    }
    text(title);
    put16(0);
    ++count_;
    // Rewrites the count in place after each item, so the template is complete at any moment. The
    // address is taken afresh because the vector may have moved while growing.
    std::memcpy(bytes_.data() + countAt_, &count_, sizeof count_);
    return *this;
  }
  // Points into the builder's own storage: valid until the next item() call or the end of the
  // builder.
  LPCDLGTEMPLATE get() const { return reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data()); }

 private:
  void put16(WORD v) {
    bytes_.push_back(static_cast<uint8_t>(v)), bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void put32(DWORD v) { put16(static_cast<WORD>(v)), put16(static_cast<WORD>(v >> 16)); }
  void text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
  }
  std::vector<uint8_t> bytes_;
  // An offset, not a pointer, as the bytes move when the vector grows.
  size_t countAt_ = 0;
  WORD count_ = 0;
};

// Five items, of which only the label is no tab stop. The one of unknown class stands between the
// edit field and OK, so it also shows that a dropped item leaves no gap in the tab order.
TemplateBuilder inputTemplate() {
  TemplateBuilder t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 160, 60, Utf8ToCp932("入力"));
  t.item(0x82, "", SS_LEFT, 5, 5, 40, 10, 8332, "&Name:")
      .item(0x81, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 5, 100, 12, 8213, "")
      .item(0, "NoSuchControl", WS_TABSTOP, 5, 20, 40, 40, 8214,
            "")  // not a class of the layer: left out
      .item(0x80, "", BS_DEFPUSHBUTTON | WS_TABSTOP, 50, 40, 40, 14, IDOK, "OK")
      .item(0x80, "", BS_PUSHBUTTON | WS_TABSTOP, 100, 40, 40, 14, IDCANCEL, "Cancel");
  return t;
}

// What the dialog procedure saw.
struct DialogRun {
  // Passed to inputProc through lParam: the test fills in keys and owner, the procedure writes the
  // rest and uses up the keys.
  int ticks = 0;
  std::string typed;
  int initialFocus = 0;    // id of the proposed control
  std::vector<UINT> keys;  // what the run sends, one per tick
  bool ownerDisabled = false;
  HWND owner = nullptr;
};
// Set by inputProc on WM_INITDIALOG and cleared in TearDown, because it points at a local variable
// of the test.
DialogRun* run = nullptr;

INT_PTR CALLBACK inputProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Has to come first, since the lines below and the later timer and command messages work
      // through this pointer.
      run = reinterpret_cast<DialogRun*>(lParam);
      SetDlgItemText(dialog, 8213, "seed");
      run->initialFocus = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      SetTimer(dialog, 1, 10, nullptr);
      // TRUE accepts the control proposed in wParam, so the focus goes to the edit field.
      return TRUE;
    case WM_TIMER: {
      ++run->ticks;
      run->ownerDisabled = run->owner && !IsWindowEnabled(run->owner);
      // The first two ticks only show that the timer runs while the dialog is modal; keys start
      // with the third.
      if (run->ticks < 3 || run->keys.empty()) return TRUE;
      UINT key = run->keys.front();
      run->keys.erase(run->keys.begin());
      // Posted to whatever has the focus, so the modal loop sees it as a user's key. Sending one
      // per tick lets a Tab move the focus before GetFocus is asked again.
      PostMessage(GetFocus(), WM_KEYDOWN, key, 0);
      return TRUE;
    }
    // Enter and Esc arrive here as the IDOK and IDCANCEL commands, the same as the buttons. The
    // text must be read before EndDialog, and only OK stores it.
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[64];
        GetDlgItemText(dialog, 8213, text, sizeof text);
        run->typed = text;
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

class ControlDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300);
    ShowWindow(owner, SW_SHOW);
  }
  void TearDown() override {
    DestroyWindow(owner);
    Recorder::instance().reset();
    run = nullptr;
  }
  HWND owner = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(ControlDialog, ModalDialogRunsWithATimerAndEndsOnEnter) {
  TemplateBuilder t = inputTemplate();
  DialogRun r;
  r.owner = owner;
  // Enter in the edit field presses the default button, OK, so the call returns 1 and "seed" has
  // been read back.
  r.keys = {VK_RETURN};
  INT_PTR result =
      DialogBoxIndirectParam(nullptr, t.get(), owner, inputProc, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(result, 1);
  EXPECT_GE(r.ticks, 3) << "the timer ticked behind the dialog";
  EXPECT_TRUE(r.ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
  EXPECT_EQ(r.typed, "seed");
  EXPECT_EQ(r.initialFocus, 8213) << "the first tab stop is proposed";
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(ControlDialog, EscapeCancelsAndTabMovesOnToTheButtons) {
  TemplateBuilder t = inputTemplate();
  DialogRun r;
  r.keys = {VK_TAB, VK_TAB, VK_RETURN};  // edit -> OK -> Cancel, Enter presses the focused Cancel
  EXPECT_EQ(
      DialogBoxIndirectParam(nullptr, t.get(), owner, inputProc, reinterpret_cast<LPARAM>(&r)), 0);
  // A fresh record is needed because the first run has emptied its keys.
  DialogRun r2;
  r2.keys = {VK_ESCAPE};
  EXPECT_EQ(
      DialogBoxIndirectParam(nullptr, t.get(), owner, inputProc, reinterpret_cast<LPARAM>(&r2)), 0);
}

TEST_F(ControlDialog, MissingTemplateFails) {
  // A modal failure is -1, which stays distinct from the 0 of a cancelled dialog; the modeless
  // call gives null. The owner must not be left disabled by the failed attempt.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4242), owner, inputProc, 0), -1);
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(4242), owner, inputProc, 0), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

INT_PTR CALLBACK plainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(ControlDialog, ModelessDialogAndItemCalls) {
  TemplateBuilder t = inputTemplate();
  HWND dialog = CreateDialogIndirectParam(nullptr, t.get(), owner, plainProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetDlgItem(dialog, 8214), nullptr) << "the unknown class was left out";
  // With the last argument TRUE the value is written as signed, "-42", and reading it back signed
  // gives the same number.
  EXPECT_TRUE(SetDlgItemInt(dialog, 8213, static_cast<UINT>(-42), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 8213, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  // Blanks around a number are allowed, other trailing text is not. 4294967295 is the largest
  // unsigned value and one more overflows; 2147483648 is one past the largest signed value. Every
  // failure returns 0, so only the ok flag tells it from a real zero.
  struct {
    const char* text;
    BOOL isSigned;
    bool ok;
    UINT value;
  } numbers[] = {{" 17 ", FALSE, true, 17},
                 {"4294967295", FALSE, true, 4294967295u},
                 {"4294967296", FALSE, false, 0},
                 {"-1", FALSE, false, 0},
                 {"2147483648", TRUE, false, 0},
                 {"12x", FALSE, false, 0},
                 {"", FALSE, false, 0}};
  for (const auto& n : numbers) {
    SetDlgItemText(dialog, 8213, n.text);
    EXPECT_EQ(GetDlgItemInt(dialog, 8213, &ok, n.isSigned), n.value) << n.text;
    EXPECT_EQ(ok != FALSE, n.ok) << n.text;
  }
  // The table's last row has left the field empty.
  EXPECT_EQ(SendDlgItemMessage(dialog, 8213, WM_GETTEXTLENGTH, 0, 0), 0);
  // The low word is the default button's id, the high word the mark that there is one.
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  // 4 by 8 dialog units are one average character of the dialog's font, so the pixel size depends
  // on that font and only its sign is checked.
  RECT units{0, 0, 4, 8};
  EXPECT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_GT(units.right, 0);
  EXPECT_GT(units.bottom, 0);
  HWND edit = GetDlgItem(dialog, 8213);
  // Forward from the edit field comes OK. Backward there is only the label, which is no tab stop,
  // so the search goes round to the last button.
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, FALSE), GetDlgItem(dialog, IDOK));
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, TRUE), GetDlgItem(dialog, IDCANCEL)) << "wraps round";
  DestroyWindow(dialog);
}

}  // namespace
