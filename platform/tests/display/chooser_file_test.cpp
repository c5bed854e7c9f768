// The open and save file choosers driven by synthetic input in a
// temporary folder: a file chosen by name and by the lists, Cancel, the
// must-exist refusals, the overwrite question, a typed pattern, a buffer
// too small, and the picture of the open chooser.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "chooser_test_support.h"
#include "testsupport/temp_folder.h"

namespace {

using qor::test::check;
using qor::test::clickRow;
using qor::test::idle;
using qor::test::kKeyEscape;
using qor::test::kKeyReturn;
using qor::test::listRows;
using qor::test::makeWindow;
using qor::test::press;
using qor::test::Recorder;
using qor::test::Script;
using qor::test::type;

// Drives the open and save choosers over a small folder tree built afresh for each test, then
// checks the returned path, the message boxes and the current directory. SetUp fills an
// OPENFILENAME that points at the fixture's own buffer and folder name, and a test adjusts it
// before the call. A Script has to exist before the chooser is called, since the call blocks until
// the dialog closes. Message boxes go to a recorder, and queued answers decide how a question is
// answered. The chooser can change the process's current directory, so the fixture saves it and
// puts it back.
constexpr int kNameField = 1152;
constexpr int kFileList = 1120;
constexpr int kFolderList = 1121;
constexpr int kFolderPath = 1088;

using Rows = std::vector<std::string>;

class FileChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    previous_ = SetMessageBoxPresenter(RecordMessageBox);
    // Taking the records here discards those left by earlier tests, so the counts checked later
    // belong to this test.
    TakeMessageBoxRecords();
    ASSERT_TRUE(folder.ok());
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    for (const char* name : {"alpha.txt", "beta.log", "日本語.txt"}) make(name);
    // The folder must exist before inner.txt is made, because opening an ofstream does not create
    // folders.
    mkdir((folder / "sub").c_str(), 0755);
    make("sub/inner.txt");
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400);
    ShowWindow(owner, SW_SHOW);
    std::strcpy(path, "*.*");
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    // The structure keeps a bare pointer, which stays valid because home is a fixture member and
    // is not changed after this.
    ofn.lpstrInitialDir = home.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  }
  void TearDown() override {
    DestroyWindow(owner);
    // The directory is restored here, before the fixture's members, the temporary folder among
    // them, are destroyed.
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    SetMessageBoxPresenter(previous_);
    Recorder::instance().reset();
  }
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed when make returns.
  void make(const std::string& name) { std::ofstream(PathToSystem(at(name))) << "x"; }
  std::string at(const std::string& name) const { return home + "/" + name; }
  std::string current() const {
    char cwd[1024] = "";
    GetCurrentDirectory(sizeof cwd, cwd);
    return cwd;
  }

  qor::testing::TempFolder folder{"qorchooser"};
  // Members are initialised in the order they are declared, so home must stay below folder, whose
  // path it reads.
  std::string home = PathFromSystem(folder.path());
  HWND owner = nullptr;
  char path[257] = "";
  OPENFILENAME ofn{};
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};

 private:
  std::string saved_;
  MessageBoxPresenter previous_ = nullptr;
};

TEST_F(FileChooser, TypedNameIsChosenWithItsOffsets) {
  Rows files, folders;
  std::string shown;
  // The check runs before any typing, so it sees the lists and the name field as the dialog opened
  // them.
  Script script({idle(), check([&](HWND dialog) {
                   files = listRows(dialog, kFileList);
                   folders = listRows(dialog, kFolderList);
                   shown = qor::test::itemText(dialog, kFolderPath);
                   EXPECT_EQ(qor::test::itemText(dialog, kNameField), "*.*");
                 }),
                 type("beta.log"), press(kKeyReturn)},
                owner);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(files, (Rows{"alpha.txt", "beta.log", "日本語.txt"}));
  EXPECT_EQ(folders, (Rows{"[..]", "[sub]", "[-c-]"}));
  EXPECT_EQ(shown, home);
  EXPECT_EQ(std::string(path), at("beta.log"));
  // Both offsets count from the start of path. The name starts one past the slash, and the
  // extension 5 further on, after "beta.".
  EXPECT_STREQ(path + ofn.nFileOffset, "beta.log");
  EXPECT_STREQ(path + ofn.nFileExtension, "log");
  EXPECT_EQ(current(), home) << "the chosen file's folder stays current";
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  // The owner must accept input again once the modal dialog is gone.
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FileChooser, ListsChooseAFolderAndAFileByDoubleClicks) {
  // The idle step between the double-clicks gives the file list a tick to show sub's files;
  // clickRow reports a failure if the row is not there.
  Script script({idle(), clickRow(kFolderList, "[sub]", true), idle(),
                 clickRow(kFileList, "inner.txt", true)},
                owner);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(path), at("sub/inner.txt"));
  EXPECT_EQ(current(), at("sub"));
}

