// The exports as the terminal window uses them: loading by name, the type
// names, re-initialisation, hand-out rules and re-entry from a receiver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recorder.h"

namespace esctest {
namespace {

TEST(EscapeExports, LoadedByNameWithItsOwnStrings) {
  const std::string path = std::string(QOR_BIN_DIR) + "/QORESC32.so";
  HMODULE module = LoadLibrary(path.c_str());
  ASSERT_NE(nullptr, module) << path;
  for (const char* name : {"LibMain", "InitESC", "CheckESC", "GetStringESC", "GetEscapeMax",
                           "GetEscapeName", "DecodeStringESC"}) {
    EXPECT_NE(nullptr, GetProcAddress(module, name)) << name;
  }
  char text[ESCAPE_NAME_SIZE] = {};
  EXPECT_EQ(4, LoadString(module, ESCAPE_NAME_STRING_FIRST + 2, text, sizeof text));
  EXPECT_STREQ("ansi", text);
  auto getName = reinterpret_cast<BOOL (*)(LPSTR, int)>(GetProcAddress(module, "GetEscapeName"));
  ASSERT_NE(nullptr, getName);
  EXPECT_TRUE(getName(text, 3));
  EXPECT_STREQ("vt100", text);
  FreeLibrary(module);
}

TEST(EscapeExports, TypeNames) {
  EXPECT_EQ(4, GetEscapeMax());
  const char* const expected[] = {"none", "pc98", "ansi", "vt100"};
  for (int index = 0; index < 4; ++index) {
    char name[ESCAPE_NAME_SIZE];
    std::memset(name, 'x', sizeof name);
    EXPECT_TRUE(GetEscapeName(name, index));
    EXPECT_STREQ(expected[index], name);
  }
}

TEST(EscapeExports, IndexWithoutNameGivesEmptyName) {
  for (int index : {-1, 4, 5, 1000, -500}) {
    char name[ESCAPE_NAME_SIZE];
    std::memset(name, 'x', sizeof name);
    EXPECT_FALSE(GetEscapeName(name, index)) << index;
    EXPECT_STREQ("", name) << index;
  }
}

TEST(EscapeExports, NameCopyStaysInsideTheDocumentedBuffer) {
  char area[ESCAPE_NAME_SIZE + 16];
  for (int index = 0; index < 6; ++index) {
    std::memset(area, 0x7F, sizeof area);
    GetEscapeName(area, index);
    for (size_t i = ESCAPE_NAME_SIZE; i < sizeof area; ++i) ASSERT_EQ(0x7F, area[i]) << index;
  }
}

TEST(EscapeExports, InitForgetsTheSequenceButKeepsTheColours) {
  Recorder recorder;
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_ANSI);
  recorder.feed(state, esc("^[31;42m^[3"));
  EXPECT_EQ(&state, InitESC(&state, ESCAPE_TYPE_PC98));
  recorder.feed(state, "1m");
  EXPECT_EQ(joinLines({"SET_ATTRIBUTES bg=6 fg=4", "show \"1m\""}), joinLines(recorder.take()));
  EXPECT_EQ(6, state.background);
  EXPECT_EQ(4, state.foreground);
  EXPECT_EQ(ESCAPE_TYPE_PC98, state.terminalType);
}

TEST(EscapeExports, RejectedSgrKeepsTheColoursChangedSoFar) {
  Recorder recorder;
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_PC98);
  recorder.feed(state, esc("^[44m^[31;12m"));
  EXPECT_EQ(joinLines({"SET_ATTRIBUTES bg=3 fg=0", "show \"^[31;12m\""}),
            joinLines(recorder.take()));
  EXPECT_EQ(0, state.background);  // started over from the defaults
  EXPECT_EQ(4, state.foreground);  // 31 was applied before 12 rejected it
}

