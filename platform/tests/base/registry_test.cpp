// The registry store: typed values, case-insensitive names, persistence
// across a reload and saves that never lose the previous store.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

// Exercises the registry calls against a store file in a temporary folder, chosen through an
// environment variable. The fixture points the variable at a path for each test before the first
// registry call, and reload() moves it away and back so that later reads must come from the file.
// Tests either write values through the calls or put raw bytes in the file, then read them back.
// Two of them fork a child process, one to make a save fail and one to save from outside.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { use(folder_ / "store/registry"); }
  void TearDown() override { unsetenv("QOR_REGISTRY_FILE"); }
  // Points the store at a file; the next call reads it.
  void use(const std::string& path) {
    // Kept as well as exported, because tests read and overwrite the store file directly.
    path_ = path;
    setenv("QOR_REGISTRY_FILE", path_.c_str(), 1);
  }
  // Reads the file again, as a new run of the program would.
  void reload() {
    // Changing the variable does nothing by itself; a registry call must run while it names
    // another file. Opening the root with a null subkey works even though that file holds no keys.
    use(folder_ / "elsewhere");
    HKEY key;
    RegOpenKeyEx(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key);
    RegCloseKey(key);
    use(folder_ / "store/registry");
  }
  // Opens the key if it already exists, so it also serves to get back to a key after a reload. The
  // caller closes the handle.
  HKEY create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  // Any failure gives "<missing>", including text too long for the 256 bytes. The return turns the
  // buffer into a string up to its first zero, so it relies on the stored or added terminator.
  std::string readText(HKEY key, const char* name) {
    char buffer[256];
    DWORD size = sizeof(buffer), type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS) {
      return "<missing>";
    }
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return buffer;
  }
  TempFolder folder_;
  std::string path_;
};

// Several levels deep, so creating it must also create the parents that do not exist yet.
const char kKey[] = "Software\\Olvento\\Terminal\\Startup";

