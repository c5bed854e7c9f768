/*
 * Yields the entries of a difference file in order: it looks for the next header from pos_, checks
 * it and its patch data, and reports failures on the console.
 */
#include "zrp_entries.h"

#include "zrp_files.h"

int ZrpEntryWalker::next(ZrpEntry& entry, ZrpConsole& console) {
  const std::optional<size_t> at = ZrpFindEntry(data_, size_, pos_);
  if (!at) return 0;
  if (ZrpParseHeader(data_ + *at, size_ - *at, entry.info) != ZrpHeaderStatus::ok) {
    console.err("Header broken.\n");
    return kZrpHeaderBroken;
  }
  entry.headerStart = *at;
  entry.patchStart = *at + entry.info.fixed.headerLength;
  if (size_ - entry.patchStart < entry.info.fixed.patchLength) {
    console.err(".zrp broken.\n");
    return kZrpPatchBroken;
  }
  // Moves only on success, so after a failure another call meets the same entry again.
  pos_ = entry.patchStart + entry.info.fixed.patchLength;
  return 1;
}
