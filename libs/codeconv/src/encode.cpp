// Sending: Shift-JIS to line bytes, one byte per call.
#include <cstdint>
#include <cstring>

#include "codeconv.h"
#include "jis_pair.h"
#include "newline.h"

namespace {

using codeconv::BytePair;

struct ShiftSequences {
  uint8_t kanjiIn[3];
  uint8_t kanjiInLength;
  uint8_t kanjiOut[3];
  uint8_t kanjiOutLength;
};

// Indexed by line code 1-3.
constexpr ShiftSequences kJisSequences[] = {
    {{0x1B, 0x24, 0x40}, 3, {0x1B, 0x28, 0x4A}, 3},  // OLD JIS: ESC $ @, ESC ( J
    {{0x1B, 0x24, 0x42}, 3, {0x1B, 0x28, 0x4A}, 3},  // NEW JIS: ESC $ B, ESC ( J
    {{0x1B, 0x4B, 0x00}, 2, {0x1B, 0x48, 0x00}, 2},  // NEC JIS: ESC K, ESC H
};

// Longest run of bytes held between calls: a kanji-in sequence and a lead.
constexpr uint32_t kMaxHeld = 4;

void output1(CodeConvState* s, uint8_t b) {
  s->encBuf[0] = b;
  s->encCount = 1;
}

void output2(CodeConvState* s, uint8_t first, uint8_t second) {
  s->encBuf[0] = first;
  s->encBuf[1] = second;
  s->encCount = 2;
}

// The sequence, then b.
void outputAfter(CodeConvState* s, const uint8_t* sequence, uint8_t length, uint8_t b) {
  std::memcpy(s->encBuf, sequence, length);
  s->encBuf[length] = b;
  s->encCount = length + 1u;
}

BOOL encodeJis(CodeConvState* s, uint8_t b) {
  const ShiftSequences& seq = kJisSequences[s->code - kCodeOldJis];
  if (s->encLead) {
    s->encLead = 0;
    const uint32_t n = s->encCount;
    if (n >= 1 && n <= kMaxHeld) {
      const BytePair jis = codeconv::shiftJisToJis(s->encBuf[n - 1], b);
      s->encBuf[n - 1] = jis.first;
      s->encBuf[n] = jis.second;
      s->encCount = n + 1;
      return TRUE;
    }
    // The held bytes were taken away: b stands on its own.
  }
  if (QorIsLeadByte(b)) {
    if (s->encKanji) {
      output1(s, b);
    } else {
      outputAfter(s, seq.kanjiIn, seq.kanjiInLength, b);
      s->encKanji = 1;
    }
    s->encLead = 1;
    return FALSE;
  }
  if (s->encKanji) {
    outputAfter(s, seq.kanjiOut, seq.kanjiOutLength, b);
    s->encKanji = 0;
    return TRUE;
  }
  output1(s, b);  // half-width kana go out as their 8-bit byte
  return TRUE;
}

BOOL encodeEuc(CodeConvState* s, uint8_t b) {
  if (s->encCount != 0) {
    const BytePair jis = codeconv::shiftJisToJis(s->encBuf[0], b);
    output2(s, jis.first | 0x80, jis.second | 0x80);
    return TRUE;
  }
  if (QorIsLeadByte(b)) {
    output1(s, b);
    return FALSE;
  }
  if (b >= 0x80) {
    output2(s, codeconv::kSs2, b);
    return TRUE;
  }
  output1(s, b);
  return TRUE;
}

}  // namespace

BOOL WINAPI EncodeChar(BYTE c, CodeConvState* s) {
  if (s == nullptr) return FALSE;
  const DWORD code = s->code;
  BOOL result;
  if (code >= kCodeOldJis && code <= kCodeNecJis) {
    result = encodeJis(s, c);
  } else if (code == kCodeEuc) {
    result = encodeEuc(s, c);
  } else {
    output1(s, c);
    result = TRUE;
  }
  const uint32_t count = s->encCount;
  if (result && (c == codeconv::kCr || c == codeconv::kLf) && count != 0 &&
      count <= kCodeConvBufSize && s->encBuf[count - 1] == c) {
    s->encCount = codeconv::applyNewlineModes(s->encBuf, s->encCount, s->txCrMode, s->txLfMode);
  }
  s->encPos = 0;
  return result;
}

BOOL WINAPI EncodeCharBack(BYTE* out, CodeConvState* s) {
  if (s == nullptr || out == nullptr) return FALSE;
  const uint32_t count = s->encCount;
  const uint32_t pos = s->encPos;
  // One test for both: neither is expected.
  if ((count == 0) | (pos >= kCodeConvBufSize)) return FALSE;
  *out = s->encBuf[pos];
  s->encPos = pos + 1;
  s->encCount = count - 1;
  return TRUE;
}
