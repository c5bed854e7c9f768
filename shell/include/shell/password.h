// Stored passwords: the program's own reversible scrambling (not
// encryption: anyone with the file can reverse it; files holding passwords
// are created for their owner alone).
//
// Scrambled form: the marker '`' followed by one or two characters per
// byte, all from letters, digits, '-', '_' and the escape characters
// '!', '%', '+'; it never holds a zero byte, blanks or characters that INI
// files treat specially.  An empty password is stored empty.
#pragma once

#include "win.h"

inline constexpr char kPasswordMarker = '`';

// Output needs 2 x length + 2 bytes.  Returns the end of the output.
LPSTR scramblePassword(LPSTR output, LPCSTR input);
// The plain form of a stored value into at most size bytes (terminated);
// a value without the marker (or not a valid scrambled form) is plain and
// copied as it stands.  Output and input may be the same buffer.
void unscramblePassword(LPSTR output, LPCSTR input, int size);
