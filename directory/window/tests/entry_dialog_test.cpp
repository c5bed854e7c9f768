// The entry dialog and the entry's line-settings dialog, opened by the
// directory window's new-entry and edit commands and driven by input to
// their controls: what OK stores in the directory file (read back by a
// fresh read of the file), Cancel leaving the file byte for byte, the
// checks, the port question, the flags each control sets, the lists, and
// a picture of each dialog in each language; the delete question's
// picture.
#include <QtCore/qnamespace.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "directory/entry_dialogs.h"
#include "directory/call_log.h"
#include "directory/net_file.h"
#include "directory_window_support.h"
#include "resource_ids.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "win/choosers.h"
#include "win/clipboard.h"
#include "win/testing.h"

namespace netselecttest {
namespace {

// Its WPARAM carries the index of the step to play. The delete question's driver at the end posts
// the same message with 0, since it has no list of steps.
constexpr UINT kStepMessage = WM_APP + 7;

// One input to the dialog on top, or a look at it.
struct Step {
  enum Kind { kSet, kType, kSelect, kClick, kLook, kKeys, kCompose, kPaste } kind;
  // Looked up in whichever dialog is on top when the step is played, so one number means different
  // fields: 8213 is the name in the entry dialog, the send delay in the line settings and a title
  // in the string box.
  int id = 0;
  std::string text;  // kSet, kType, kKeys, kPaste; kCompose: UTF-8
  int row = 0;       // kSelect
  // Called while run() is still waiting for the dialogs, so a look may capture the test's locals
  // or the current case by reference.
  std::function<void(HWND)> look;
};
// Replaces the field's whole text through the edit control's own selection messages rather than by
// setting the window text.
Step set(int id, const std::string& text) { return {Step::kSet, id, text, 0, nullptr}; }
// Text typed into a combo box's edit field (its edit-change notice).
Step type(int id, const std::string& text) { return {Step::kType, id, text, 0, nullptr}; }
// Text typed key by key through the display (printable ASCII), over the
// field's text selected whole.
Step keys(int id, const std::string& text) { return {Step::kKeys, id, text, 0, nullptr}; }
// Text the input method commits through the display.
Step compose(int id, const std::string& text) {
  return {Step::kCompose, id, Cp932ToUtf8(text), 0, nullptr};
}
// Text put on the clipboard and pasted with Ctrl+V through the display.
Step paste(int id, const std::string& text) { return {Step::kPaste, id, text, 0, nullptr}; }
Step pick(int id, int row) { return {Step::kSelect, id, "", row, nullptr}; }
Step click(int id) { return {Step::kClick, id, "", 0, nullptr}; }
Step look(std::function<void(HWND)> f) { return {Step::kLook, 0, "", 0, std::move(f)}; }

// Both work on any of the nested dialogs, since the id is resolved against the one on top: two kOk
// in a row close the line settings and then the entry dialog.
const Step kOk = click(IDOK);
const Step kCancel = click(IDCANCEL);
// Control numbers are unique only within one dialog. 8263 is the port list in the entry dialog and
// the code list in the line settings; 8266 is the closing hour in the first and the baud rate in
// the second.
constexpr int kLineButton = 8243;
constexpr int kPortList = 8263;
constexpr int kParityEven = 8195;
constexpr int kBaud = 8266;
constexpr int kXon = 8286;
constexpr int kUpload = 8273;
constexpr int kDownload = 8272;
constexpr int kTelMoney = 8267;

// Plays steps into the dialogs a command opens, one posted message each,
// behind the input the previous step queued.
class Driver {
 public:
  // The first step is posted, not played here: the command that opens the dialog has not been
  // given yet, and a step that finds no dialog on top ends the play. The message waits until the
  // dialog's own loop dispatches it.
  explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {
    static int registered = 0;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = procedure;
      wc.lpszClassName = "QorEntryDialogDriver";
      RegisterClass(&wc);
      registered = 1;
    }
    window_ =
        CreateWindow("QorEntryDialogDriver", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Messages that arrive during CreateWindow come before this, which is why the procedure checks
    // for a null pointer.
    SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    PostMessage(window_, kStepMessage, 0, 0);
  }
  ~Driver() { DestroyWindow(window_); }
  // The window keeps a raw pointer to this object and the destructor destroys the window, so a
  // copy would destroy it a second time.
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Steps carried out so far. It falls short of the list's size when the dialogs closed too early
  // or a control was missing.
  size_t played() const { return played_; }
  // True when the steps ran out, or a control was missing, with a dialog still up. A play that
  // runs out still has played() equal to the list's size, so a caller has to check both.
  bool leftOpen() const { return leftOpen_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Driver*>(GetWindowLongPtr(window, GWLP_USERDATA));
    if (message == WM_TIMER && self != nullptr) {
      // The input the last step made has been handled: the queue serves
      // timers only when nothing else waits.
      KillTimer(window, wParam);
      // A timer's wParam is the timer's id, so the index of the delayed step travels in waiting_
      // instead.
      self->step(self->waiting_);
      return 0;
    }
    if (message != kStepMessage) return DefWindowProc(window, message, wParam, lParam);
    if (self != nullptr) self->step(wParam);
    return 0;
  }

