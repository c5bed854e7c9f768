// Share modes: conflicting opens fail with ERROR_SHARING_VIOLATION, in this
// process and in another, and a refused open never truncates the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

// Opens a file while another handle to it is still open and checks whether the second open is
// refused. Two opens agree when the share mode of each allows the access of the other, so the test
// works in both directions. The rule is tried through CreateFile, through the OpenFile share flags
// and from a forked child. Every case ends by closing its handles, because one left open would
// decide the next.
constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(FileShare, ConflictTable) {
  // In the row W, SRW, R, SR the first open allows everything, but the second does not share
  // writing while a writer is there, so it is refused. In R, SRW, R, SW the second does not share
  // reading, and the first is a reader.
  struct Case {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool conflict;
  } cases[] = {
      {R, SR, R, SR, false},
      {R, SR, W, SRW, true},
      {R, 0, R, SRW, true},
      {W, SRW, R, SR, true},
      {W, SRW, R, SRW, false},
      {RW, SRW, RW, SRW, false},
      {R, SRW, R, SW, true},
      {W, SR, R, SR, true},
      {W, SR, R, SRW, false},
      {W, SW, W, SW, false},
      // Opens without read or write access (attribute queries) take no part.
      {0, 0, R, SRW, false},
      {R, 0, 0, 0, false},
  };
  TempFolder folder;
  std::string path = folder / "shared.txt";
  std::ofstream(path) << "data";
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    HANDLE first =
        CreateFile(path.c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second =
        CreateFile(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, 0, nullptr);
    // Read before any other call can change it; it counts only for the rows that conflict.
    DWORD error = GetLastError();
    EXPECT_EQ(second == INVALID_HANDLE_VALUE, c.conflict);
    if (c.conflict) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
  }
}

TEST(FileShare, RefusedOpenDoesNotTruncate) {
  TempFolder folder;
  std::string path = folder / "keep.txt";
  std::ofstream(path) << "precious";
  HANDLE reader = CreateFile(path.c_str(), R, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Both dispositions empty an existing file. The share check has to come before the truncation,
  // or "precious" would be lost although the open failed.
  EXPECT_EQ(CreateFile(path.c_str(), W, SRW, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFile(path.c_str(), W, SRW, nullptr, TRUNCATE_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  OFSTRUCT of;
  EXPECT_EQ(OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(_lcreat(path.c_str(), 0), HFILE_ERROR);
  EXPECT_EQ(contentsOf(path), "precious");
  CloseHandle(reader);
  // The same open that was refused above now succeeds and empties the file, so the arguments
  // really do truncate once the reader is gone.
  HFILE file = OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  EXPECT_EQ(contentsOf(path), "");
}

TEST(FileShare, OpenFileShareModes) {
  TempFolder folder;
  std::string path = folder / "modes.txt";
  std::ofstream(path) << "x";
  // The flags name what others are denied, the reverse of the CreateFile share bits:
  // OF_SHARE_DENY_WRITE lets a second reader in and stops a writer.
  struct Case {
    UINT first, second;
    bool conflict;
  } cases[] = {
      {OF_READ | OF_SHARE_DENY_READ, OF_READ | OF_SHARE_DENY_NONE, true},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_WRITE, false},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE | OF_SHARE_DENY_NONE, true},
      {OF_WRITE | OF_SHARE_EXCLUSIVE, OF_READ | OF_SHARE_DENY_NONE, true},
      {OF_READ | OF_SHARE_DENY_NONE, OF_READWRITE | OF_SHARE_DENY_NONE, false},
      {OF_READ | OF_SHARE_COMPAT, OF_READ | OF_SHARE_COMPAT, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    OFSTRUCT of;
    HFILE first = OpenFile(path.c_str(), &of, c.first);
    ASSERT_NE(first, HFILE_ERROR);
    HFILE second = OpenFile(path.c_str(), &of, c.second);
    EXPECT_EQ(second == HFILE_ERROR, c.conflict);
    if (second != HFILE_ERROR) _lclose(second);
    _lclose(first);
  }
}

TEST(FileShare, AnotherProcessConflicts) {
  TempFolder folder;
  std::string path = folder / "between.txt";
  std::ofstream(path) << "x";
  HANDLE mine = CreateFile(path.c_str(), RW, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  // The child inherits the open file, yet its own open must still be refused.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE theirs = CreateFile(path.c_str(), R, SRW, nullptr, OPEN_EXISTING, 0, nullptr);
    // Carries the verdict to the parent in the exit status and leaves without returning into the
    // test runner, which would go on to run there a second time.
    _exit(theirs == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
  }
  int status = 0;
  // Waits before the parent closes its handle, so the conflict lasts for the whole attempt of the
  // child.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(mine);
}

}  // namespace
