/*
 * Expands $ fields in a file name template with the local date, the hour and a port digit. On 5
 * March "log$M$D.txt" becomes "log0305.txt". No field yields more than the two characters it takes
 * up, so a buffer as large as the template with its terminator is enough.
 */
#include <cctype>

#include "shell/paths.h"

void expandFileNameTemplate(LPSTR output, LPCSTR templateText, int portDigit) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  expandFileNameTemplateAt(output, templateText, portDigit, now);
}

void expandFileNameTemplateAt(LPSTR output, LPCSTR templateText, int portDigit,
                              const SYSTEMTIME& now) {
  auto twoDigits = [&](int value, int& out) {
    output[out++] = static_cast<char>('0' + value / 10 % 10);
    output[out++] = static_cast<char>('0' + value % 10);
  };
  int out = 0;
  for (LPCSTR p = templateText; *p != '\0'; ++p) {
    if (*p != '$') {
      output[out++] = *p;
      continue;
    }
    char field = p[1];
    // A lone $ at the end is dropped; stepping past it would run over the terminator.
    if (field == '\0') break;
    ++p;
    switch (std::toupper(static_cast<unsigned char>(field))) {
      case 'M':
        twoDigits(now.wMonth, out);
        break;
      case 'D':
        twoDigits(now.wDay, out);
        break;
      case 'Y':
        twoDigits(now.wYear % 100, out);
        break;
      case 'T':
        twoDigits(now.wHour, out);
        break;
      case 'P':
        // portDigit must be 0 to 9 to come out as a digit.
        output[out++] = static_cast<char>('0' + portDigit);
        break;
      default:
        // An unknown field loses only its $, so "$$" gives a single $.
        output[out++] = field;
        break;
    }
  }
  output[out] = '\0';
}