  // Looks without removing, for any window of the thread. The driver's own step message lies
  // outside the ranges, so it does not hold itself up. The last range runs from 0x281 to 0x291
  // around WM_IME_CHAR (0x286), which takes in the input method's messages up to its key-up.
  static bool inputPending() {
    MSG waiting{};
    const UINT ranges[][2] = {{WM_COMMAND, WM_COMMAND},
                              {WM_KEYFIRST, WM_KEYLAST},
                              {WM_MOUSEFIRST, WM_MOUSELAST},
                              {WM_IME_CHAR - 5, WM_IME_CHAR + 11}};
    for (const auto& range : ranges)
      if (PeekMessage(&waiting, nullptr, range[0], range[1], PM_NOREMOVE)) return true;
    return false;
  }

  // The active window counts only if it has the dialog class and is enabled. A dialog disabled
  // beneath a modal one is therefore not taken for the top.
  static HWND topDialog() {
    char name[16] = "";
    HWND active = GetActiveWindow();
    if (active != nullptr && GetClassName(active, name, sizeof name) > 0 &&
        lstrcmp(name, WC_DIALOG) == 0 && IsWindowEnabled(active))
      return active;
    return nullptr;
  }

  // Aims at the middle of the control in the dialog's client coordinates: with edges at 110 and
  // 150 on the screen and the client area starting at 100, x is 130 - 100 = 30.
  void clickOn(HWND dialog, HWND control) {
    RECT box{};
    GetWindowRect(control, &box);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    const int x = (box.left + box.right) / 2 - origin.x;
    const int y = (box.top + box.bottom) / 2 - origin.y;
    time_ += 1000;  // never a double click
    SimulateMouse(dialog, 0, 0, x, y, time_);
    SimulateMouse(dialog, 1, 1, x, y, time_);
    SimulateMouse(dialog, 2, 1, x, y, time_ + 10);
  }

  // Plays one step and posts the next, so that whichever message loop is running then, including
  // that of a dialog the step has just opened, dispatches it. Input still queued comes first;
  // otherwise a step could act on a dialog that a pending click is about to close or cover.
  void step(size_t index) {
    if (inputPending()) {
      waiting_ = index;
      SetTimer(window_, 1, 1, nullptr);
      return;
    }
    HWND dialog = topDialog();
    if (dialog == nullptr) return;  // the dialogs ended
    if (index >= steps_.size()) {
      // The steps ran out with a dialog up. The same index is posted again, so the dialogs beneath
      // are cancelled one by one until none is on top. Without this the command would never return
      // and the test would hang.
      leftOpen_ = true;
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      PostMessage(window_, kStepMessage, index, 0);
      return;
    }
    const Step& s = steps_[index];
    HWND control = s.kind == Step::kLook ? nullptr : GetDlgItem(dialog, s.id);
    if (s.kind != Step::kLook && control == nullptr) {
      ADD_FAILURE() << "no control " << s.id << " at step " << index;
      leftOpen_ = true;
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    switch (s.kind) {
      case Step::kSet: {
        const std::string& text = s.text;
        SetFocus(control);
        SendMessage(control, EM_SETSEL, 0, -1);
        SendMessage(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        break;
      }
      case Step::kType: {
        const std::string& text = s.text;
        SetFocus(control);
        SetWindowText(control, text.c_str());
        // Neither SetWindowText nor CB_SETCURSEL below makes a combo box notify its parent as a
        // person's input would, so the notice is sent by hand; the dialog would otherwise not
        // learn of the change.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(s.id, CBN_EDITCHANGE),
                    reinterpret_cast<LPARAM>(control));
        break;
      }
      case Step::kSelect:
        SetFocus(control);
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(s.row), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(s.id, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(control));
        break;
      case Step::kClick:
        clickOn(dialog, control);
        break;
      case Step::kKeys:
        SetFocus(control);
        SendMessage(control, EM_SETSEL, 0, -1);
        for (const char c : s.text) {
          // The toolkit's key of a printable ASCII character is its
          // upper-case code.
          const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
          // The text argument carries the real character, so case survives although 'n' and 'N'
          // share the key code 0x4E.
          SimulateKey(dialog, key, 0, std::string(1, c), true);
          SimulateKey(dialog, key, 0, "", false);
        }
        break;
      case Step::kCompose:
        SetFocus(control);
        SendMessage(control, EM_SETSEL, 0, -1);
        SimulateComposedText(dialog, s.text);
        break;
      case Step::kPaste: {
        SetFocus(control);
        // The clipboard wants a movable block, and CF_TEXT ends at a zero byte, hence the extra
        // byte that is copied with the text.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, s.text.size() + 1);
        memcpy(GlobalLock(block), s.text.c_str(), s.text.size() + 1);
        GlobalUnlock(block);
        OpenClipboard(dialog);
        EmptyClipboard();
        // From here the block belongs to the clipboard, so it is not freed.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
        SendMessage(control, EM_SETSEL, 0, -1);
        // Ctrl+V arrives as the control character 0x16: 'V' is 86, and 86 - 64 = 22.
        SimulateKey(dialog, Qt::Key_V, Qt::ControlModifier, "\x16", true);
        SimulateKey(dialog, Qt::Key_V, Qt::ControlModifier, "", false);
        break;
      }
      case Step::kLook:
        s.look(dialog);
        break;
    }
    // Counted after the action has returned, so a step that could not find its control is not
    // included.
    played_ = index + 1;
    PostMessage(window_, kStepMessage, index + 1, 0);
  }

  std::vector<Step> steps_;
  size_t waiting_ = 0;  // the step behind input still queued
  HWND window_ = nullptr;
  size_t played_ = 0;
  bool leftOpen_ = false;
  // Made-up milliseconds for the mouse input. Clicks lie 1000 apart with the release 10 after the
  // press: the first is pressed at 6000 and released at 6010.
  unsigned long time_ = 5000;
};

std::string textOf(HWND dialog, int id) {
  char text[512] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

int countOf(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0));
}

// The row counts from 0; -1 (CB_ERR) means that nothing is selected.
int selectedIn(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0));
}

