// QORDEC32, the Japanese code converter: converts the text of a connection
// between the line's character code and Shift-JIS, one byte per call, with a
// selectable treatment of CR and LF in each direction.
//
// A caller owns one CodeConvState per connection (AllocEncodeStruc gives a
// zeroed one from the global heap; the caller unlocks and frees it).  After a
// conversion call that returns 1 the caller takes every waiting byte with the
// matching hand-out call before the next conversion call; after one that
// returns 0 it takes none.
//
// Exports and their fixed ordinals: 1 LibMain, 2 AllocEncodeStruc,
// 3 InitEncodeStruc, 4 SetDBCSCode, 5 DecodeChar, 6 DecodeCharBack,
// 7 EncodeChar, 8 EncodeCharBack, 9 GetCodeMax, 10 GetCodeName; and by name
// only DecodeString, a run of received bytes in one call.
#pragma once

#include <cstddef>

#include "win.h"

// Line codes (names are the library's strings 500 + code).
enum : DWORD {
  kCodeAuto = 0,    // JIS escape sequences switch kanji mode; all else passes
  kCodeOldJis = 1,  // kanji-in ESC $ @, kanji-out ESC ( J
  kCodeNewJis = 2,  // kanji-in ESC $ B, kanji-out ESC ( J
  kCodeNecJis = 3,  // kanji-in ESC K,   kanji-out ESC H
  kCodeEuc = 4,
  kCodeShiftJis = 5,
  kCodeCount = 6,
};

// CR and LF modes, one pair per direction.
//   mode  CR             LF
//   0     dropped        dropped
//   1     kept           replaced by CR
//   2     replaced by LF kept
//   3     CR LF          CR LF
//   4     kept           kept
enum : DWORD {
  kNewlineDrop = 0,
  kNewlineAsCr = 1,
  kNewlineAsLf = 2,
  kNewlineAsCrLf = 3,
  kNewlineKeep = 4,
};

// Size of each direction's byte buffer.
constexpr size_t kCodeConvBufSize = 20;

#pragma pack(push, 1)
struct CodeConvState {
  DWORD code;                     // line code 0-5
  DWORD decCount;                 // decoded bytes waiting in decBuf
  DWORD decPos;                   // next byte of decBuf to hand out
  BYTE decBuf[kCodeConvBufSize];  // decoded output, escape bytes or a held first byte
  DWORD decKanji;                 // 1 while received text is in kanji mode
  DWORD decShiftOut;              // 1 after SO until SI (JIS codes)
  DWORD decEscape;                // 1 while an escape sequence is being collected
  DWORD decLead;                  // 1 while the first byte of a JIS pair is held
  DWORD encCount;                 // encoded bytes waiting in encBuf
  DWORD encPos;                   // next byte of encBuf to hand out
  BYTE encBuf[kCodeConvBufSize];  // encoded output or a held lead byte
  DWORD encKanji;                 // 1 while sent text is in kanji mode (JIS codes)
  DWORD encLead;                  // 1 while a Shift-JIS lead byte is held (JIS codes)
  DWORD rxCrMode;
  DWORD rxLfMode;
  DWORD txCrMode;
  DWORD txLfMode;
};
#pragma pack(pop)

static_assert(sizeof(CodeConvState) == 100, "CodeConvState is a fixed 100-byte record");
static_assert(offsetof(CodeConvState, decBuf) == 12);
static_assert(offsetof(CodeConvState, decKanji) == 32);
static_assert(offsetof(CodeConvState, encCount) == 48);
static_assert(offsetof(CodeConvState, encBuf) == 56);
static_assert(offsetof(CodeConvState, encKanji) == 76);
static_assert(offsetof(CodeConvState, rxCrMode) == 84);
static_assert(offsetof(CodeConvState, txLfMode) == 96);

// 1; keeps the module handle on process attach.
QOR_EXPORT BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// A zeroed record from the global heap (movable, kept locked), or NULL.
QOR_EXPORT CodeConvState* WINAPI AllocEncodeStruc();
// Zeroes the whole record; 0.
QOR_EXPORT int WINAPI InitEncodeStruc(CodeConvState* state);
// Zeroes the whole record, then sets the code and the four modes; 1.
QOR_EXPORT int WINAPI SetDBCSCode(CodeConvState* state, DWORD code, DWORD unused, DWORD rxCrMode,
                                  DWORD rxLfMode, DWORD txCrMode, DWORD txLfMode);
// 1 when decoded bytes wait, 0 when the byte was held or swallowed.
QOR_EXPORT BOOL WINAPI DecodeChar(BYTE c, CodeConvState* state);
// Stores the next decoded byte; 1, or 0 when none is left.
QOR_EXPORT BOOL WINAPI DecodeCharBack(BYTE* out, CodeConvState* state);
// Received bytes as DecodeChar and DecodeCharBack convert them one after
// another, with every decoded byte stored in out (room bytes) instead of
// being handed out: the record is left as those calls leave it.  Stops at
// the end of the input or before a byte when fewer than kCodeConvBufSize
// bytes of room are left.  Returns the bytes taken; *written is the number
// of bytes stored.
QOR_EXPORT DWORD WINAPI DecodeString(const BYTE* bytes, DWORD count, BYTE* out, DWORD room,
                                     DWORD* written, CodeConvState* state);
// 1 when encoded bytes wait, 0 when a lead byte was held.
QOR_EXPORT BOOL WINAPI EncodeChar(BYTE c, CodeConvState* state);
// Stores the next encoded byte; 1, or 0 when none is left.
QOR_EXPORT BOOL WINAPI EncodeCharBack(BYTE* out, CodeConvState* state);
// The number of line codes: 6.
QOR_EXPORT int WINAPI GetCodeMax();
// Copies the name of code `index` (at most 30 characters and a terminator,
// so the buffer holds 31 bytes); an index without a name gives "".  1 when a
// name was copied, 0 otherwise.
QOR_EXPORT BOOL WINAPI GetCodeName(LPSTR buffer, int index);
