// Typed readers and writers of registry and INI values, with one stored
// form per kind: numbers as REG_DWORD or decimal text, strings as REG_SZ or
// text, booleans as the words True/False or Yes/No.
//
// Readers never fail loudly: a missing value leaves the target (registry)
// or gives the default (INI).  Strings are always terminated: a stored text
// longer than the buffer reads as its first characters (whole double-byte
// characters only).  Writers return their status so that callers can
// report a store that cannot be written.
#pragma once

#include "win.h"

// Registry, on an open key.  Results: 1 read, 0 not (target unchanged).
int regReadDword(HKEY key, LPCSTR name, int* target);
int regReadByte(HKEY key, LPCSTR name, BYTE* target);
// Raw bytes, at most size (strings include their terminator).
int regReadValue(HKEY key, LPCSTR name, void* buffer, DWORD size);
// Text, terminated within size bytes; longer values are cut.
int regReadString(HKEY key, LPCSTR name, LPSTR buffer, int size);
// Any of True/False/Yes/No in any case (the program's own words), or text
// that begins with "0" or "1"; anything else leaves the target.
void regReadBool(HKEY key, LPCSTR name, int* target);

LONG regWriteDword(HKEY key, LPCSTR name, int value);
LONG regWriteString(HKEY key, LPCSTR name, LPCSTR text);
LONG regWriteBool(HKEY key, LPCSTR name, int flag);       // Yes/No word
LONG regWriteTrueFalse(HKEY key, LPCSTR name, int flag);  // True/False word

// INI files.  Writers: TRUE when written.
BOOL iniWriteInt(LPCSTR section, LPCSTR key, int value, LPCSTR file);
BOOL iniWriteLong(LPCSTR section, LPCSTR key, long value, LPCSTR file);
BOOL iniWriteBool(LPCSTR section, LPCSTR key, int flag, LPCSTR file);   // True/False
BOOL iniWriteYesNo(LPCSTR section, LPCSTR key, int flag, LPCSTR file);  // Yes/No
// Minus signs before the first digit make the number negative; digits up
// to the first other character; no digit gives the default.  Saturates.
int iniReadInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
// The resource library's four words, or text beginning with "0" or "1";
// empty or anything else gives the default.
int iniReadBool(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
// The rule of iniReadBool on a value already read (null or empty: the
// default).
int iniBoolFromText(LPCSTR text, int defaultValue);

// Number rule of iniReadInt on a text: true and the value when a digit
// was found.
bool parseIniNumber(LPCSTR text, int* value);

// Backslash escapes of the quote header: \a \e \n \r \t give 7 27 10 13 9,
// a backslash before anything else gives that character, a final backslash
// and unescaped double quotes are dropped; double-byte characters pass
// whole.  Output and input may be the same buffer.
void decodeBackslashEscapes(LPSTR output, LPCSTR input);
// The inverse for storing a decoded text: the escapes above for 7 27 10 13
// 9, backslash and double quote.  Writes at most size bytes (terminated,
// whole escapes only); the output needs 2 x length + 1 for every text.
void encodeBackslashEscapes(LPSTR output, LPCSTR input, int size);