// A control reads as visible only if its parents are visible too, so ask this from a look, while
// the dialog is up.
bool shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

// The keys of one section of the file, as lines "Key=value".
std::vector<std::string> sectionLines(const std::string& file, int id) {
  std::vector<std::string> lines;
  // The closing bracket keeps [1] from matching [12]. A missing section gives an empty list, the
  // same as a section without keys, so a test that must tell them apart searches the file for the
  // head itself.
  const std::string head = "[" + std::to_string(id) + "]";
  size_t at = file.find(head);
  if (at == std::string::npos) return lines;
  at = file.find('\n', at);
  // `at` stands on the line break before the next line, and a line that begins with '[' ends the
  // section. For "[2]\r\nName=Bravo\r\n[3]" the result is the single line "Name=Bravo".
  while (at != std::string::npos && at + 1 < file.size() && file[at + 1] != '[') {
    const size_t end = file.find('\n', at + 1);
    std::string line = file.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end;
  }
  return lines;
}

bool hasKey(const std::vector<std::string>& lines, const std::string& key) {
  // The '=' is part of the comparison, so a key does not match a longer key that begins with it.
  for (const std::string& line : lines)
    if (line.compare(0, key.size() + 1, key + "=") == 0) return true;
  return false;
}

// The boxes the dialogs show, answered from this test's own list (the
// first offered button when it is empty).
struct Box {
  HWND owner;
  // Copied, because the caller's pointers need not outlive the call.
  std::string text;
  std::string caption;
  UINT type;
};
// Global because the presenter is a plain function with no object behind it. SetUp clears both
// lists, so nothing carries over from one test to the next.
std::vector<Box> boxesShown;
std::vector<int> answersLeft;

// The low four bits of the type name the set of buttons: MB_YESNO | MB_ICONQUESTION is 0x24, and
// 0x24 & 0x0F is 4, MB_YESNO, so the default answer is Yes. Listed answers are used up in order,
// one a box.
int answerBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  boxesShown.push_back(
      {owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
  if (!answersLeft.empty()) {
    const int answer = answersLeft.front();
    answersLeft.erase(answersLeft.begin());
    return answer;
  }
  return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

// Empties the record as it hands it over, so a loop over cases calls it before a case to drop
// leftovers and after it to count that case's boxes.
std::vector<Box> takeBoxes() {
  std::vector<Box> taken;
  taken.swap(boxesShown);
  return taken;
}

class EntryDialogTest : public NetSelectTest {
 protected:
  void SetUp() override {
    NetSelectTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before its results are used.
    if (HasFatalFailure()) return;
    netSelectHooks.runEntryDialog = openEntryDialogs;
    boxesShown.clear();
    answersLeft.clear();
    SetMessageBoxPresenter(answerBox);
    savedLevel_ = shellLevel;
    shellLevel = 2;
  }
  void TearDown() override {
    // One test loads two charge tables, while another expects a list without any.
    chargeTableCount = 0;
    shellLevel = savedLevel_;
    NetSelectTest::TearDown();
  }

  // Opens the window on the entries, selects `row` and gives `command`
  // with the steps played into the dialogs it opens.
  void run(int row, UINT command, std::vector<Step> steps, const char* what) {
    // Row r of kThree holds the entry with id r + 1, so a test that edits row 1 reads back id 2.
    // Row 3, just past the three entries, is used with the connect command to make a new one.
    NetSelectWindow* w = open();
    ASSERT_NE(w, nullptr) << what;
    select({row});
    const size_t n = steps.size();
    {
      Driver driver(std::move(steps));
      // Returns once the dialogs have closed, so the driver's counts are final on the next line.
      // The inner block destroys the driver before the list window goes.
      SendMessage(w->window(), WM_COMMAND, command, 0);
      EXPECT_EQ(driver.played(), n) << what;
      EXPECT_FALSE(driver.leftOpen()) << what << ": a dialog stayed open after the steps";
    }
    DestroyWindow(w->window());
    pumpPending();
  }

  // The dialog painted in full, then its picture under QOR_TEST_PNG_DIR.
  void picture(HWND dialog, const std::string& what) {
    // Painting is forced, parent before children, because the picture is taken inside a step, when
    // paint messages may still be waiting.
    UpdateWindow(dialog);
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
          UpdateWindow(child);
          return TRUE;
        },
        0);
    saveImage(dialog, what);
  }

  int savedLevel_ = 0;

  NetEntry readBack(int32_t id) {
    // Zeroed first, so a field the read does not fill compares as 0 or as an empty string.
    NetEntry entry{};
    readNetEntry(id, &entry);
    return entry;
  }
};

const std::vector<std::string> kThree = {"Alpha", "Bravo", "Charlie"};  // ports 0, 1, 2

