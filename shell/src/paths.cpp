/*
 * Path helpers that work on caller-owned text buffers and walk them one Shift-JIS character at a
 * time, because the second byte of a pair can have the value of a backslash. The scans step with
 * next(), and a separator counts only where a character starts. Finding the last separator gives
 * the file name part and the folder part, which ensureFolderOf uses to create the folder a file
 * will need. The remaining functions join, test, trim or filter path text in the same way.
 */
#include "shell/paths.h"

#include <cstring>
#include <string>

#include "shell/home.h"
#include "shell/text_functions.h"
#include "win/folders.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Steps to the next character (a Shift-JIS pair as one; a lead byte at
// the very end as one byte).
LPCSTR next(LPCSTR p) {
  // Without the test of p[1], a lead byte at the end would step over the terminator and the scan
  // would run on past the text.
  if (QorIsLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') return p + 2;
  return p + 1;
}

// The last separator of the text, or nullptr.
LPCSTR lastSeparator(LPCSTR text) {
  LPCSTR found = nullptr;
  for (LPCSTR p = text; *p != '\0'; p = next(p)) {
    if (isSeparator(*p)) found = p;
  }
  return found;
}

// The last character of the text (start of it), or nullptr when empty.
LPCSTR lastChar(LPCSTR text) {
  LPCSTR last = nullptr;
  for (LPCSTR p = text; *p != '\0'; p = next(p)) last = p;
  return last;
}

}  // namespace

void makeHomePath(LPSTR output, LPCSTR name) {
  // The result of copyBounded serves as the offset for the name and also reduces the room left. No
  // separator is added between the two parts.
  int used = copyBounded(output, homeDirectory, kPathBytes);
  copyBounded(output + used, name, kPathBytes - used);
}

LPCSTR fileNamePart(LPCSTR path) {
  LPCSTR separator = lastSeparator(path);
  return separator != nullptr ? separator + 1 : path;
}

int ensureFolder(LPCSTR folder) {
  // No folder means nothing to create, which counts as success.
  if (folder == nullptr || folder[0] == '\0') return 1;
  return QorCreateFolderPath(folder) ? 1 : 0;
}

int ensureFolderOf(LPCSTR path) {
  if (path == nullptr) return 1;
  // Cuts a copy, since stripFileName writes into its argument. "C:\log\a.txt" becomes "C:\log\"; a
  // bare "a.txt" becomes empty, which ensureFolder accepts.
  std::string folder(path);
  stripFileName(folder.data());
  return ensureFolder(folder.c_str());
}

void stripFileName(LPSTR path) {
  LPCSTR separator = lastSeparator(path);
  path[separator != nullptr ? separator - path + 1 : 0] = '\0';
}

int hasPathSeparator(LPCSTR text) {
  // Stops at the first space, so only the first word counts: "a b\c" gives 0.
  for (LPCSTR p = text; *p != '\0' && *p != ' '; p = next(p)) {
    if (isSeparator(*p)) return 1;
  }
  return 0;
}

int endsWithSeparator(LPCSTR path) {
  LPCSTR last = lastChar(path);
  return last != nullptr && isSeparator(*last) ? 1 : 0;
}

void appendBackslash(LPSTR path, int size) {
  if (endsWithSeparator(path)) return;
  size_t length = std::strlen(path);
  // The 2 covers the backslash and the terminator: a path of 10 characters needs a size of 12.
  // Without that room the path stays as it was.
  if (static_cast<int>(length) + 2 > size) return;
  path[length] = kPathSeparator;
  path[length + 1] = '\0';
}

int isDriveSpec(LPCSTR text) {
  LPCSTR first = text;
  if (*first == '\0') return 0;
  LPCSTR second = next(first);
  // A step of 1 rules out a double-byte character before the colon.
  return second - first == 1 && second[0] == ':' && second[1] == '\0' ? 1 : 0;
}

// Drops a final separator: "C:\dir\" becomes "C:\dir", while "C:\" and "\" stay whole. The output
// is never longer than the input.
void copyTrimmedPath(LPSTR output, LPCSTR path) {
  char previous = 0;  // the previous single-byte character, 0 for none
  int out = 0;
  for (LPCSTR p = path; *p != '\0';) {
    LPCSTR after = next(p);
    if (after - p == 2) {
      output[out++] = p[0];
      output[out++] = p[1];
      // Forgets a colon before the pair; otherwise a final separator after the pair would be kept
      // as if it followed a drive.
      previous = 0;
    } else if (isSeparator(*p)) {
      // The root folder keeps its separator, as a drive's does.
      if (*after != '\0' || previous == ':' || out == 0) output[out++] = *p;
      previous = 0;
    } else {
      output[out++] = *p;
      previous = *p;
    }
    p = after;
  }
  output[out] = '\0';
}

// Takes a BYTE so that half-width katakana, negative as a signed char, do not fall under the
// control character test.
int isFileNameChar(BYTE c) {
  if (c < 32) return 0;
  return std::strchr("\"*,<=>?|", c) == nullptr ? 1 : 0;
}

// The output needs 257 bytes: up to 256 for the name and one for the terminator.
void cleanFileName(LPSTR output, LPCSTR path) {
  constexpr int kMax = 256;
  int out = 0;
  for (LPCSTR p = fileNamePart(path); *p != '\0' && out < kMax;) {
    LPCSTR after = next(p);
    if (after - p == 2) {
      // A pair that would cross the limit is left out whole, so the name never ends in half a
      // character.
      if (out + 2 > kMax) break;
      output[out++] = p[0];
      output[out++] = p[1];
    } else if (isFileNameChar(static_cast<BYTE>(*p))) {
      output[out++] = *p;
    }
    p = after;
  }
  output[out] = '\0';
}
