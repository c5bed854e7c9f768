// Receiving: line bytes to Shift-JIS, one byte per call.
#include <algorithm>
#include <cstdint>

#include "codeconv.h"
#include "jis_pair.h"
#include "newline.h"

namespace {

using codeconv::BytePair;
using codeconv::kEsc;

void output1(CodeConvState* s, uint8_t b) {
  s->decBuf[0] = b;
  s->decCount = 1;
}

void output2(CodeConvState* s, BytePair pair) {
  s->decBuf[0] = pair.first;
  s->decBuf[1] = pair.second;
  s->decCount = 2;
}

void startEscape(CodeConvState* s) {
  s->decEscape = 1;
  s->decBuf[0] = kEsc;
  s->decCount = 1;
}

// Ends a swallowed escape sequence in or out of kanji mode; any held first
// byte is forgotten.
void endEscapeInMode(CodeConvState* s, DWORD kanji) {
  s->decEscape = 0;
  s->decCount = 0;
  s->decKanji = kanji;
  s->decLead = 0;
}

// The second or third byte of an escape sequence.  The sequences of the
// JIS codes are swallowed; any other sequence comes out as received.
BOOL continueEscape(CodeConvState* s, uint8_t b) {
  uint32_t n = s->decCount;
  if (n < 1 || n > 2) {  // the collected bytes were handed out: start over
    s->decBuf[0] = kEsc;
    n = 1;
  }
  s->decBuf[n++] = b;
  s->decCount = n;
  if (n == 2) {
    switch (b) {
      case 'K':
        endEscapeInMode(s, 1);
        return FALSE;
      case 'H':
        endEscapeInMode(s, 0);
        return FALSE;
      case '(':
      case '$':
        return FALSE;
      default:
        s->decEscape = 0;
        return TRUE;
    }
  }
  s->decEscape = 0;
  const uint8_t intro = s->decBuf[1];
  if (intro == '$' && (b == 'B' || b == '@')) {
    endEscapeInMode(s, 1);
    return FALSE;
  }
  if (intro == '(' && (b == 'J' || b == 'H' || b == 'B')) {
    endEscapeInMode(s, 0);
    return FALSE;
  }
  return TRUE;
}

// Codes 0-3 and 5: escape sequences, JIS kanji pairs and single bytes.
BOOL decodeStream(CodeConvState* s, uint8_t b) {
  if (s->decEscape) return continueEscape(s, b);
  if (s->decKanji) {
    if (!s->decLead) {
      if (b == kEsc) {
        startEscape(s);
      } else {
        s->decBuf[0] = b;
        s->decCount = 1;
        s->decLead = 1;
      }
      return FALSE;
    }
    s->decLead = 0;
    if (b > 0x20) {
      output2(s, codeconv::jisToShiftJis(s->decBuf[0], b));
    } else {
      output1(s, b);  // the held byte is dropped
    }
    return TRUE;
  }
  if (b == kEsc && s->code != kCodeShiftJis) {
    startEscape(s);
    return FALSE;
  }
  output1(s, b);
  return TRUE;
}

BOOL decodeEuc(CodeConvState* s, uint8_t b) {
  if (b < 0x80) {
    output1(s, b);  // a held lead byte is dropped
    return TRUE;
  }
  if (s->decCount == 0) {
    s->decBuf[0] = b;
    s->decCount = 1;
    return FALSE;
  }
  const uint8_t held = s->decBuf[0];
  if (held == codeconv::kSs2) {
    output1(s, b);
  } else {
    output2(s, codeconv::jisToShiftJis(held & 0x7F, b & 0x7F));
  }
  return TRUE;
}

bool isJisCode(DWORD code) { return code >= kCodeOldJis && code <= kCodeNecJis; }

// Every case but the common ones below: escape sequences, SO and SI,
// control bytes with the CR and LF modes, EUC kana and stray bytes.
// Kept out of line so that the common cases stay short.
[[gnu::noinline]] BOOL decodeFull(CodeConvState* s, uint8_t c, DWORD code) {
  BOOL result;
  if (code > kCodeShiftJis) {
    output1(s, c);
    result = TRUE;
  } else if (code == kCodeEuc) {
    result = decodeEuc(s, c);
  } else {
    uint8_t b = c;
    if (isJisCode(code)) {
      if (b == codeconv::kSo || b == codeconv::kSi) {
        s->decShiftOut = b == codeconv::kSo;
        s->decPos = 0;
        return FALSE;
      }
      // Shifted out, the graphic bytes of single-byte text are half-width
      // kana.  Control bytes (ESC, CR, LF...), space, DEL, the bytes of an
      // escape sequence and kanji pairs keep their meaning.
      if (s->decShiftOut && b >= 0x21 && b <= 0x7E && !s->decEscape && !s->decKanji) b |= 0x80;
    }
    result = decodeStream(s, b);
  }
  if (result) {
    s->decCount = codeconv::applyNewlineModes(s->decBuf, s->decCount, s->rxCrMode, s->rxLfMode);
  }
  s->decPos = 0;
  return result;
}

// The common cases are decided here with few tests, each ending in its own
// return so that it runs straight through: graphic bytes of single-byte text
// and both halves of a JIS or EUC pair.  None of them can end in CR or LF.
[[gnu::always_inline]] inline BOOL decodeStep(BYTE c, CodeConvState* s) {
  const DWORD code = s->code;
  if (code != kCodeEuc && code <= kCodeShiftJis && !s->decEscape) [[likely]] {
    if (s->decKanji) {
      if (static_cast<uint8_t>(c - 0x21) <= 0x7E - 0x21) [[likely]] {
        if (s->decLead) {
          s->decLead = 0;
          output2(s, codeconv::jisToShiftJis(s->decBuf[0], c));
          s->decPos = 0;
          return TRUE;
        }
        s->decBuf[0] = c;
        s->decCount = 1;
        s->decLead = 1;
        s->decPos = 0;
        return FALSE;
      }
    } else if (c >= 0x20 && !(s->decShiftOut && isJisCode(code))) [[likely]] {
      output1(s, c);
      s->decPos = 0;
      return TRUE;
    }
  } else if (code == kCodeEuc) {
    if (c >= 0x80) {
      if (s->decCount == 0) {
        s->decBuf[0] = c;
        s->decCount = 1;
        s->decPos = 0;
        return FALSE;
      }
      const uint8_t held = s->decBuf[0];
      if (held != codeconv::kSs2) [[likely]] {
        output2(s, codeconv::jisToShiftJis(held & 0x7F, c & 0x7F));
        s->decPos = 0;
        return TRUE;
      }
    } else if (c >= 0x20) {
      output1(s, c);
      s->decPos = 0;
      return TRUE;
    }
  }
  return decodeFull(s, c, code);
}

// Whether a CR (LF) comes out of its mode as it is: every mode but
// dropping, the other byte and CR LF.
inline DWORD keptByMode(DWORD mode, DWORD asOther) {
  return mode != kNewlineDrop && mode != asOther && mode != kNewlineAsCrLf;
}

}  // namespace