TEST_F(EntryDialogTest, NewEntryIsStoredWithWhatWasTyped) {
  writeEntries(kThree);
  // No to the port question: the port's line settings are not copied into the entry, which is why
  // no Baudrate key is expected below.
  answersLeft = {IDNO};
  run(3, CMD_NETSEL_CONNECT,
      {look([](HWND d) {
         EXPECT_EQ(textOf(d, 8213), "");
         // Row r stands for Settings.Port[r - 1]: rows 1 to 5 are the serial ports and row 6 the
         // first network port. The entry stores the row itself, so picking row 2 gives Port 2.
         EXPECT_EQ(countOf(d, kPortList), 1 + 5 + 1);
         EXPECT_EQ(selectedIn(d, kPortList), 0);
         // A row for no hours and then 24 hours, so the row is the hour plus one: rows 10 and 18
         // picked below are stored as 9 and 17.
         EXPECT_EQ(countOf(d, 8265), 25);
         EXPECT_EQ(selectedIn(d, 8265), 0) << "a new entry has no hours";
         EXPECT_EQ(countOf(d, 8264), 4) << "the current script and three samples";
         EXPECT_TRUE(shown(d, 8284)) << "TAPI is offered on platform value 2";
       }),
       set(8213, "東京ホスト"), set(8216, "03-1234-5678"), set(8214, "guest"), set(8215, "secret"),
       set(8218, "login.mbc"), set(8220, "[more]'"), pick(kPortList, 2), pick(8265, 10),
       pick(8266, 18), type(8264, "[ID:]$I"), click(8283), kOk},
      "new");
  const auto boxes = takeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the port question";
  EXPECT_EQ(boxes[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
  // The smallest id the file does not hold.
  const NetEntry e = readBack(0);
  EXPECT_STREQ(e.Name, "東京ホスト");
  EXPECT_STREQ(e.TelNo, "03-1234-5678");
  EXPECT_STREQ(e.UserID, "guest");
  EXPECT_STREQ(e.Password, "secret");
  EXPECT_STREQ(e.Macro, "login.mbc");
  EXPECT_STREQ(e.AutoStr1, "[more]'");
  EXPECT_STREQ(e.AutoLogin, "[ID:]$I");
  EXPECT_EQ(e.Port, 2);
  EXPECT_EQ(e.StartHour, 9);
  EXPECT_EQ(e.EndHour, 17);
  // Expected to be the opposite of the global setting, because the steps click the box once. The
  // check holds whichever way the setting stands.
  EXPECT_EQ(e.DialPlus, Settings.Dial.Plus != 0 ? 0 : 1);
  const auto lines = sectionLines(contents(net_), 0);
  EXPECT_FALSE(hasKey(lines, "Baudrate")) << "no line setting was changed";
  EXPECT_NE(contents(net_).find("Password="), std::string::npos);
  EXPECT_EQ(contents(net_).find("secret"), std::string::npos) << "the password is scrambled";
}

// Every text field takes, typed, composed or pasted, no more than the
// entry stores of it (a double-byte character is never split), so what
// the person sees in the field is what OK stores.
TEST_F(EntryDialogTest, FieldsTakeNoMoreThanTheEntryStores) {
  const std::string address = "firstname.lastname@example.co.jp";
  // Lengths are in bytes, two for a kanji or kana. After 126 letters a kanji would make 128, over
  // the 127 the field takes, so it is left out whole; after 125 the first one fits exactly. The
  // icon's six characters are 12 bytes.
  const struct {
    int id;
    Step input;
    std::string shown;
  } fields[] = {
      {8213, keys(8213, std::string(40, 'n')), std::string(33, 'n')},
      {8214, keys(8214, address), "firstname.lastnam"},
      {8215, paste(8215, std::string(45, 'p')), std::string(39, 'p')},
      {8216, paste(8216, std::string(200, '0')), std::string(191, '0')},
      {8217, paste(8217, std::string(70, 'l') + ".0123456789log"),
       std::string(70, 'l') + ".01234567"},
      {8218, paste(8218, std::string(130, 'm')), std::string(127, 'm')},
      {8219, compose(8219, "アイコンファイル"), "アイコンファ"},
      {8220, paste(8220, std::string(126, 'a') + "日本"), std::string(126, 'a')},
      {8221, paste(8221, std::string(130, 'b')), std::string(127, 'b')},
      {8222, compose(8222, std::string(125, 'c') + "漢字"), std::string(125, 'c') + "漢"},
  };
  writeEntries(kThree);
  std::vector<Step> steps;
  for (const auto& f : fields) steps.push_back(f.input);
  // Looked at before OK: the cut has to be visible in the field, not made silently when the entry
  // is stored.
  steps.push_back(look([&fields](HWND d) {
    for (const auto& f : fields) EXPECT_EQ(textOf(d, f.id), f.shown) << "field " << f.id;
  }));
  steps.push_back(kOk);
  run(1, CMD_NETSEL_EDIT, steps, "typed to the full");
  const NetEntry e = readBack(2);
  const std::pair<const char*, int> stored[] = {
      {e.Name, 8213},     {e.UserID, 8214},  {e.Password, 8215}, {e.TelNo, 8216},
      {e.Log, 8217},      {e.Macro, 8218},   {e.Icon, 8219},     {e.AutoStr1, 8220},
      {e.AutoStr2, 8221}, {e.AutoStr3, 8222}};
  for (const auto& [text, id] : stored) {
    for (const auto& f : fields) {
      if (f.id != id) continue;
      EXPECT_EQ(std::string(text), f.shown) << "field " << id;
    }
  }
}

// The line settings' fields likewise (for the network choice, which
// shows the telnet port): the telnet port and the number fields.
TEST_F(EntryDialogTest, LineFieldsTakeNoMoreThanTheEntryStores) {
  writeEntries(kThree);
  // The network port is picked first because the telnet field is hidden for a serial one. Five
  // digits are enough for 65535 and three for 255, which is where the number fields stop. The two
  // cancels close the line settings and then the entry.
  run(2, CMD_NETSEL_EDIT,
      {pick(kPortList, 6), click(kLineButton), keys(8214, std::string(40, 't')),
       paste(8213, "1234567"), keys(8215, "12345"), look([](HWND d) {
         EXPECT_EQ(textOf(d, 8214), std::string(31, 't'));
         EXPECT_EQ(textOf(d, 8213), "12345");
         EXPECT_EQ(textOf(d, 8215), "123");
       }),
       kCancel, kCancel},
      "line fields");
}

TEST_F(EntryDialogTest, ChecksKeepTheDialogOpen) {
  char question[128] = "";
  loadText(IDS_COPY_PORT_QUESTION, question, sizeof question);
  // A refused OK has to leave its dialog up. Had "empty name" closed it, the cancel after it would
  // find no dialog, and run() would report two steps played instead of three. The boxes are
  // compared as a list, so their order and number count as well.
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> boxes;
    bool stored;
  } cases[] = {
      {"empty name", {set(8213, ""), kOk, kCancel}, {"ネット名を指定して下さい"}, false},
      {"empty name then a name",
       {set(8213, ""), kOk, set(8213, "Delta"), kOk},
       {"ネット名を指定して下さい"},
       true},
      {"a name of 40 is cut to 33", {set(8213, std::string(40, 'x')), kOk}, {}, true},
      {"bad baud rate",
       {click(kLineButton), type(kBaud, "fast"), kOk, kCancel, kCancel},
       {"正しい通信速度を指定して下さい"},
       false},
      {"no send delay",
       {click(kLineButton), set(8213, ""), kOk, kCancel, kCancel},
       {"「送信遅延」には 0 から 65535 までの数値を指定して下さい"},
       false},
      {"a telnet port that is neither a name nor a port",
       {pick(kPortList, 6), click(kLineButton), set(8214, "23x"), kOk, kCancel, kCancel},
       {question, "「telnet ポート」には 1 から 65535 までの数値を指定して下さい"},
       false},
      {"too many fixed lines",
       {click(kLineButton), set(8215, "300"), kOk, set(8215, "30"), kOk, kOk},
       {"「固定行数」には 0 から 255 までの数値を指定して下さい"},
       true},
      {"zero baud rate",
       {click(kLineButton), type(kBaud, "0"), kOk, type(kBaud, "19200"), kOk, kOk},
       {"正しい通信速度を指定して下さい"},
       true},
  };
  for (const auto& c : cases) {
    writeEntries(kThree);
    const std::string before = contents(net_);
    takeBoxes();
    run(1, CMD_NETSEL_EDIT, c.steps, c.what);
    std::vector<std::string> texts;
    for (const auto& box : takeBoxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, c.boxes) << c.what;
    if (!c.stored) {
      EXPECT_EQ(contents(net_), before) << c.what;
      continue;
    }
    EXPECT_NE(contents(net_), before) << c.what;
    const NetEntry e = readBack(2);
    // The extra checks are chosen by the case's label, so a label changed in the table has to be
    // changed here too.
    if (std::string(c.what) == "a name of 40 is cut to 33") {
      EXPECT_EQ(std::string(e.Name), std::string(33, 'x'));
    }
    // 300 fits the field's three digits but exceeds 255, so the first OK brings the box; 30 then
    // passes, and the last OK closes the entry dialog.
    if (std::string(c.what) == "too many fixed lines") {
      EXPECT_EQ(e.FixedLine, 30);
    }
    if (std::string(c.what) == "zero baud rate") {
      EXPECT_EQ(e.portSettings.Baudrate, 19200);
    }
  }
}

// The middle case matters most: OK in the line settings hands its values to the entry being
// edited, and they must reach the file only through the entry's own OK.
TEST_F(EntryDialogTest, CancelLeavesTheFileByteForByte) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"typed and cancelled", {set(8213, "Zulu"), set(8216, "999"), pick(8265, 3), kCancel}},
      {"line settings taken, entry cancelled",
       {click(kLineButton), click(kParityEven), type(kBaud, "38400"), kOk, kCancel}},
      {"both cancelled", {click(kLineButton), click(kParityEven), kCancel, kCancel}},
  };
  for (const auto& c : cases) {
    writeEntries(kThree);
    const std::string before = contents(net_);
    run(0, CMD_NETSEL_EDIT, c.steps, c.what);
    EXPECT_EQ(contents(net_), before) << c.what;
  }
}

