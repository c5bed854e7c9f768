/*
 * Offers an entry at every hour and never calls the sink.
 */
#include "directory/net_file.h"

bool isInHourWindow(int, int, int) { return true; }
int scanNetFile(LPCSTR, int, const NetItemSink&) { return 0; }
