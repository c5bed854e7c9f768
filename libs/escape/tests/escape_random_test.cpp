// Random bytes into the decoder (run it under AddressSanitizer too): the
// decoder stays inside its state record, hands out only bytes it was given,
// in order, and sends only well-formed commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "escape.h"

namespace {

struct CommandCheck {
  long commands = 0;
  std::string faults;
};
thread_local CommandCheck* checking = nullptr;

bool isSentId(UINT id) { return id >= ESC_FIRST && id <= ESC_LAST && id != ESC_TAB && id != 0x61B; }

LRESULT CALLBACK checkingProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COMMAND || checking == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  ++checking->commands;
  const UINT id = static_cast<UINT>(wParam);
  if (wParam > 0xFFFF || !isSentId(id))
    checking->faults += "bad id " + std::to_string(wParam) + "\n";
  if (lParam < 0 || lParam > 0xFFFFFFFFll) checking->faults += "bad lParam\n";
  if (id == ESC_SET_SCROLL_REGION && HIWORD(lParam) > LOWORD(lParam)) {
    checking->faults += "inverted region " + std::to_string(lParam) + "\n";
  }
  return 0;
}

HWND checkingWindow() {
  static HWND window = [] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = checkingProcedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "EscapeRandomCheck";
    RegisterClass(&wc);
    return CreateWindowEx(0, "EscapeRandomCheck", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandle(nullptr), nullptr);
  }();
  return window;
}

// Bytes that reach deep into the decoder's states, and some of anything.
std::string randomStream(uint32_t seed, size_t length) {
  static const char kInteresting[] =
      "\x1b\x1b\x1b\x1b[[[[0123456789;;;?>5 RmHrJhlABCDPLMXKn@*78DEM=c\r()\x0e\x0fqx\x82";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, sizeof kInteresting - 2);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> coin(0, 9);
  std::string bytes;
  bytes.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    bytes.push_back(coin(random) == 0 ? static_cast<char>(anyByte(random))
                                      : kInteresting[pick(random)]);
  }
  return bytes;
}

// What a fed byte may be displayed as: itself, or under "vt100" while the
// line-drawing set is in use, for 0x5F-0x7E, its one-cell look-alike.
bool shownAs(int type, BYTE fed, BYTE shown) {
  static const std::string kLookAlikes = " +:'#~-_|<>*!fo";
  if (fed == shown) return true;
  return type == ESCAPE_TYPE_VT100 && fed >= 0x5F && fed <= 0x7E &&
         kLookAlikes.find(static_cast<char>(shown)) != std::string::npos;
}

// Feeds the stream; returns the displayed bytes.  Fails when a displayed
// byte is not one of the bytes fed so far, in order (as shownAs allows), or
// when a count or read position lies outside the buffer after any call.
std::string feed(EscapeState* state, const std::string& input, HWND window) {
  const int type = state->terminalType;
  std::string shown;
  size_t matched = 0;  // input bytes already accounted for
  for (size_t i = 0; i < input.size(); ++i) {
    if (CheckESC(state, static_cast<unsigned char>(input[i]), window) != 0) {
      BYTE d = 0;
      int handedOut = 0;
      while (GetStringESC(state, &d) != 0) {
        shown.push_back(static_cast<char>(d));
        if (++handedOut > ESCAPE_BUFFER_SIZE) {
          ADD_FAILURE() << "more than a buffer handed out";
          return shown;
        }
        while (matched <= i && !shownAs(type, static_cast<BYTE>(input[matched]), d)) ++matched;
        if (matched > i) {
          ADD_FAILURE() << "byte " << int{d} << " displayed at input " << i << " was not fed";
          return shown;
        }
        ++matched;
      }
    }
    if (state->count < 0 || state->count > ESCAPE_BUFFER_SIZE || state->readPos < 0 ||
        state->readPos > ESCAPE_BUFFER_SIZE) {
      ADD_FAILURE() << "count " << state->count << " readPos " << state->readPos;
      return shown;
    }
  }
  return shown;
}

TEST(EscapeRandom, StaysInsideAnExactlySizedRecord) {
  // A heap record of exactly sizeof(EscapeState): AddressSanitizer reports
  // any access past either end.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    for (int type = 0; type < ESCAPE_TYPE_COUNT; ++type) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " type " + std::to_string(type));
      const std::string input = randomStream(seed, 60000);
      auto state = std::make_unique<EscapeState>();
      InitESC(state.get(), type);
      CommandCheck check;
      checking = &check;
      const std::string shown = feed(state.get(), input, checkingWindow());
      checking = nullptr;
      EXPECT_EQ("", check.faults);
      if (type == ESCAPE_TYPE_NONE) {
        EXPECT_EQ(input, shown);
        EXPECT_EQ(0, check.commands);
      } else {
        EXPECT_GT(check.commands, 0);
        EXPECT_LT(shown.size(), input.size());
      }
    }
  }
}

TEST(EscapeRandom, LeavesTheBytesAroundTheRecordAlone) {
  struct Guarded {
    unsigned char before[64];
    EscapeState state;
    unsigned char after[64];
  };
  for (uint32_t seed = 11; seed <= 14; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Guarded guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);
    InitESC(&guarded.state, ESCAPE_TYPE_VT100);
    CommandCheck check;
    checking = &check;
    feed(&guarded.state, randomStream(seed, 60000), checkingWindow());
    checking = nullptr;
    for (unsigned char b : guarded.before) ASSERT_EQ(0x5A, b);
    for (unsigned char b : guarded.after) ASSERT_EQ(0x5A, b);
  }
}

TEST(EscapeRandom, RecordNeverSetUpIsNotTrusted) {
  // A window that forgot InitESC: whatever the record holds, the decoder
  // must not index outside its buffer.
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    auto state = std::make_unique<EscapeState>();
    auto* raw = reinterpret_cast<unsigned char*>(state.get());
    for (size_t i = 0; i < sizeof(EscapeState); ++i) raw[i] = static_cast<unsigned char>(random());
    if (round % 2 == 0) state->inSequence = 1;
    CommandCheck check;
    checking = &check;
    const std::string input = randomStream(static_cast<uint32_t>(round), 64);
    for (char c : input) {
      if (CheckESC(state.get(), static_cast<unsigned char>(c), checkingWindow()) != 0) {
        BYTE d = 0;
        for (int n = 0; n <= ESCAPE_BUFFER_SIZE && GetStringESC(state.get(), &d) != 0; ++n) {
        }
      }
    }
    checking = nullptr;
    BYTE d = 0;
    state->count = 1000;
    state->readPos = 5;
    EXPECT_EQ(0, GetStringESC(state.get(), &d));
    state->count = 3;
    state->readPos = -7;
    EXPECT_EQ(0, GetStringESC(state.get(), &d));
  }
}

}  // namespace