// A line-settings dialog cancelled gives back the flags it found, so the
// entry's OK stores only what earlier dialogs took.
TEST_F(EntryDialogTest, CancelledLineSettingsGiveBackTheirFlags) {
  // In the second case parity is taken by the first visit and the stop-bit click is cancelled in
  // the second, so Parity=2 has to survive alone. Losing it would mean that the cancel cleared too
  // much.
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> keys;
  } cases[] = {
      {"cancelled", {click(kLineButton), click(kParityEven), kCancel, kOk}, {}},
      {"taken, then cancelled",
       {click(kLineButton), click(kParityEven), kOk, click(kLineButton), click(8202), kCancel, kOk},
       {"Parity=2"}},
  };
  for (const auto& c : cases) {
    writeEntries(kThree);
    run(1, CMD_NETSEL_EDIT, c.steps, c.what);
    std::vector<std::string> stored;
    for (const std::string& line : sectionLines(contents(net_), 2)) {
      for (const char* key : {"Parity", "StopBits", "Baudrate", "Flow"})
        if (line.compare(0, std::string(key).size() + 1, std::string(key) + "=") == 0)
          stored.push_back(line);
    }
    EXPECT_EQ(stored, c.keys) << c.what;
  }
}

// The string box is the one thing written at once: into the entry's own
// section, whatever the dialogs above it then answer.
TEST_F(EntryDialogTest, StringBoxIsWrittenIntoTheEntrysSectionAtOnce) {
  const struct {
    const char* what;
    int row;
    UINT command;
    int32_t id;
    std::vector<Step> after;
    bool kept;
  } cases[] = {
      {"edited, cancelled", 1, CMD_NETSEL_EDIT, 2, {kCancel, kCancel}, true},
      {"edited, taken", 1, CMD_NETSEL_EDIT, 2, {kOk, kOk}, true},
      {"new, taken", 3, CMD_NETSEL_CONNECT, 0, {kOk, kOk}, true},
      // A new entry not kept leaves no section behind.
      {"new, cancelled", 3, CMD_NETSEL_CONNECT, 0, {kCancel, kCancel}, false},
  };
  for (const auto& c : cases) {
    writeEntries(kThree);
    // Three dialogs deep: the first 8213 is the entry's name, and the button 2332 in the line
    // settings opens the string box, where 8213 is the title. The last OK closes just the string
    // box; each case's `after` answers the two dialogs beneath.
    std::vector<Step> steps{set(8213, "Name"), click(kLineButton),    click(2332),
                            set(8213, "Tok"),  set(8228, "text one"), kOk};
    steps.insert(steps.end(), c.after.begin(), c.after.end());
    run(c.row, c.command, steps, c.what);
    const auto lines = sectionLines(contents(net_), c.id);
    EXPECT_EQ(hasKey(lines, "StringTitle1"), c.kept) << c.what;
    if (!c.kept) {
      // The head itself must be gone, since an empty section would also yield no lines.
      EXPECT_EQ(contents(net_).find("[" + std::to_string(c.id) + "]"), std::string::npos);
      continue;
    }
    NetEntry e = readBack(c.id);
    EXPECT_STREQ(e.portSettings.stringBox.title[0], "Tok") << c.what;
    EXPECT_STREQ(e.portSettings.stringBox.text[0], "text one") << c.what;
  }
}