TEST_F(FileChooser, CancelKeepsTheBufferAndTheCurrentDirectory) {
  std::string before = current();
  Script script({idle(), type("alpha.txt"), press(kKeyEscape)}, owner);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Zero tells a Cancel from an error, as both make the call return false.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(path, "*.*");
  EXPECT_EQ(current(), before);
}

TEST_F(FileChooser, MissingFileAndFolderAreRefusedWithAMessage) {
  HWND dialog = nullptr;
  // Each refusal leaves the dialog open, so the next name is typed into the same chooser, and
  // alpha.txt finally ends it.
  Script script({idle(), type("missing.txt"), press(kKeyReturn), idle(), type("nowhere/x.txt"),
                 press(kKeyReturn), idle(), check([&](HWND d) { dialog = d; }), type("alpha.txt"),
                 press(kKeyReturn)},
                owner);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(path), at("alpha.txt"));
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  // The message belongs to the chooser, not to the window that opened it.
  EXPECT_EQ(boxes[0].owner, dialog);
  EXPECT_NE(boxes[0].text.find("missing.txt"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("nowhere/x.txt"), std::string::npos);
  EXPECT_NE(boxes[0].text, boxes[1].text)
      << "a missing file and a missing folder say different things";
}

TEST_F(FileChooser, SaveAsksBeforeReplacingAndTakesNewNames) {
  // OFN_FILEMUSTEXIST is left out so that a name not yet on disk can be accepted.
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  // The answers are used in order: No for the first Return, Yes for the second, which submits the
  // same name again.
  QueueMessageBoxAnswers({IDNO, IDYES});
  Script script({idle(), type("alpha.txt"), press(kKeyReturn), idle(), press(kKeyReturn)}, owner);
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(path), at("alpha.txt"));
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u) << "asked twice: No kept the dialog open";
  // The mask keeps the button set and drops the icon and default-button bits.
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));

  // The first call left the full path of alpha.txt in the buffer, so it is cleared before the
  // second.
  std::strcpy(path, "");
  Script fresh({idle(), type("new.txt"), press(kKeyReturn)}, owner);
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(path), at("new.txt"));
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

TEST_F(FileChooser, TypedPatternListsItAndAFolderNameOpensIt) {
  Rows files, inside;
  std::string field;
  Script script(
      {idle(), type("*.log"), press(kKeyReturn), idle(), check([&](HWND dialog) {
         files = listRows(dialog, kFileList);
         field = qor::test::itemText(dialog, kNameField);
       }),
       type("sub"), press(kKeyReturn), idle(),
       check([&](HWND dialog) { inside = listRows(dialog, kFileList); }), press(kKeyEscape)},
      owner);
  // Neither the pattern nor the folder name ends the dialog; it takes Escape to close it, hence
  // the false result.
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(files, (Rows{"beta.log"}));
  EXPECT_EQ(field, "*.log");
  EXPECT_TRUE(inside.empty()) << "the pattern stays *.log inside sub";
}

TEST_F(FileChooser, PathLongerThanTheBufferFails) {
  // Only the declared size shrinks. Even the bare name alpha.txt needs 10 bytes with its NUL, so
  // the full path cannot fit in 8.
  ofn.nMaxFile = 8;
  std::strcpy(path, "");
  Script script({idle(), type("alpha.txt"), press(kKeyReturn)}, owner);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_STREQ(path, "");
}

TEST_F(FileChooser, PictureOfTheOpenChooser) {
  std::strcpy(path, "");
  ofn.lpstrTitle = "開く";
  int dark = 0;
  Script script(
      {idle(), clickRow(kFileList, "日本語.txt", false), idle(), idle(), check([&](HWND dialog) {
         HWND list = GetDlgItem(dialog, kFileList);
         RECT r;
         GetWindowRect(list, &r);
         POINT p{r.left, r.top};
         ScreenToClient(dialog, &p);
         // Scans the top 60 pixel rows of the list across its full width, in dialog coordinates
         // because WindowImagePixel is given the dialog.
         for (int y = p.y; y < p.y + 60; ++y) {
           for (int x = p.x; x < p.x + (r.right - r.left); ++x) {
             COLORREF c = WindowImagePixel(dialog, x, y);
             // All three channels must be below 100, so a strong blue such as RGB(0, 0, 128) does
             // not count as dark.
             if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++dark;
           }
         }
         EXPECT_EQ(qor::test::itemText(dialog, kNameField), "日本語.txt");
         qor::test::saveImageIfAsked(dialog);
       }),
       press(kKeyReturn)},
      owner);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(path), at("日本語.txt"));
  EXPECT_GT(dark, 100) << "the names were drawn";
}

}  // namespace
