// DlgDirList and DlgDirSelectEx on a temporary folder: which names each
// DDL_ combination lists and in what order, the current directory and the
// static that follow the listing, the pattern left in the buffer, missing
// folders, the one drive, and the selections as names to use.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "chooser_test_support.h"
#include "testsupport/temp_folder.h"
#include "win/choosers.h"

namespace {

using qor::test::makeWindow;
using qor::test::Recorder;

constexpr int kList = 100;
constexpr int kPath = 101;

// The stream is a temporary, so the file is written and closed when the statement ends. It creates
// no folders; the parent must exist first.
void makeFile(const std::string& cp932Path) { std::ofstream(PathToSystem(cp932Path)) << "x"; }

// The tests call DlgDirList on a temporary folder and read the outcome back through rows(),
// current() and the static. A successful call changes the current directory of the whole process,
// so SetUp stores the old one and TearDown returns to it. The list box and the static are children
// of window and are destroyed with it.
class DlgDir : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    ASSERT_TRUE(folder.ok());
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    // The names cover the special cases: mixed case for sorting, a leading dot for hidden,
    // brackets in a plain file name, and two-byte characters for cutting.
    for (const char* name : {"b.txt", "A.TXT", "c.log", ".hidden", "ro.txt", "[x]", "日本.txt"})
      makeFile(at(name));
    // Removing write permission is what makes this file count as read-only for the DDL_ flags.
    chmod((folder / "ro.txt").c_str(), 0444);
    for (const char* name : {"sub", "Zeta", ".cache"}) mkdir((folder / name).c_str(), 0755);
    makeFile(at("sub/inner.txt"));
    window = makeWindow("chooser", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300);
    // The list box has no LBS_SORT style, so the rows stand in the order in which the listing
    // added them.
    CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, window,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(kList)), nullptr, nullptr);
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 200, 200, 20, window,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(kPath)), nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window);
    // Members are destroyed after TearDown, so the process has left the temporary folder before
    // the folder object goes away.
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    Recorder::instance().reset();
  }
  std::string at(const std::string& name) const {
    // Converts the system path first, so results can be compared directly with what
    // GetCurrentDirectory returns.
    return PathFromSystem(folder.path()) + "/" + name;
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    HWND list = GetDlgItem(window, kList);
    LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[300] = "";
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  std::string current() const {
    char cwd[1024] = "";
    GetCurrentDirectory(sizeof cwd, cwd);
    return cwd;
  }
  // Selects the row with this text and takes the selection.
  std::pair<std::string, BOOL> select(const std::string& row, int size = 260) {
    // An index of -1 makes the search start at the top of the list. The match is by prefix, so the
    // row text must not also begin an earlier row.
    SendMessage(GetDlgItem(window, kList), LB_SELECTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(row.c_str()));
    char buffer[300];
    // The filler makes an untouched buffer differ from an empty name, so a test that expects ""
    // proves that something was written.
    std::memset(buffer, '#', sizeof buffer);
    BOOL directory = DlgDirSelectEx(window, buffer, size, kList);
    return {buffer, directory};
  }

  qor::testing::TempFolder folder{"qordlgdir"};
  HWND window = nullptr;

 private:
  std::string saved_;
};

TEST_F(DlgDir, ListsByTheFlagsInOrder) {
  // DDL_READWRITE lists plain files without read-only or hidden ones; DDL_READONLY adds ro.txt,
  // and DDL_EXCLUSIVE drops the plain files. The pattern filters files but not folders: "*.log"
  // still lists [sub] and [Zeta]. Files come first, then [..], the other folders and the drive.
  // Sorting ignores case, which puts sub before Zeta and "[x]" before "A.TXT".
  struct Case {
    const char* pattern;
    UINT flags;
    std::vector<std::string> rows;
  } cases[] = {
      {"*.*", DDL_READWRITE, {"[x]", "A.TXT", "b.txt", "c.log", "日本.txt"}},
      {"*.txt", DDL_READONLY, {"A.TXT", "b.txt", "ro.txt", "日本.txt"}},
      {"*.log", DDL_DIRECTORY, {"c.log", "[..]", "[sub]", "[Zeta]"}},
      {"*.*", DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY, {"[..]", "[sub]", "[Zeta]", "[-c-]"}},
      {"*.*",
       DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_HIDDEN,
       {".hidden", "[..]", "[.cache]", "[sub]", "[Zeta]"}},
      {"*.*", DDL_EXCLUSIVE | DDL_READONLY, {"ro.txt"}},
  };
  for (const Case& c : cases) {
    char spec[300];
    // Built anew for each case because the call cuts the folder off and leaves just the pattern in
    // the buffer.
    std::snprintf(spec, sizeof spec, "%s/%s", PathFromSystem(folder.path()).c_str(), c.pattern);
    EXPECT_TRUE(DlgDirList(window, spec, kList, kPath, c.flags)) << c.pattern << " " << c.flags;
    EXPECT_EQ(rows(), c.rows) << c.pattern << " " << c.flags;
    EXPECT_STREQ(spec, c.pattern) << "the buffer keeps the pattern";
    EXPECT_EQ(current(), PathFromSystem(folder.path()))
        << "the folder became the current directory";
    EXPECT_EQ(qor::test::itemText(window, kPath), current());
  }
}