// Which line keys an edit through the line-settings dialog stores.
TEST_F(EntryDialogTest, EachLineControlFlagsOnlyItsSetting) {
  // With two tables loaded the charge list has a row for none and then the tables, so row 2 stores
  // TelMoney=1. The other lists, apart from the baud rates, store the row number itself.
  chargeTableCount = 2;
  lstrcpy(chargeTables[0].Name, "NTT");
  lstrcpy(chargeTables[1].Name, "KDD");
  const struct {
    const char* what;
    std::vector<Step> steps;  // inside the line-settings dialog
    std::vector<std::string> keys;
  } cases[] = {
      {"parity only", {click(kParityEven)}, {"Parity=2"}},
      {"stop bits", {click(8202)}, {"StopBits=2"}},
      {"seven bits", {click(8198)}, {"ByteSize=7"}},
      {"baud from the list", {pick(kBaud, 7)}, {"Baudrate=19200"}},
      {"baud typed", {type(kBaud, "57600")}, {"Baudrate=57600"}},
      {"XON/XOFF on", {click(kXon)}, {"Flow=7"}},
      {"SI/SO", {click(8283)}, {"SISO=True"}},
      {"local echo", {click(8284)}, {"LocalEcho=True"}},
      {"B Plus", {click(8289)}, {"BplusAuto=True"}},
      {"Zmodem", {click(8290)}, {"ZmodemAuto=True"}},
      {"send delay", {set(8213, "250")}, {"SendDelay=250"}},
      {"code", {pick(8263, 3)}, {"DBCS=3"}},
      {"terminal", {pick(8264, 1)}, {"Escape=1"}},
      {"modem setup", {pick(8265, 4)}, {"Initialize=4"}},
      {"charge table", {pick(kTelMoney, 2)}, {"TelMoney=1"}},
      {"send CR", {pick(8268, 3)}, {"SendCR=3"}},
      {"send LF", {pick(8269, 1)}, {"SendLF=1"}},
      {"receive CR", {pick(8270, 2)}, {"RecvCR=2"}},
      {"receive LF", {pick(8271, 4)}, {"RecvLF=4"}},
      {"download", {pick(kDownload, 17)}, {"Download=17"}},
      {"upload", {pick(kUpload, 13)}, {"Upload=13"}},
      {"fixed lines are the entry's own", {set(8215, "24")}, {}},
  };
  // The filter for the section's lines: names, ports and the like are passed over. As the lists
  // are compared whole, a control that flags a second setting from here fails its case.
  const char* const lineKeys[] = {
      "Baudrate",   "Parity", "ByteSize", "StopBits",  "Flow",      "Download",   "Upload",
      "Initialize", "DBCS",   "SISO",     "Escape",    "TelMoney",  "SendDelay",  "RecvCR",
      "RecvLF",     "SendCR", "SendLF",   "LocalEcho", "BplusAuto", "ZmodemAuto", "telnetPort"};
  for (const auto& c : cases) {
    writeEntries(kThree);
    std::vector<Step> steps{click(kLineButton)};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    // One OK for the line settings and one for the entry; without the second nothing but the
    // string box would reach the file.
    steps.push_back(kOk);
    steps.push_back(kOk);
    run(1, CMD_NETSEL_EDIT, steps, c.what);
    std::vector<std::string> stored;
    for (const std::string& line : sectionLines(contents(net_), 2)) {
      for (const char* key : lineKeys)
        if (line.compare(0, std::string(key).size() + 1, std::string(key) + "=") == 0)
          stored.push_back(line);
    }
    EXPECT_EQ(stored, c.keys) << c.what;
    if (std::string(c.what) == "fixed lines are the entry's own") {
      EXPECT_EQ(readBack(2).FixedLine, 24);
    }
  }
}

