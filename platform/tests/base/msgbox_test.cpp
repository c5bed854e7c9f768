// Message boxes and beeps without a display: recorded and answered.
#include <gtest/gtest.h>

#include "win.h"
#include "win/testing.h"

namespace {

// Sends message boxes and beeps to recorders in place of a screen, then compares the answers given
// and the records kept. MessageBox passes its arguments to the installed presenter; the recorder
// answers with a queued answer if the box has that button, else with the default button, and its
// records are handed out and cleared by TakeMessageBoxRecords. Presenter and records outlive a
// single test, so the fixture empties both record lists first and puts the earlier presenter back
// at the end.
class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxPresenter(RecordMessageBox);
    TakeMessageBoxRecords();
    TakeBeepRecords();
  }
  void TearDown() override { SetMessageBoxPresenter(previous_); }

 private:
  MessageBoxPresenter previous_ = nullptr;
};

TEST_F(MessageBoxes, HeadlessBoxAnswersItsDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  // The default button is counted by its place in the box: the second of Yes and No is No, the
  // third of Yes, No and Cancel is Cancel.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer);
  }
  EXPECT_EQ(TakeMessageBoxRecords().size(), std::size(cases));
}

TEST_F(MessageBoxes, RecordsWhatWasShown) {
  const char* text = "ファイルがありません";  // CP932 bytes
  // The owner is a made-up handle, so the recorder has to store it without needing a real window.
  MessageBox(reinterpret_cast<HWND>(0x1234), text, "エラー", MB_OK | MB_ICONHAND | MB_TASKMODAL);
  auto records = TakeMessageBoxRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].owner, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(records[0].text, text);
  EXPECT_EQ(records[0].caption, "エラー");
  EXPECT_EQ(records[0].type, static_cast<UINT>(MB_OK | MB_ICONHAND | MB_TASKMODAL));
  EXPECT_EQ(records[0].answer, IDOK);
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  // Null text is accepted and recorded as an empty string.
  MessageBox(nullptr, nullptr, nullptr, MB_OK);
  EXPECT_EQ(TakeMessageBoxRecords().at(0).text, "");
}

TEST_F(MessageBoxes, QueuedAnswersComeFirstWhenTheBoxHasThatButton) {
  QueueMessageBoxAnswers({IDNO, IDCANCEL, IDRETRY});
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_YESNO), IDYES);  // IDRETRY is not offered
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_YESNO | MB_DEFBUTTON2), IDNO);  // queue empty
  EXPECT_EQ(TakeMessageBoxRecords().size(), 4u);
}

int presented = 0;
// IDABORT is not a button of the MB_OK box below, so that answer can only have come from here.
int present(HWND, LPCSTR, LPCSTR, UINT) {
  ++presented;
  return IDABORT;
}
UINT lastBeep = 0;
void beep(UINT type) { lastBeep = type; }

TEST_F(MessageBoxes, PresenterReplacesTheRecorder) {
  presented = 0;
  EXPECT_EQ(SetMessageBoxPresenter(present), RecordMessageBox);
  EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_OK), IDABORT);
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  EXPECT_EQ(SetMessageBoxPresenter(RecordMessageBox), present);
  EXPECT_EQ(SetMessageBeepPresenter(beep), nullptr);
  MessageBeep(MB_ICONEXCLAMATION);
  EXPECT_EQ(lastBeep, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_TRUE(TakeBeepRecords().empty());
  // The fixture restores only the message box presenter, so the beep presenter must be removed
  // here, or later beeps would not be recorded.
  SetMessageBeepPresenter(nullptr);
}

TEST_F(MessageBoxes, BeepsAreRecorded) {
  EXPECT_TRUE(MessageBeep(MB_ICONHAND));
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(TakeBeepRecords(), (std::vector<UINT>{MB_ICONHAND, MB_OK}));
  EXPECT_TRUE(TakeBeepRecords().empty());
}

}  // namespace