TEST_F(DlgDir, MovesThroughFoldersAndRefusesMissingOnes) {
  char spec[300];
  // The path ends in a slash and has no pattern. This call makes the folder current, which the
  // relative name "sub" below depends on.
  std::snprintf(spec, sizeof spec, "%s/", PathFromSystem(folder.path()).c_str());
  ASSERT_TRUE(DlgDirList(window, spec, kList, kPath, DDL_DIRECTORY));
  std::strcpy(spec, "sub");  // a folder's name lists it with "*.*"
  ASSERT_TRUE(DlgDirList(window, spec, kList, kPath, DDL_DIRECTORY));
  EXPECT_STREQ(spec, "*.*");
  EXPECT_EQ(current(), at("sub"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"inner.txt", "[..]"}));
  std::strcpy(spec, "..\\*.LOG");  // either separator
  // A static id of 0 means that no static is to be updated. The upper-case pattern still finds
  // c.log, and the ".." leads from sub back to the folder.
  ASSERT_TRUE(DlgDirList(window, spec, kList, 0, DDL_READWRITE));
  EXPECT_EQ(current(), PathFromSystem(folder.path()));
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.log"}));

  // The list still holds c.log from the call before, so a listing that was emptied or refilled on
  // failure would be noticed. The buffer must keep its full path too, unlike after a success.
  std::snprintf(spec, sizeof spec, "%s", at("missing/*.*").c_str());
  EXPECT_FALSE(DlgDirList(window, spec, kList, kPath, DDL_DIRECTORY));
  EXPECT_EQ(current(), PathFromSystem(folder.path())) << "nothing changed";
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.log"}));
  EXPECT_STREQ(spec, at("missing/*.*").c_str());
}

TEST_F(DlgDir, TheOneDriveIsTheCurrentDirectoryAndRootHasNoParent) {
  // "c:" carries no path, so the folder has to be made current beforehand for the expected rows to
  // appear.
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  char spec[300] = "c:";
  ASSERT_TRUE(DlgDirList(window, spec, kList, kPath, DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_DRIVES));
  EXPECT_EQ(current(), PathFromSystem(folder.path()));
  EXPECT_EQ(rows(), (std::vector<std::string>{"[..]", "[sub]", "[Zeta]", "[-c-]"}));
  std::strcpy(spec, "d:*.*");
  EXPECT_FALSE(DlgDirList(window, spec, kList, kPath, DDL_DIRECTORY)) << "there is no other drive";
  std::strcpy(spec, "/");
  ASSERT_TRUE(DlgDirList(window, spec, kList, kPath, DDL_EXCLUSIVE | DDL_DIRECTORY));
  EXPECT_EQ(current(), "/");
  std::vector<std::string> top = rows();
  // The rest of the root folder differs between machines, so single rows are counted instead of
  // comparing the whole list. The second check relies on /tmp being there.
  EXPECT_EQ(std::count(top.begin(), top.end(), "[..]"), 0);
  EXPECT_EQ(std::count(top.begin(), top.end(), "[tmp]"), 1);
}

TEST_F(DlgDir, SelectionsAreNamesToUse) {
  char spec[300];
  std::snprintf(spec, sizeof spec, "%s/*.*", PathFromSystem(folder.path()).c_str());
  ASSERT_TRUE(DlgDirList(window, spec, kList, kPath, DDL_DRIVES | DDL_DIRECTORY | DDL_READONLY));
  // The size includes the terminating zero: 3 leaves two bytes, so "Zeta/" becomes "Ze" and is
  // still reported as a directory. Each of the two kanji takes two bytes, so size 4 has room for
  // one and a half and is cut back to one, the same result as size 3. Size 1 leaves an empty name.
  // "[x]" is a file, so brackets alone do not make a row a folder.
  struct Case {
    const char* row;
    int size;
    const char* name;
    BOOL directory;
  } cases[] = {
      {"A.TXT", 260, "A.TXT", FALSE}, {"[..]", 260, "../", TRUE},   {"[sub]", 260, "sub/", TRUE},
      {"[-c-]", 260, "c:", TRUE},     {"[x]", 260, "[x]", FALSE},   {"[Zeta]", 3, "Ze", TRUE},
      {"日本.txt", 4, "日", FALSE},   {"日本.txt", 3, "日", FALSE}, {"ro.txt", 1, "", FALSE},
  };
  for (const Case& c : cases) {
    auto [name, directory] = select(c.row, c.size);
    EXPECT_EQ(name, c.name) << c.row << " " << c.size;
    EXPECT_EQ(directory, c.directory) << c.row;
  }
  // Setting the selection to -1 clears it. The call must then return FALSE and replace "old" with
  // an empty string.
  SendMessage(GetDlgItem(window, kList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  char buffer[16] = "old";
  EXPECT_FALSE(DlgDirSelectEx(window, buffer, sizeof buffer, kList));
  EXPECT_STREQ(buffer, "") << "no selection";
}

}  // namespace
