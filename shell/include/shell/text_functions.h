// Shift-JIS byte tests and bounded, double-byte-safe string operations.
#pragma once

#include <cstdint>

#include "win.h"

// Trail bytes 0x40-0x7E and 0x80-0xFC (lead bytes: QorIsLeadByte).
int isSjisTrailByte(BYTE c);

// Copies at most size - 1 bytes and a terminator (size > 0); a double-byte
// character is copied whole or not at all.  Returns the bytes copied.
int copyBounded(LPSTR output, LPCSTR input, int size);

// 0 when the first n characters are equal, or both texts end together
// before that; else 1.
int compareBounded(LPCSTR text, LPCSTR pattern, int n);
// The same with ASCII letters compared without regard to case.
int compareBoundedNoCase(LPCSTR text, LPCSTR pattern, int n);

// Optional sign, then the digits 0-9 (value * base + digit) up to the first
// other character; no digits give 0.  Saturates at the int range.
int parseInteger(LPCSTR text, int base);

// Copies characters while fewer than n bytes are copied (a double-byte
// character whole, so up to n + 1 bytes); ".." follows when the input was
// cut.  The output needs n + 4 bytes.
void copyEllipsis(LPSTR output, LPCSTR input, int n);

// The number in decimal with a comma before each group of three digits,
// padded on the left with blanks to width characters (-1: no padding; a
// longer number keeps every digit).  The output needs width + 1 bytes and
// at least kThousandsBytes.  Returns the output.
inline constexpr int kThousandsBytes = 32;
LPSTR formatThousands(LPSTR output, int64_t value, int width);