BOOL WINAPI DecodeChar(BYTE c, CodeConvState* s) {
  if (s == nullptr) [[unlikely]]
    return FALSE;
  return decodeStep(c, s);
}

DWORD WINAPI DecodeString(const BYTE* bytes, DWORD count, BYTE* out, DWORD room, DWORD* written,
                          CodeConvState* s) {
  DWORD stored = 0;
  DWORD taken = 0;
  if (s != nullptr && bytes != nullptr && out != nullptr) {
    // Each byte's output fits in the record's buffer: with that much room
    // left the next byte's output fits in out.
    for (; taken < count && stored + kCodeConvBufSize <= room; ++taken) {
      if (s->code == kCodeShiftJis && !s->decEscape && !s->decKanji) {
        // Shift-JIS text: every byte comes out as it is, but CR and LF
        // that their modes change.
        const DWORD crKept = keptByMode(s->rxCrMode, kNewlineAsLf);
        const DWORD lfKept = keptByMode(s->rxLfMode, kNewlineAsCr);
        const DWORD limit = std::min<DWORD>(
            count - taken, room - static_cast<DWORD>(kCodeConvBufSize) + 1 - stored);
        DWORD n = 0;
        for (; n < limit; ++n) {
          const BYTE b = bytes[taken + n];
          if ((b == codeconv::kCr && !crKept) || (b == codeconv::kLf && !lfKept)) break;
          out[stored + n] = b;
        }
        if (n != 0) {
          s->decBuf[0] = bytes[taken + n - 1];
          s->decPos = 1;
          s->decCount = 0;
          taken += n;
          stored += n;
          if (taken == count || stored + kCodeConvBufSize > room) break;
        }
      }
      if (!decodeStep(bytes[taken], s)) continue;
      // As the hand-out calls leave the record: every byte taken.
      const uint32_t n = s->decCount <= kCodeConvBufSize ? s->decCount : kCodeConvBufSize;
      for (uint32_t k = 0; k < n; ++k) out[stored++] = s->decBuf[k];
      s->decPos = n;
      s->decCount = 0;
    }
  }
  if (written != nullptr) *written = stored;
  return taken;
}

BOOL WINAPI DecodeCharBack(BYTE* out, CodeConvState* s) {
  if (s == nullptr || out == nullptr) return FALSE;
  const uint32_t count = s->decCount;
  const uint32_t pos = s->decPos;
  // One test for both: neither is expected.
  if ((count == 0) | (pos >= kCodeConvBufSize)) return FALSE;
  *out = s->decBuf[pos];
  s->decPos = pos + 1;
  s->decCount = count - 1;
  return TRUE;
}