TEST_F(Registry, TypedValuesSurviveAReload) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  DWORD port = 3;
  // A zero, 0xFF, a line feed and a bracket: bytes that would upset a line-based text store if
  // written as they are.
  const BYTE binary[] = {0, 1, 0xFF, '\n', ']'};
  // Mixes bytes above 0x7F with quotes, a backslash and brackets. It is stored with sizeof, so the
  // terminator is part of the value.
  const char text[] = "\x93\xfa\x96\x7b \"quoted\" \\ [x]";
  ASSERT_EQ(RegSetValueEx(key, "Port", 0, REG_DWORD, reinterpret_cast<BYTE*>(&port), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, binary, sizeof(binary)), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Name\r\n[x]", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          sizeof(text)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  reload();
  // Spelled in a different case from the created path, as are the value names below; lookups must
  // ignore case after a reload too.
  ASSERT_EQ(
      RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\olvento\\TERMINAL\\startup", 0, KEY_READ, &key),
      ERROR_SUCCESS);
  DWORD value = 0, size = sizeof(value), type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "PORT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 3u);
  BYTE blob[16];
  size = sizeof(blob);
  ASSERT_EQ(RegQueryValueEx(key, "blob", nullptr, &type, blob, &size), ERROR_SUCCESS);
  // The blob's buffer has 16 bytes; size must come back as the 5 that were stored.
  EXPECT_EQ(size, sizeof(binary));
  EXPECT_EQ(std::memcmp(blob, binary, sizeof(binary)), 0);
  EXPECT_EQ(readText(key, "name\r\n[X]"), text);
  RegCloseKey(key);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The store is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, SizeQueriesAndShortBuffers) {
  HKEY key = create(kKey);
  const char text[] = "abcdef";
  RegSetValueEx(key, "T", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  DWORD size = 0, type = 0;
  // A null data pointer asks for the size only: six letters and the terminator make 7.
  EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  char small[4];
  size = sizeof(small);
  // Four bytes cannot hold seven. The call fails, but size still reports the 7 needed, so a caller
  // can allocate and try again.
  EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(RegQueryValueEx(key, "None", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Text stored without a terminator reads back terminated when there is room.
  RegSetValueEx(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3);
  char buffer[8];
  // Filled with a visible character so that the zero after "xyz" can come only from the query. The
  // reported size stays 3, the number of bytes stored.
  std::memset(buffer, '#', sizeof(buffer));
  size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueEx(key, "Bare", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(buffer, "xyz");
  DWORD wrong = 1;
  // A REG_DWORD must be exactly four bytes, so a length of 2 is refused.
  EXPECT_EQ(RegSetValueEx(key, "D", 0, REG_DWORD, reinterpret_cast<BYTE*>(&wrong), 2),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, OpenMissingKeysDeleteAndEnumerate) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  HKEY parent = create("Software\\Enum");
  HKEY child = create("Software\\Enum\\Child");
  RegCloseKey(child);
  DWORD one = 1, two = 2;
  RegSetValueEx(parent, "First", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
  RegSetValueEx(parent, "Second", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4);
  char name[32];
  DWORD nameSize = sizeof(name), type = 0, data = 0, dataSize = 4;
  // Indexes start at 0, so 1 names the second value set. nameSize goes in as the buffer's size and
  // comes out as the name's length without its terminator, 6 for "Second".
  ASSERT_EQ(RegEnumValue(parent, 1, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                         &dataSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Second");
  EXPECT_EQ(nameSize, 6u);
  EXPECT_EQ(data, 2u);
  // "First" needs six bytes with its terminator, so 3 is too small. The size is set again before
  // the next call because it is both input and output.
  nameSize = 3;
  EXPECT_EQ(RegEnumValue(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  nameSize = sizeof(name);
  // There are two values, at indexes 0 and 1, so index 2 is the first one past the end.
  EXPECT_EQ(RegEnumValue(parent, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegDeleteValue(parent, "FIRST"), ERROR_SUCCESS);
  // A different spelling was enough for the first delete; this one shows that the value is really
  // gone.
  EXPECT_EQ(RegDeleteValue(parent, "First"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Enum"),
            ERROR_ACCESS_DENIED);  // has a subkey
  // Deleted relative to the open parent, and in another case. Only then can the parent itself be
  // deleted.
  EXPECT_EQ(RegDeleteKey(parent, "child"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(parent, "Child", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Enum"), ERROR_SUCCESS);
  // The open handle of a deleted key fails without harm.
  EXPECT_EQ(RegSetValueEx(parent, "X", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  // Closing works once even though the key was deleted; after that the handle is no longer valid.
  EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, LeftoverTempFileAndDamagedStoreLoseNothing) {
  HKEY key = create(kKey);
  DWORD value = 7;
  RegSetValueEx(key, "Kept", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  RegCloseKey(key);
  std::string saved = contentsOf(path_);
  // Looks like what an interrupted save might leave beside the store. Reading must ignore it.
  std::ofstream(folder_ / "store/.registry.AbC123") << "half written garbage";
  reload();
  key = create(kKey);
  DWORD size = 4;
  // Cleared so that the 7 checked below can come only from the reloaded store.
  value = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  RegCloseKey(key);
  // A file that is not a store is kept aside, not overwritten.
  std::ofstream(path_, std::ios::binary) << "not a registry";
  reload();
  key = create(kKey);
  // The key was created anew in an empty store, so the old value is absent, while the unreadable
  // bytes are found under the .damaged name.
  EXPECT_EQ(RegQueryValueEx(key, "Kept", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(contentsOf(path_ + ".damaged"), "not a registry");
}

// A save that dies half-way (here: the file-size limit stops the write)
// leaves the previous store whole and no temporary file behind.
TEST_F(Registry, FailedSaveKeepsThePreviousStore) {
  HKEY key = create(kKey);
  DWORD value = 11;
  RegSetValueEx(key, "Before", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  RegCloseKey(key);
  // The exact bytes to compare with after the child's failed save.
  std::string before = contentsOf(path_);
  ASSERT_FALSE(before.empty());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the file-size limit raises this signal, which would kill the child. Ignored, it
    // lets the write return an error that the save has to deal with.
    signal(SIGXFSZ, SIG_IGN);
    // Ten bytes more than the present store, far too few for the 4096-byte value added below.
    struct rlimit limit = {static_cast<rlim_t>(before.size() + 10),
                           static_cast<rlim_t>(before.size() + 10)};
    setrlimit(RLIMIT_FSIZE, &limit);
    HKEY k = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    std::string big(4096, 'x');
    RegSetValueEx(k, "Big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                  static_cast<DWORD>(big.size()));
    LONG result = RegFlushKey(k);
    // The result is reversed: exit code 0 means the flush failed, as wanted. _exit skips
    // destructors and test teardown, which belong to the parent.
    _exit(result == ERROR_SUCCESS ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save should have failed";
  EXPECT_EQ(contentsOf(path_), before);
  // Only the store itself may be in the folder; a second entry would be a temporary file left by
  // the failed save.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "store")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// Four threads each fill a key of their own with 100 values, all in the same store. A save that
// wrote an outdated view would lose some of another thread's values, and the counts after the
// reload would fall short.
TEST_F(Registry, ThreadsWriteTheStoreTogether) {
  constexpr int kThreads = 4, kValues = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      std::string path = std::string(kKey) + "\\T" + std::to_string(t);
      RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr);
      for (DWORD i = 0; i < kValues; ++i) {
        std::string name = "V" + std::to_string(i);
        RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4);
      }
      RegCloseKey(key);
    });
  }
  for (std::thread& thread : threads) thread.join();
  reload();
  for (int t = 0; t < kThreads; ++t) {
    HKEY key = nullptr;
    std::string path = std::string(kKey) + "\\T" + std::to_string(t);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    char name[16];
    DWORD nameSize = sizeof(name);
    while (RegEnumValue(key, count, name, &nameSize, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
      ++count;
      // The call has replaced the size with the name's length. After "V0" it holds 2, too small
      // for the next name with its terminator, and the loop would stop early.
      nameSize = sizeof(name);
    }
    EXPECT_EQ(count, static_cast<DWORD>(kValues)) << t;
    RegCloseKey(key);
  }
}

TEST_F(Registry, DamagedLinesAreSkippedAndOversizedValuesRefused) {
  // No save has happened yet in this test, so the folder for the hand-written file has to be made
  // here.
  std::filesystem::create_directories(folder_ / "store");
  // "Good" holds its four bytes lowest first, so 01000000 reads as 1. "Odd" has three hex digits,
  // which is not a whole number of bytes; "NoType" has nothing before the colon; the type of
  // "Huge" does not fit in 32 bits.
  std::ofstream(path_, std::ios::binary) << "QOR-REGISTRY 1\n"
                                            "[HKEY_CURRENT_USER\\A]\n"
                                            "\"Good\"=4:01000000\n"
                                            "\"Odd\"=4:010\n"
                                            "\"NoType\"=:00\n"
                                            "\"Huge\"=99999999999:00\n"
                                            "\"Bad\\q\"=3:00\n"
                                            "garbage line\n"
                                            "[\\\\]\n"
                                            "\"Later\"=4:02000000\n";
  reload();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  // "Later" is well formed but follows a key line that names no key. It must be dropped and not
  // added to A, the last good key.
  for (const char* name : {"Odd", "NoType", "Huge", "Later"}) {
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << name;
  }
  // One byte over 1 MiB, which is refused when it is set, before it could reach the file.
  std::string big(1024 * 1024 + 1, 'x');
  EXPECT_EQ(RegSetValueEx(key, "Big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                          static_cast<DWORD>(big.size())),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// Key names holding bytes the store writes escaped ('[', ']', '"', control
// bytes) and names that look like escapes read back under their own keys
// after a reload, as do the plain names of a store written before.
TEST_F(Registry, KeyNamesWithEscapedBytesSurviveAReload) {
  // Names such as "x5b" are plain text that resembles an escape for '['. Both "[" and "x5b" are in
  // the list, so mixing up the two would show.
  const std::string names[] = {"br[ack]et", "quo\"te\"", std::string("c\x01t\x1fl"),
                               "[",         "]",         "\x7f",
                               "x5b",       "x5bc",      "x78",
                               "x785b",     "x78x78x5d", "x41",
                               "\tx22",     "end\x1b[0m"};
  for (const std::string& name : names) {
    // The odd name sits between two ordinary ones, so the separators on both sides of it are
    // tested as well.
    HKEY key = create(("Esc\\" + name + "\\Inner").c_str());
    ASSERT_NE(key, nullptr) << name;
    // Each key stores its own name. If two names ended up as one key, the later write would
    // replace the earlier, and reading back would show the wrong text.
    ASSERT_EQ(RegSetValueEx(key, "Which", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                            static_cast<DWORD>(name.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  reload();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_CURRENT_USER, ("Esc\\" + name + "\\Inner").c_str(), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(readText(key, "Which"), name);
    RegCloseKey(key);
  }

  // A store written before: plain names after a separator read as names.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "QOR-REGISTRY 1\n"
                                                              "[HKEY_CURRENT_USER\\Old\\x41\\x78]\n"
                                                              "\"V\"=4:05000000\n";
  reload();
  HKEY old = nullptr;
  // The file holds single backslashes here, so x41 and x78 must be read as key names of three
  // characters and not turned into "A" and "x".
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Old\\x41\\x78", 0, KEY_READ, &old), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(old, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  RegCloseKey(old);
}

// Another process's save is seen by the next call.
TEST_F(Registry, ChangesByAnotherProcessAreRead) {
  HKEY key = create(kKey);
  // The parent has used the store before the fork, so it may hold contents older than what the
  // child is about to save.
  RegCloseKey(key);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HKEY k = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    DWORD v = 99;
    RegSetValueEx(k, "FromChild", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    // The child does not call RegFlushKey, so its value must be in the file by the time the key is
    // closed. _exit keeps it from running the parent's teardown.
    _exit(RegCloseKey(k) == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // There is no reload() before this call: the open itself must notice that the file has changed.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = 4;
  EXPECT_EQ(
      RegQueryValueEx(key, "FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 99u);
  RegCloseKey(key);
}

}  // namespace
