/*
 * Converts text between its raw form and one with backslash escapes, using one table for both
 * directions. Double-byte characters pass through whole.
 */
#include "shell/reg_values.h"
#include "shell/text_functions.h"

namespace {

struct Escape {
  char letter;
  char byte;
};
constexpr Escape kEscapes[] = {{'a', 7}, {'e', 27}, {'n', 10}, {'r', 13}, {'t', 9}};

}  // namespace

// Output never grows past the input, so a buffer of the input's length plus terminator is enough.
void decodeBackslashEscapes(LPSTR output, LPCSTR input) {
  int in = 0;
  int out = 0;
  while (input[in] != '\0') {
    char c = input[in];
    // A trail byte can have the value of a backslash; copying the pair together keeps it from
    // starting an escape.
    if (QorIsLeadByte(static_cast<BYTE>(c))) {
      output[out++] = input[in++];
      if (input[in] != '\0') output[out++] = input[in++];
      continue;
    }
    if (c == '\\') {
      char next = input[in + 1];
      // A lone backslash at the end is dropped.
      if (next == '\0') break;
      char byte = next;
      for (const Escape& e : kEscapes) {
        if (e.letter == next) byte = e.byte;
      }
      output[out++] = byte;
      in += 2;
      continue;
    }
    // Unescaped quotes are dropped; \" keeps one.
    if (c != '"') output[out++] = c;
    ++in;
  }
  output[out] = '\0';
}

void encodeBackslashEscapes(LPSTR output, LPCSTR input, int size) {
  if (size <= 0) return;
  int out = 0;
  for (int in = 0; input[in] != '\0';) {
    char piece[2];
    int length = 0;
    char c = input[in];
    if (QorIsLeadByte(static_cast<BYTE>(c)) && input[in + 1] != '\0') {
      piece[0] = c;
      piece[1] = input[in + 1];
      length = 2;
    } else {
      char letter = 0;
      for (const Escape& e : kEscapes) {
        if (e.byte == c) letter = e.letter;
      }
      if (c == '\\' || c == '"') letter = c;
      if (letter != 0) {
        piece[0] = '\\';
        piece[1] = letter;
        length = 2;
      } else {
        piece[0] = c;
        length = 1;
      }
    }
    // A piece goes in whole or not at all: with size 4, "ab" and a newline give just "ab".
    if (out + length > size - 1) break;
    for (int i = 0; i < length; ++i) output[out++] = piece[i];
    in += QorIsLeadByte(static_cast<BYTE>(c)) && input[in + 1] != '\0' ? 2 : 1;
  }
  output[out] = '\0';
}
