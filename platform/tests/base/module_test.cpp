// Loading deliverable libraries by module name, their hooks, exports and
// string tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::TempFolder;

// Loads small test libraries by module name and checks their handles, exports, load hooks, string
// tables and file names, and does the same in part for the running program. The fixture points
// QOR_BIN_DIR at the folder of test libraries, and the libraries' hooks leave a trace in
// QOR_TEST_MODULE_EVENTS, which events() reads back. Hooks run on the first load and the last free
// only, so each test has to balance its loads with frees, or a later test would find the library
// still loaded and no new trace.
const StringResource kProgramStrings[] = {{7, "program text"}};

}  // namespace

QOR_MODULE_STRINGS(kProgramStrings)

namespace {

// The buffer starts out empty, so an unset variable reads as no events. Entries are appended in
// the order they happen: A and the library's name for a load, D and the name for the last free.
std::string events() {
  char text[512] = "";
  GetEnvironmentVariable("QOR_TEST_MODULE_EVENTS", text, sizeof(text));
  return text;
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = getenv("QOR_BIN_DIR");
    saved_ = previous != nullptr ? previous : "";
    setenv("QOR_BIN_DIR", QOR_TEST_MODULE_DIR, 1);
    // Clears the trace of earlier tests, since the tests compare it as a whole.
    SetEnvironmentVariable("QOR_TEST_MODULE_EVENTS", nullptr);
  }
  void TearDown() override {
    // An empty saved value stands for a variable that was not set, so it is removed again instead
    // of being set to nothing.
    if (saved_.empty()) {
      unsetenv("QOR_BIN_DIR");
    } else {
      setenv("QOR_BIN_DIR", saved_.c_str(), 1);
    }
  }
  std::string saved_;
};