TEST_F(EntryDialogTest, PortChoiceAnsweredYesOrNo) {
  // Rows 2 and 6 of the port list stand for these two ports. Their rates differ from each other
  // and from the 9600 given to the first port below, so the value read back shows which port it
  // came from.
  Settings.Port[1].Baudrate = 2400;  // COM2
  Settings.Port[5].Baudrate = 4800;  // the first network port
  lstrcpy(Settings.Port[5].telnetPort, "2323");
  const struct {
    const char* what;
    int row;
    int answer;
    const char* label;
    bool telnetShown;
    int32_t baud;  // read back: the new port's, stored or followed
    // Tells Yes from No: Yes writes the port's settings into the entry as keys, while No leaves
    // them out and the read follows the port. The baud rate read back is the same in both cases.
    bool keysStored;
  } cases[] = {
      {"COM2, Yes", 2, IDYES, "電話番号", false, 2400, true},
      {"COM2, No", 2, IDNO, "電話番号", false, 2400, false},
      {"network, Yes", 6, IDYES, "ホスト名", true, 4800, true},
      {"network, No", 6, IDNO, "ホスト名", true, 4800, false},
  };
  for (const auto& c : cases) {
    writeEntries(kThree);
    Settings.Port[0].Baudrate = 9600;
    answersLeft = {c.answer};
    takeBoxes();
    run(0, CMD_NETSEL_EDIT,
        {pick(kPortList, c.row),
         look([&](HWND d) { EXPECT_EQ(textOf(d, 8323), c.label) << c.what; }), click(kLineButton),
         look([&](HWND d) {
           EXPECT_EQ(shown(d, 8214), c.telnetShown) << c.what;
           EXPECT_EQ(shown(d, 8323), c.telnetShown) << c.what;
         }),
         kOk, kOk},
        c.what);
    const auto boxes = takeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].caption, "確認");
    const NetEntry e = readBack(1);
    EXPECT_EQ(e.Port, c.row) << c.what;
    EXPECT_EQ(e.portSettings.Baudrate, c.baud) << c.what;
    EXPECT_EQ(hasKey(sectionLines(contents(net_), 1), "Baudrate"), c.keysStored) << c.what;
  }
}

TEST_F(EntryDialogTest, ListsShowStoredValuesAndKeepThoseWithoutARow) {
  // A stored value without a row shows as row 0, yet must survive an OK that did not touch its
  // list: Upload=16 is beyond the 14 rows, and -4 is no row at all. Hours are shifted by one, so
  // 23 selects row 24.
  const struct {
    const char* what;
    std::string keys;
    int uploadRow;
    int downloadRow;
    int startRow;
    int32_t upload;  // read back after a change of parity
  } cases[] = {
      {"in range", "Upload=6\r\nDownload=17\r\nStartHour=23\r\nEndHour=-1\r\n", 6, 17, 24, 6},
      {"a receive-only protocol", "Upload=16\r\nStartHour=-1\r\n", 0, 0, 0, 16},
      {"nonsense", "Upload=-4\r\nDownload=99\r\nStartHour=40\r\nEndHour=-1\r\n", 0, 0, 0, -4},
  };
  for (const auto& c : cases) {
    // Written as raw text so that values the dialog could not produce get into the file.
    writeFile(net_, "[1]\r\nName=Alpha\r\nTelNo=1\r\n" + c.keys);
    run(0, CMD_NETSEL_EDIT,
        {look([&](HWND d) { EXPECT_EQ(selectedIn(d, 8265), c.startRow) << c.what; }),
         click(kLineButton), look([&](HWND d) {
           EXPECT_EQ(countOf(d, kUpload), 14) << "none and the 13 sending protocols";
           EXPECT_EQ(countOf(d, kDownload), 18);
           EXPECT_EQ(countOf(d, 8266), 13);
           EXPECT_EQ(countOf(d, kTelMoney), 1) << "no charge table loaded";
           EXPECT_EQ(selectedIn(d, kUpload), c.uploadRow) << c.what;
           EXPECT_EQ(selectedIn(d, kDownload), c.downloadRow) << c.what;
           EXPECT_EQ(textOf(d, kBaud), "2400");
         }),
         click(kParityEven), kOk, kOk},
        c.what);
    const NetEntry e = readBack(1);
    EXPECT_EQ(e.portSettings.Upload, c.upload) << c.what;
    EXPECT_EQ(e.portSettings.Parity, 2) << c.what;
  }
}

