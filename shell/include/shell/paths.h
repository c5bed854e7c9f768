// Path texts: separator tests and edits that step over Shift-JIS pairs (a
// trail byte 0x5C is never a separator), the home path, file-name
// templates, the file-name filter and numbered backups.
//
// Both '/' and '\\' are separators on input; where a separator is added it
// is '/', the platform's own.
#pragma once

#include "win.h"

inline constexpr char kPathSeparator = '/';
inline constexpr int kPathBytes = 260;

// The home directory (with a trailing separator) followed by the name,
// within kPathBytes bytes.
void makeHomePath(LPSTR output, LPCSTR name);
// Cuts the text after its last separator (which stays); no separator
// leaves an empty text.
void stripFileName(LPSTR path);
// 1 when a separator occurs before the first blank (or the end).
int hasPathSeparator(LPCSTR text);
// Appends a separator unless the text ends with one; an empty text becomes
// a single separator.  Nothing is appended when the buffer (size bytes) has
// no room for it.
void appendBackslash(LPSTR path, int size);
int endsWithSeparator(LPCSTR path);
// 1 when the text is exactly two characters and the second is a colon.
int isDriveSpec(LPCSTR text);
// A copy without one trailing separator, unless it follows a colon or is
// the root folder ("/").
void copyTrimmedPath(LPSTR output, LPCSTR path);
// Start of the last component (after the last separator).
LPCSTR fileNamePart(LPCSTR path);

// Every folder the program writes into is made when first needed: the
// folder and each missing one above it, for the user alone.  1 when the
// folder is there afterwards; else 0 with the last error set (the reason
// a box names, showFileErrorBox).
int ensureFolder(LPCSTR folder);
// The same for the folder of a file's path (up to its last separator); a
// bare name needs no folder.
int ensureFolderOf(LPCSTR path);

// $M $D $Y $T (either case): two-digit month, day, year, hour (00-23) of
// the current local time; $P: "0" + port digit; $ before anything else
// gives that character; a final $ is dropped.  The output is never longer
// than the template.
void expandFileNameTemplate(LPSTR output, LPCSTR templateText, int portDigit);
void expandFileNameTemplateAt(LPSTR output, LPCSTR templateText, int portDigit,
                              const SYSTEMTIME& now);

// 0 for codes 0-31 and " * , < = > ? |, else 1.
int isFileNameChar(BYTE c);
// The last component of the path without the characters isFileNameChar
// rejects (double-byte characters are kept whole), at most 256 bytes; the
// output needs 257 bytes.
void cleanFileName(LPSTR output, LPCSTR path);

inline constexpr int kBackupNumbers = 998;
// Renames an existing file to the first free NAME.000 ... NAME.997, where
// NAME is the path up to the last dot of its file name (the whole path when
// the file name has no dot, or only a leading one).  An existing file is
// never replaced.  1 when renamed, 0 when not (the file keeps its name).
int renameToNumberedBackup(LPCSTR path);
