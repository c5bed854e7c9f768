// Text in the program's code page, CP932 (Shift-JIS), and its conversion to
// and from UTF-8 where text meets the system.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "win/types.h"

// A Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC) by its value alone: the one
// test of the program's text, whatever byte follows.
constexpr bool QorIsLeadByte(BYTE c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A lead byte counts as the first half of a pair only when a valid trail
// byte (0x40-0x7E, 0x80-0xFC) follows it.
BOOL IsDBCSLeadByte(BYTE c);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c);
LPSTR CharNext(LPCSTR p);
LPSTR CharPrev(LPCSTR start, LPCSTR p);
// Upper/lower-case ASCII letters only, stepping over double-byte pairs.
// With a pointer whose high bits are zero the argument is one character.
LPSTR CharUpper(LPSTR text);
LPSTR CharLower(LPSTR text);
DWORD CharUpperBuff(LPSTR text, DWORD length);
DWORD CharLowerBuff(LPSTR text, DWORD length);
BOOL IsCharAlpha(CHAR c);
BOOL IsCharAlphaNumeric(CHAR c);
BOOL IsCharUpper(CHAR c);
BOOL IsCharLower(CHAR c);

int lstrlen(LPCSTR text);
LPSTR lstrcpy(LPSTR to, LPCSTR from);
LPSTR lstrcpyn(LPSTR to, LPCSTR from, int size);  // copies at most size-1 bytes, terminates
LPSTR lstrcat(LPSTR to, LPCSTR from);
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);

// wsprintf: %[-][0][width][.precision][l|h]{d,i,u,x,X,c,s,%} and %ls is not
// supported; output is at most 1024 bytes including the terminator.
int wsprintf(LPSTR buffer, LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
int wvsprintf(LPSTR buffer, LPCSTR format, va_list args);

// Conversions.  Bytes that do not convert become '?' (CP932 -> UTF-8: U+FFFD
// is not used, so round trips of valid text are exact).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// One UTF-8 sequence at utf8[at]: its value, and its length in *length; a
// malformed one (cut short, overlong, a surrogate, past U+10FFFF) gives
// 0xFFFFFFFF and a length of 1.
char32_t QorDecodeUtf8(std::string_view utf8, size_t at, size_t* length);
// A path in program text (CP932, '/' or '\\' separators) as a Linux path
// (UTF-8, '/' separators), and back.
std::string PathToSystem(std::string_view cp932Path);
std::string PathFromSystem(std::string_view systemPath);