// For a Linux host a rejected SGR changes nothing, and the next one goes
// on from the colours before it.
TEST(EscapeExports, RejectedSgrChangesNothingForLinuxHosts) {
  for (int type : {ESCAPE_TYPE_ANSI, ESCAPE_TYPE_VT100}) {
    SCOPED_TRACE(type);
    Recorder recorder;
    EscapeState state{};
    InitESC(&state, type);
    recorder.feed(state, esc("^[44m^[31;50m^[1m"));
    EXPECT_EQ(
        joinLines({"SET_ATTRIBUTES bg=3 fg=1", "show \"^[31;50m\"", "SET_ATTRIBUTES bg=3 fg=1"}),
        joinLines(recorder.take()));
  }
}

// The colours and reverse go on from one SGR to the next for a Linux host,
// until InitESC: its first SGR starts from the defaults again.
TEST(EscapeExports, InitStartsTheNextSgrFromTheDefaults) {
  Recorder recorder;
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  recorder.feed(state, esc("^[7m^[31m"));
  InitESC(&state, ESCAPE_TYPE_VT100);
  recorder.feed(state, esc("^[44m"));
  EXPECT_EQ(joinLines({"SET_ATTRIBUTES bg=0 fg=1", "REVERSE_VIDEO", "SET_ATTRIBUTES bg=0 fg=4",
                       "REVERSE_VIDEO", "SET_ATTRIBUTES bg=3 fg=1"}),
            joinLines(recorder.take()));
}

TEST(EscapeExports, NothingHandedOutWhileCollecting) {
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  Recorder recorder;
  EXPECT_EQ(1, CheckESC(&state, 'a', recorder.window()));
  BYTE d = 0;
  EXPECT_EQ(1, GetStringESC(&state, &d));
  EXPECT_EQ('a', d);
  EXPECT_EQ(0, GetStringESC(&state, &d));
  EXPECT_EQ(0, CheckESC(&state, 0x1B, recorder.window()));
  EXPECT_EQ(0, CheckESC(&state, '[', recorder.window()));
  EXPECT_EQ(0, GetStringESC(&state, &d));  // the caller broke the rule: still nothing
  EXPECT_EQ(0, CheckESC(&state, '2', recorder.window()));
  EXPECT_EQ(1, CheckESC(&state, 'Z', recorder.window()));
  std::string shown;
  while (GetStringESC(&state, &d) != 0) shown.push_back(static_cast<char>(d));
  EXPECT_EQ(esc("^[2Z"), shown);
  EXPECT_EQ(0, state.count);
}

TEST(EscapeExports, ByteIsTheLowEightBitsOfTheArgument) {
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  Recorder recorder;
  EXPECT_EQ(1, CheckESC(&state, static_cast<char>(0x82), recorder.window()));  // sign-extended
  BYTE d = 0;
  EXPECT_EQ(1, GetStringESC(&state, &d));
  EXPECT_EQ(0x82, d);
  EXPECT_EQ(0, CheckESC(&state, 0x100 | 0x1B, recorder.window()));
}

TEST(EscapeExports, ReceiverMayFeedTheDecoderAgain) {
  // The window answers ESC [ 6 n, and a local echo shows the answer through
  // the same record while the decoder is still inside CheckESC.
  Recorder recorder;
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  recorder.onCommand = [&](UINT id, LPARAM) {
    if (id == ESC_DEVICE_STATUS) recorder.feed(state, esc("^[25;80R>^[7m"));
  };
  recorder.feed(state, esc("^[6n^[2Jok"));
  EXPECT_EQ(joinLines({"DEVICE_STATUS 6", "show \">\"", "SET_ATTRIBUTES bg=0 fg=1", "REVERSE_VIDEO",
                       "CLEAR_SCREEN", "show \"ok\""}),
            joinLines(recorder.take()));
}

TEST(EscapeExports, NullArgumentsAreRefused) {
  EXPECT_EQ(nullptr, InitESC(nullptr, 1));
  EXPECT_EQ(0, CheckESC(nullptr, 'a', nullptr));
  EscapeState state{};
  EXPECT_EQ(0, GetStringESC(&state, nullptr));
  EXPECT_FALSE(GetEscapeName(nullptr, 0));
}

}  // namespace
}  // namespace esctest