TEST_F(ModuleTest, LoadsByModuleNameInAnyCase) {
  // The first three names lead to one library with differing case and with or without the
  // extension; the last is another library with the same two exports.
  for (const char* name : {"QORTESTMOD.DLL", "qortestmod.dll", "QorTestMod", "QORPREFIXED.DLL"}) {
    SCOPED_TRACE(name);
    HMODULE module = LoadLibrary(name);
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto self = reinterpret_cast<HMODULE (*)()>(GetProcAddress(module, "TestModuleSelf"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self(), module);  // the handle seen from inside equals LoadLibrary's
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(ModuleTest, UnknownNamesAndSymbolsFail) {
  EXPECT_EQ(LoadLibrary("NOSUCHMOD.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE module = LoadLibrary("QORTESTMOD.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A symbol of a library it depends on is not its export.
  EXPECT_EQ(GetProcAddress(module, "GlobalAlloc"), nullptr);
  // MAKEINTRESOURCE packs an ordinal into the pointer, so the call must turn it down without
  // reading it as a string.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), nullptr);
  FreeLibrary(module);
  // The free above dropped the only reference, so the handle is no longer known.
  EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ModuleTest, NeverLoadsFromTheCurrentFolder) {
  TempFolder folder;
  // The copy gets a name of its own, so that only a search of the current folder could find it.
  std::filesystem::copy_file(std::string(QOR_TEST_MODULE_DIR) + "/QorTestMod.so",
                             folder / "QorCwdMod.so");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  HMODULE module = LoadLibrary("QORCWDMOD.DLL");
  HMODULE relative = LoadLibrary("./QorCwdMod.so");
  // The current folder is put back before the results are checked, so a failed check cannot leave
  // later tests in the temporary folder.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(relative, nullptr);
  // An absolute path is taken as it stands.
  HMODULE absolute = LoadLibrary((folder / "QorCwdMod.so").c_str());
  EXPECT_NE(absolute, nullptr);
  FreeLibrary(absolute);
}

TEST_F(ModuleTest, AbsolutePathWithModuleNameFindsTheSharedObject) {
  // The file on disk is QorTestMod.so: the folder is used as given, while the last part is still
  // matched as a module name.
  std::string path = std::string(QOR_TEST_MODULE_DIR) + "/QORTESTMOD.DLL";
  HMODULE module = LoadLibrary(path.c_str());
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
}

TEST_F(ModuleTest, HooksRunOnFirstLoadAndLastFree) {
  HMODULE first = LoadLibrary("QORTESTMOD.DLL");
  HMODULE second = LoadLibrary("QORTESTMOD.DLL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(events(), "AQorTestMod;");
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(events(), "AQorTestMod;");
  char text[32];
  EXPECT_EQ(LoadString(first, 1, text, sizeof(text)), 5);  // still loaded
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(events(), "AQorTestMod;DQorTestMod;");
  EXPECT_EQ(LoadString(first, 1, text, sizeof(text)), 0);  // its table went with it
}

TEST_F(ModuleTest, HookRefusingTheLoadFailsIt) {
  EXPECT_EQ(LoadLibrary("QORREFUSEMOD.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // There is no D entry: the refused load is undone without a matching trace of a free.
  EXPECT_EQ(events(), "AQorRefuseMod;");
  EXPECT_EQ(GetModuleHandle("QORREFUSEMOD.DLL"), nullptr);  // unloaded again
}

TEST_F(ModuleTest, LoadStringTruncatesTerminatesAndKeepsPairsWhole) {
  HMODULE module = LoadLibrary("QORTESTMOD.DLL");
  ASSERT_NE(module, nullptr);
  // The size includes the terminator. For id 1, size 4 leaves room for "Hel" and size 1 for the
  // terminator alone. Id 2 holds three two-byte characters: size 6 leaves 5 bytes, enough for two
  // whole pairs, so the length is 4; size 2 leaves 1 byte, which cannot hold a pair, so the length
  // is 0.
  struct Case {
    UINT id;
    int size;
    int length;
    const char* text;
  } cases[] = {
      {1, 32, 5, "Hello"},
      {1, 6, 5, "Hello"},
      {1, 4, 3, "Hel"},
      {1, 1, 0, ""},
      {2, 32, 6, "\x93\xfa\x96\x7b\x8c\xea"},
      {2, 6, 4, "\x93\xfa\x96\x7b"},  // the third character does not fit whole
      {2, 2, 0, ""},
      {99, 32, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << "/" << c.size);
    char buffer[64];
    // Filling the buffer makes a missing terminator show up in the string comparison.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(LoadString(module, c.id, buffer, c.size), c.length);
    EXPECT_STREQ(buffer, c.text);
  }
  FreeLibrary(module);
}

TEST_F(ModuleTest, ProgramModuleAndItsStrings) {
  HMODULE program = GetModuleHandle(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(QorThisModule(), program);
  char text[32];
  EXPECT_EQ(LoadString(program, 7, text, sizeof(text)), 12);
  EXPECT_STREQ(text, "program text");
  EXPECT_EQ(LoadString(nullptr, 7, text, sizeof(text)), 12);
  char path[4096];
  DWORD length = GetModuleFileName(nullptr, path, sizeof(path));
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
}

TEST_F(ModuleTest, ModuleFileNameAndHandleByName) {
  HMODULE module = LoadLibrary("qortestmod.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandle("QORTESTMOD.DLL"), module);
  char path[4096];
  DWORD length = GetModuleFileName(module, path, sizeof(path));
  // Building the string from the returned length checks that length along with the text.
  EXPECT_EQ(
      std::string(path, length),
      std::filesystem::canonical(std::string(QOR_TEST_MODULE_DIR) + "/QorTestMod.so").string());
  char small[8];
  // A path that does not fit is cut to 7 characters plus the terminator, and the result is the
  // number copied, not the number needed.
  EXPECT_EQ(GetModuleFileName(module, small, sizeof(small)), 7u);
  EXPECT_EQ(std::strlen(small), 7u);
  FreeLibrary(module);
}

}  // namespace