TEST_F(EntryDialogTest, TapiIsOfferedOnlyFromPlatformValueOne) {
  // Both visibility and the enabled state are checked, since a control that is merely hidden could
  // still be reached by its shortcut.
  for (int level : {0, 1, 2}) {
    writeEntries(kThree);
    shellLevel = level;
    run(0, CMD_NETSEL_EDIT,
        {look([&](HWND d) {
           EXPECT_EQ(shown(d, 8284), level != 0) << level;
           EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 8284)) != FALSE, level != 0) << level;
         }),
         kCancel},
        "tapi");
  }
}

// A picture of each dialog in each language, the serial and the network
// forms of the line settings.
TEST_F(EntryDialogTest, PicturesInBothLanguages) {
  for (const char* language : {"jp", "en"}) {
    if (std::string(language) == "en") {
      // The old library is unbound before it is freed, and the new one is checked before it is
      // bound. The handle goes into library_, the fixture's own, in place of the one freed here.
      unbindResourceLibrary();
      FreeLibrary(library_);
      library_ = LoadLibrary(QOR_DIRECTORY_RESEG);
      ASSERT_NE(library_, nullptr);
      ASSERT_EQ(bindResourceLibrary(library_), 1);
    }
    // Hours from 9 round to 8: listed at any hour the test runs.
    writeFile(net_,
              "[1]\r\nName=東京ネット\r\nTelNo=03-1234-5678\r\nPort=1\r\nUserID=guest\r\n"
              "StartHour=9\r\nEndHour=8\r\n[2]\r\nName=host.example\r\nTelNo=host.example\r\n"
              "Port=6\r\n");
    const std::string lang = language;
    // Row 0 is on port 1 and row 1 on port 6, which gives the serial and the network form. Both
    // dialogs are cancelled, so the file stays as written for the second row.
    for (int row : {0, 1}) {
      const std::string form = row == 0 ? "serial" : "network";
      run(row, CMD_NETSEL_EDIT,
          {look([&](HWND d) { picture(d, "entry-" + form + "-" + lang); }), click(kLineButton),
           look([&](HWND d) { picture(d, "line-" + form + "-" + lang); }), kCancel, kCancel},
          "pictures");
    }
  }
}

TEST_F(EntryDialogTest, DeleteQuestionPicture) {
  writeEntries(kThree);
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  select({1});
  // Puts a real box on the display in place of the recording answerBox, which would return at once
  // with nothing to picture.
  SetMessageBoxPresenter(ShowMessageBoxOnDisplay);
  struct Answer {
    HWND box = nullptr;
  } seen;
  // Inside the box's loop: its picture, then Tab to No and Return.
  static Answer* answer = nullptr;
  answer = &seen;
  static int registered = 0;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message != kStepMessage) return DefWindowProc(window, message, wParam, lParam);
      HWND box = GetActiveWindow();
      char name[16] = "";
      if (box == nullptr || GetClassName(box, name, sizeof name) == 0 ||
          lstrcmp(name, "QorStandInTerminal") == 0 || box == findNetSelect()) {
        PostMessage(window, kStepMessage, 0, 0);  // the box is not up yet
        return 0;
      }
      answer->box = box;
      UpdateWindow(box);
      EnumChildWindows(
          box,
          [](HWND child, LPARAM) -> BOOL {
            UpdateWindow(child);
            return TRUE;
          },
          0);
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      if (const char* dir = getenv("QOR_TEST_PNG_DIR")) {
        EXPECT_TRUE(SaveWindowImage(box, std::string(dir) + "/" + info->test_suite_name() + "." +
                                             info->name() + ".question.png"));
      }
      constexpr int kKeyTab = 0x01000001;
      constexpr int kKeyReturn = 0x01000004;
      // Tab moves from the default button to No and Return presses it. The keys follow the
      // picture, since Return closes the box.
      SimulateKey(box, kKeyTab, 0, "", true);
      SimulateKey(box, kKeyTab, 0, "", false);
      SimulateKey(box, kKeyReturn, 0, "\r", true);
      SimulateKey(box, kKeyReturn, 0, "\r", false);
      return 0;
    };
    wc.lpszClassName = "QorQuestionDriver";
    RegisterClass(&wc);
    registered = 1;
  }
  HWND driver =
      CreateWindow("QorQuestionDriver", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Posted before the Delete key is sent, because that call does not return until the question has
  // been answered.
  PostMessage(driver, kStepMessage, 0, 0);
  SendMessage(w->list, WM_KEYDOWN, VK_DELETE, 0);
  DestroyWindow(driver);
  SetMessageBoxPresenter(nullptr);
  // Without this the count below would also pass if no question had come up at all.
  EXPECT_NE(seen.box, nullptr);
  EXPECT_EQ(w->count, 3) << "No keeps the entry";
}

}  // namespace
}  // namespace netselecttest
