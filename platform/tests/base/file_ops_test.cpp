// CreateFile and the OpenFile family, the no-replace rename, copies,
// folders, full paths and temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

// Runs the Win32 file calls on a temporary folder and checks the outcome from outside as well, by
// reading contents, calling stat or asking std::filesystem. Failures are judged by the returned
// value and by the error code, which is read straight after the call. Several tests are sequences
// in which each step needs the file, position or folder left by the one before, so their order
// matters. Tests that change the standard input, the current folder or the environment put them
// back before the remaining checks.
TEST(FileOps, MoveNeverReplacesAnExistingFile) {
  TempFolder folder;
  std::ofstream(folder / "old.txt") << "old";
  std::ofstream(folder / "new.txt") << "new";
  EXPECT_FALSE(MoveFile((folder / "new.txt").c_str(), (folder / "old.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The refused move must leave both files as they were, not only the target.
  EXPECT_EQ(contentsOf(folder / "old.txt"), "old");
  EXPECT_EQ(contentsOf(folder / "new.txt"), "new");
  EXPECT_TRUE(MoveFile((folder / "old.txt").c_str(), (folder / "old.001").c_str()));
  EXPECT_EQ(contentsOf(folder / "old.001"), "old");
  EXPECT_FALSE(std::filesystem::exists(folder / "old.txt"));
  EXPECT_FALSE(MoveFile((folder / "missing").c_str(), (folder / "x").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Folders move too, and never over another.
  ASSERT_TRUE(CreateDirectory((folder / "d1").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectory((folder / "d2").c_str(), nullptr));
  // The target is an empty folder, which a plain POSIX rename would replace, so the refusal cannot
  // be left to rename.
  EXPECT_FALSE(MoveFile((folder / "d1").c_str(), (folder / "d2").c_str()));
  EXPECT_TRUE(MoveFile((folder / "d1").c_str(), (folder / "d3").c_str()));
}

TEST(FileOps, CopyKeepsTimeAndHonoursFailIfExists) {
  TempFolder folder;
  std::ofstream(folder / "a") << "alpha";
  std::ofstream(folder / "b") << "beta";
  // The first entry is the access time, the second the modification time. A moment far in the past
  // makes a copy stamped with the current time fail the check.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "a").c_str(), times, 0), 0);
  EXPECT_FALSE(CopyFile((folder / "a").c_str(), (folder / "b").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(contentsOf(folder / "b"), "beta");
  EXPECT_TRUE(CopyFile((folder / "a").c_str(), (folder / "b").c_str(), FALSE));
  EXPECT_EQ(contentsOf(folder / "b"), "alpha");
  struct stat st;
  ASSERT_EQ(stat((folder / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST(FileOps, DeleteAndFolders) {
  TempFolder folder;
  EXPECT_FALSE(DeleteFile((folder / "none").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(CreateDirectory((folder / "sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory((folder / "sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // DeleteFile is for files only; the attributes read next show that the folder survived.
  EXPECT_FALSE(DeleteFile((folder / "sub").c_str()));
  EXPECT_EQ(GetFileAttributes((folder / "sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  std::ofstream(folder / "sub/f") << "x";
  EXPECT_FALSE(RemoveDirectory((folder / "sub").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFile((folder / "sub\\f").c_str()));  // either separator
  EXPECT_TRUE(RemoveDirectory((folder / "sub").c_str()));
  EXPECT_EQ(GetFileAttributes((folder / "sub").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file, a folder and what is neither (a pipe, a device) read apart
// without being opened.
TEST(FileOps, AttributesTellFilesFoldersAndDevicesApart) {
  TempFolder folder;
  std::ofstream(folder / "file") << "x";
  // Opening a pipe for reading would normally block until a writer came, so a lookup that opened
  // its target could hang here.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    DWORD kind;
  } rows[] = {
      {folder / "file", FILE_ATTRIBUTE_ARCHIVE},
      {folder.path(), FILE_ATTRIBUTE_DIRECTORY},
      {folder / "pipe", FILE_ATTRIBUTE_DEVICE},
      {"/dev/null", FILE_ATTRIBUTE_DEVICE},
  };
  // Only these three bits are compared, and exactly one must be set; other attributes may vary.
  constexpr DWORD kKinds =
      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  for (const auto& row : rows) {
    const DWORD attributes = GetFileAttributes(row.path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << row.path;
    EXPECT_EQ(attributes & kKinds, row.kind) << row.path;
  }
}

TEST(FileOps, JapaneseNamesAreUtf8OnDisk) {
  TempFolder folder;
  // The bytes are 95 5C, 5C, 83 5C. The first and last 5C are trail bytes of a character and only
  // the middle one separates folder from file. A byte-by-byte search for backslashes would split
  // the name in three wrong places instead of one right one.
  std::string name = folder.path() + "/\x95\x5C\\\x83\x5C.txt";  // 表\ソ.txt
  ASSERT_TRUE(CreateDirectory((folder.path() + "/\x95\x5C").c_str(), nullptr));
  HANDLE file = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/\xE8\xA1\xA8/\xE3\x82\xBD.txt"));
}

TEST(FileOps, CreateFileDispositions) {
  TempFolder folder;
  std::string path = folder / "d.txt";
  // The rows run in order on one path, each starting from the file left by the previous row. The
  // error is compared after a success too: ERROR_ALREADY_EXISTS with a valid handle says that the
  // file was there before. A null contentsAfter skips the contents check while no file exists.
  struct Step {
    DWORD disposition;
    bool ok;
    DWORD error;
    const char* contentsAfter;
  } steps[] = {
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {CREATE_NEW, true, ERROR_SUCCESS, "0"},
      {CREATE_NEW, false, ERROR_FILE_EXISTS, "0"},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "01"},
      {OPEN_EXISTING, true, ERROR_SUCCESS, "012"},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, "3"},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, "4"},
  };
  // Moves on only after a successful open, so the contents show which opens kept the old data. The
  // digits 0, 1 and 2 pile up to "012", then CREATE_ALWAYS empties the file and leaves "3", and
  // TRUNCATE_EXISTING leaves "4".
  char digit = '0';
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, s.disposition,
                             0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, s.ok);
    EXPECT_EQ(GetLastError(), s.error);
    if (file != INVALID_HANDLE_VALUE) {
      // A new handle starts at offset 0; without this seek the OPEN_ALWAYS row would overwrite "0"
      // instead of giving "01".
      SetFilePointer(file, 0, nullptr, FILE_END);
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(file, &digit, 1, &written, nullptr));
      EXPECT_EQ(written, 1u);
      ++digit;
      // The handle shares nothing, so left open it would make the next row fail with a sharing
      // violation.
      CloseHandle(file);
    }
    if (s.contentsAfter != nullptr) {
      EXPECT_EQ(contentsOf(path), s.contentsAfter);
    }
  }
}

TEST(FileOps, ReadWriteSeekSize) {
  TempFolder folder;
  std::string path = folder / "rw.bin";
  HANDLE file =
      CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
  EXPECT_EQ(GetFileSize(file, nullptr), 11u);
  // Five back from the end of 11 bytes is offset 6, the "w" of "world".
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  // Asks for 16 bytes where 5 remain: a short read succeeds, and the zeroed rest of the buffer
  // ends the string.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &done, nullptr));
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(buffer, "world");
  // Reading at the end succeeds with a count of zero, so callers must look at the count to stop.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &done, nullptr));
  EXPECT_EQ(done, 0u);  // end of file
  // The position is 11 after the reads, so 100 back would be -89.
  EXPECT_EQ(SetFilePointer(file, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
  // Cuts the file at the current position, which the seek has just put at 5.
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 5u);
  // Holds the upper 32 bits of the distance on the way in and of the new position on the way out;
  // the returned 2 is the lower half.
  LONG high = 1;  // 4 GiB + 2
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  CloseHandle(file);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr));  // closed handle
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE readOnly =
      CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(readOnly);
}

TEST(FileOps, OpenFileModes) {
  TempFolder folder;
  std::string path = folder / "of.txt";
  OFSTRUCT of;
  EXPECT_EQ(OpenFile(path.c_str(), &of, OF_EXIST), HFILE_ERROR);
  // OpenFile reports its error in the structure as well.
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  HFILE file = OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, path.c_str());
  EXPECT_EQ(_lwrite(file, "abcdef", 6), 6u);
  // Origin 2 counts from the end and origin 0 from the start; the result is the new offset, here
  // the size.
  EXPECT_EQ(_llseek(file, 0, 2), 6);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_NE(OpenFile(path.c_str(), &of, OF_EXIST), HFILE_ERROR);
  file = OpenFile(path.c_str(), &of, OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  char buffer[8] = {};
  EXPECT_EQ(_llseek(file, 2, 0), 2);
  // From offset 2 only four of the six bytes remain, though eight are asked for.
  EXPECT_EQ(_lread(file, buffer, 8), 4u);
  EXPECT_STREQ(buffer, "cdef");
  _lclose(file);
  // OF_PARSE only fills in the full path, so neither "sub" nor x.txt has to exist.
  EXPECT_EQ(OpenFile("sub/../x.txt", &of, OF_PARSE), 0);
  EXPECT_EQ(std::string(of.szPathName).front(), '/');
  EXPECT_NE(OpenFile(path.c_str(), &of, OF_DELETE), HFILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(_lclose(HFILE_ERROR), HFILE_ERROR);
}

// Descriptor 0 is an ordinary file handle: only HFILE_ERROR means failure.
TEST(FileOps, DescriptorZeroIsAValidHandle) {
  TempFolder folder;
  std::string path = folder / "zero.txt";
  int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  // POSIX hands out the lowest free descriptor, so with 0 closed the next file opened gets it.
  close(0);
  HFILE file = _lcreat(path.c_str(), 0);
  EXPECT_EQ(file, 0);
  EXPECT_EQ(_lwrite(file, "zero", 4), 4u);
  EXPECT_EQ(_llseek(file, 0, 0), 0);
  char buffer[5] = {};
  EXPECT_EQ(_lread(file, buffer, 4), 4u);
  EXPECT_EQ(_lclose(file), 0);
  // Standard input comes back before the last comparison; the checks above are EXPECTs, which do
  // not leave the test early.
  dup2(savedStdin, 0);
  close(savedStdin);
  EXPECT_STREQ(buffer, "zero");
}

TEST(FileOps, BareNamesSearchTheInstallFolderAndLibrariesNeverTheCurrentOne) {
  TempFolder folder;
  std::ofstream(folder / "local.txt") << "x";
  std::ofstream(folder / "PLANTED.DLL") << "x";
  const char* previousBin = getenv("QOR_BIN_DIR");
  // Copied because the setenv below may invalidate the pointer from getenv.
  std::string savedBin = previousBin != nullptr ? previousBin : "";
  setenv("QOR_BIN_DIR", QOR_TEST_MODULE_DIR, 1);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  OFSTRUCT library, planted, local;
  // The three lookups run while the changed folder and variable are in force. Their results are
  // compared after both are restored, since they belong to the whole process.
  HFILE foundLibrary = OpenFile("QORTESTMOD.DLL", &library, OF_EXIST);
  HFILE foundPlanted = OpenFile("PLANTED.DLL", &planted, OF_EXIST);
  HFILE foundLocal = OpenFile("local.txt", &local, OF_EXIST);
  ASSERT_EQ(chdir(previous), 0);
  if (savedBin.empty()) {
    unsetenv("QOR_BIN_DIR");
  } else {
    setenv("QOR_BIN_DIR", savedBin.c_str(), 1);
  }
  EXPECT_NE(foundLibrary, HFILE_ERROR);
  // The library name is found regardless of case, and its .DLL ending leads to the .so file.
  EXPECT_EQ(std::string(library.szPathName), std::string(QOR_TEST_MODULE_DIR) + "/QorTestMod.so");
  EXPECT_EQ(foundPlanted, HFILE_ERROR);
  // An ordinary file is still found in the current folder; only the library name was refused
  // there.
  EXPECT_NE(foundLocal, HFILE_ERROR);
}

TEST(FileOps, FullPathNames) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  std::string here = cwd;
  struct Case {
    std::string name;
    std::string full;
    std::string file;
  } cases[] = {
      {"/a/b/../c.txt", "/a/c.txt", "c.txt"},
      {"\\a\\.\\b\\c", "/a/b/c", "c"},
      {"/a/b/", "/a/b/", ""},
      {"/..", "/", ""},
      {"x.txt", (here == "/" ? "" : here) + "/x.txt", "x.txt"},
      {"/\x95\x5C/y", "/\x95\x5C/y", "y"},  // the trail byte 0x5C is no separator
  };
  for (const Case& c : cases) {
    char buffer[4096];
    LPSTR filePart = nullptr;
    DWORD length = GetFullPathName(c.name.c_str(), sizeof(buffer), buffer, &filePart);
    // Built from the returned length, so a length that counted the terminator would fail.
    EXPECT_EQ(std::string(buffer, length), c.full) << c.name;
    // A path ending in a separator has no file part; a null pointer and an empty string both count
    // as that.
    EXPECT_EQ(filePart == nullptr ? std::string() : std::string(filePart), c.file) << c.name;
  }
  char tiny[4];
  // Seven characters and the terminator make 8. A result that fits returns its length without the
  // terminator.
  EXPECT_EQ(GetFullPathName("/abcdef", sizeof(tiny), tiny, nullptr), 8u);  // size needed
}

TEST(FileOps, TemporaryFileNamesAreCreatedOnce) {
  TempFolder folder;
  char first[MAX_PATH], second[MAX_PATH];
  // A zero number asks for a free name and creates the file, which is why the second call must
  // choose another.
  UINT a = GetTempFileName(folder.path().c_str(), "QORX", 0, first);
  UINT b = GetTempFileName(folder.path().c_str(), "QORX", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_STRNE(first, second);
  EXPECT_TRUE(std::filesystem::exists(first));
  // Win32 uses only the first three characters of the prefix, so QORX is looked for as QOR.
  EXPECT_NE(std::string(first).find("/QOR"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(first, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A number given by the caller is used as it is, written in hexadecimal after the prefix, and
  // returned.
  EXPECT_EQ(GetTempFileName(folder.path().c_str(), "Q", 0x1234, first), 0x1234u);
  EXPECT_EQ(std::string(first), folder.path() + "/Q1234.TMP");
  char temp[MAX_PATH];
  DWORD length = GetTempPath(sizeof(temp), temp);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(temp[length - 1], '/');
}

}  // namespace
