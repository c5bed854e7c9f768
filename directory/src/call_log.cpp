/*
 * Gives empty text from every formatter and appends nothing to either log; the line formatters
 * write their terminating null only when size is above zero, while formatThousands writes its own
 * unconditionally.
 */
#include "directory/call_log.h"

LPSTR formatThousands(LPSTR output, int64_t, int) {
  output[0] = '\0';
  return output;
}
void formatAccessLogLine(LPSTR output, int size, const NetEntry*, time_t, time_t, int32_t) {
  if (size > 0) output[0] = '\0';
}
void formatTransferLogLine(LPSTR output, int size, const NetEntry*, LPCSTR, time_t, time_t, int64_t,
                           int, int) {
  if (size > 0) output[0] = '\0';
}
void writeAccessLog(int) {}
void writeAccessLogAt(int, time_t) {}
void writeTransferLog(int, LPCSTR, int32_t, int32_t, int, int) {}
void writeTransferLogAt(int, LPCSTR, int32_t, int32_t, int, int, time_t) {}
