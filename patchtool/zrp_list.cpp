/*
 * Prints the entries of a difference file, a source line and a destination line for each. The
 * walker hands over one entry at a time until it returns 0, and a negative result ends the listing
 * with that code. Entries already printed stay on the output when a later one turns out broken.
 */
#include "zrp_entries.h"
#include "zrp_files.h"
#include "zrp_tool.h"

namespace {

const char* osName(BYTE type) {
  switch (type) {
    case kZrpOsMsDos:
      return "MS-DOS";
    case kZrpOsWindows:
      return "Windows";
    case kZrpOsWin32:
      return "Win32";
    case kZrpOsOs2:
      return "OS/2";
    default:
      return "Unknown";
  }
}

}  // namespace

int ZrpList(const std::string& zrpName, ZrpConsole& console) {
  ZrpImage zrp;
  if (int rc = ZrpReadWhole(zrpName, zrp, console)) return rc;
  ZrpEntryWalker walker(zrp.data.get(), zrp.size);
  ZrpEntry entry;
  bool any = false;
  for (;;) {
    const int found = walker.next(entry, console);
    if (found < 0) return found;
    if (found == 0) break;
    const ZrpEntryHeader& h = entry.info.fixed;
    // The system name is taken from the first entry alone.
    if (!any) console.out(ZrpFormat("OS type: %s\n", osName(h.osType)));
    any = true;
    const std::string source = ZrpShownName(entry.info.sourceName);
    const std::string dest =
        entry.info.destName.empty() ? source : ZrpShownName(entry.info.destName);
    console.out(ZrpFormat("%s %s %08x %u\n", source.c_str(),
                          ZrpShownName(ZrpTimeText(h.sourceTime)).c_str(), unsigned(h.sourceCrc),
                          unsigned(h.sourceSize)));
    console.out(ZrpFormat(">> %s %s %08x %u\n\n", dest.c_str(),
                          ZrpShownName(ZrpTimeText(h.destTime)).c_str(), unsigned(h.destCrc),
                          unsigned(h.destSize)));
  }
  if (!any) {
    console.err(ZrpFormat("[%s] is not zrp file.\n", zrpName.c_str()));
    return kZrpHeaderBroken;
  }
  // Entries were listed, yet the result is still an error when the walker reports something left
  // over.
  if (walker.leftOver()) {
    console.err("Header broken.\n");
    return kZrpHeaderBroken;
  }
  return kZrpOk;
}
