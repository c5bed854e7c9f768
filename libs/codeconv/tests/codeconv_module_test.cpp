// The library as the program and the settings dialogs meet it: exports by
// name, code names from its own string table, and the record it allocates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codeconv.h"

namespace {

TEST(CodeconvModule, EveryExportByName) {
  // The library is looked up in the install folder.
  char folder[MAX_PATH];
  if (GetEnvironmentVariable("QOR_BIN_DIR", folder, sizeof(folder)) == 0) {
    SetEnvironmentVariable("QOR_BIN_DIR", QOR_BIN_DIR);
  }
  HMODULE module = LoadLibrary("QORDEC32.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"LibMain", "AllocEncodeStruc", "InitEncodeStruc", "SetDBCSCode",
                           "DecodeChar", "DecodeCharBack", "EncodeChar", "EncodeCharBack",
                           "GetCodeMax", "GetCodeName", "DecodeString"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  auto getCodeMax = reinterpret_cast<int (*)()>(GetProcAddress(module, "GetCodeMax"));
  ASSERT_NE(getCodeMax, nullptr);
  EXPECT_EQ(getCodeMax(), 6);
  auto getCodeName = reinterpret_cast<BOOL (*)(LPSTR, int)>(GetProcAddress(module, "GetCodeName"));
  ASSERT_NE(getCodeName, nullptr);
  char name[31];
  EXPECT_EQ(getCodeName(name, 3), TRUE);
  EXPECT_STREQ(name, "NEC JIS");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(CodeconvModule, LibMainAnswersOne) {
  EXPECT_EQ(LibMain(nullptr, DLL_THREAD_ATTACH, nullptr), TRUE);
}

TEST(CodeconvCodeNames, EveryCodeAndIndexesWithoutAName) {
  const char* const expected[] = {"AUTO", "OLD JIS", "NEW JIS", "NEC JIS", "EUC", "SHIFT JIS"};
  ASSERT_EQ(GetCodeMax(), 6);
  for (int i = 0; i < GetCodeMax(); ++i) {
    char name[31];
    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(GetCodeName(name, i), TRUE);
    EXPECT_STREQ(name, expected[i]) << "index " << i;
  }
  for (int index : {-1, 6, 100, 0x7FFFFFFF, -0x7FFFFFFF - 1}) {
    char name[31] = "unchanged";
    EXPECT_EQ(GetCodeName(name, index), FALSE) << index;
    EXPECT_STREQ(name, "") << index;
  }
  EXPECT_EQ(GetCodeName(nullptr, 0), FALSE);
}

TEST(CodeconvRecord, AllocatedZeroedFromTheGlobalHeap) {
  CodeConvState* state = AllocEncodeStruc();
  ASSERT_NE(state, nullptr);
  HGLOBAL block = GlobalHandle(state);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), sizeof(CodeConvState));
  const auto* bytes = reinterpret_cast<const BYTE*>(state);
  for (size_t i = 0; i < sizeof(CodeConvState); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(CodeconvRecord, InitAndSetZeroTheWholeRecord) {
  CodeConvState state;
  std::memset(&state, 0xA5, sizeof(state));
  EXPECT_EQ(InitEncodeStruc(&state), 0);
  CodeConvState zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(std::memcmp(&state, &zero, sizeof(state)), 0);

  std::memset(&state, 0xA5, sizeof(state));
  SetDBCSCode(&state, kCodeEuc, 1, 0, 1, 2, 3);
  CodeConvState expected = zero;
  expected.code = kCodeEuc;
  expected.rxCrMode = 0;
  expected.rxLfMode = 1;
  expected.txCrMode = 2;
  expected.txLfMode = 3;
  EXPECT_EQ(std::memcmp(&state, &expected, sizeof(state)), 0);
}

// The record's fields sit at fixed offsets: a held first byte and the
// modes are where a caller reading the record expects them.
TEST(CodeconvRecord, FieldsAtTheirOffsets) {
  CodeConvState state;
  SetDBCSCode(&state, kCodeNewJis, 0, 3, 2, 1, 0);
  for (BYTE b : {0x1B, 0x24, 0x42, 0x30}) DecodeChar(b, &state);
  EncodeChar(0x88, &state);
  const auto* bytes = reinterpret_cast<const BYTE*>(&state);
  auto dword = [&](size_t offset) {
    DWORD value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
  };
  EXPECT_EQ(dword(0), kCodeNewJis);  // code
  EXPECT_EQ(dword(4), 1u);           // decCount: the held first byte
  EXPECT_EQ(bytes[12], 0x30);        // decBuf
  EXPECT_EQ(dword(32), 1u);          // decKanji
  EXPECT_EQ(dword(44), 1u);          // decLead
  EXPECT_EQ(dword(48), 4u);          // encCount: kanji-in and the lead byte
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 56), 4), "\x1b$B\x88");
  EXPECT_EQ(dword(76), 1u);  // encKanji
  EXPECT_EQ(dword(80), 1u);  // encLead
  EXPECT_EQ(dword(84), 3u);
  EXPECT_EQ(dword(88), 2u);
  EXPECT_EQ(dword(92), 1u);
  EXPECT_EQ(dword(96), 0u);
}

}  // namespace
