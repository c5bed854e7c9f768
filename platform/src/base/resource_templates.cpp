/*
 * Decodes dialog, menu and accelerator templates from a block of bytes. A bounds-checked cursor
 * moves forward through the block and remembers the first shortfall, so the entry points can read
 * several fields in a row and test for failure afterwards. Menus recurse once per popup level,
 * while dialogs and accelerators loop over their entries. A result is returned only if the cursor
 * stops exactly at the end of the block.
 */
#include "resource_templates.h"

#include <cstring>

namespace qor::platform {

namespace {

class Reader {
 public:
  Reader(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && offset_ == size_; }
  size_t offset() const { return offset_; }

  template <typename T>
  T fixed() {
    // On a shortfall the caller gets this zeroed value and the offset stays put. The copy goes
    // through memcpy because a field may start at an unaligned address.
    T value{};
    if (!need(sizeof(T))) return value;
    std::memcpy(&value, data_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }

  std::string text() {
    std::string out;
    while (need(1)) {
      char c = static_cast<char>(data_[offset_++]);
      if (c == '\0') return out;
      out.push_back(c);
    }
    // Reached only when the data ends before a terminator; need() has cleared ok_ by then.
    return out;
  }

  NameOrOrdinal nameOrOrdinal() {
    NameOrOrdinal out;
    // FF FF 80 00 yields ordinal 0x0080 on a little-endian machine; other leading bytes start a
    // text.
    if (need(2) && data_[offset_] == 0xFF && data_[offset_ + 1] == 0xFF) {
      offset_ += 2;
      out.ordinal = fixed<WORD>();
    } else {
      out.text = text();
    }
    return out;
  }

  std::string bytes(size_t n) {
    if (!need(n)) return {};
    std::string out(reinterpret_cast<const char*>(data_ + offset_), n);
    offset_ += n;
    return out;
  }

  void alignTo4() {
    // Padding counts from the start of the block: at offset 30, bytes 30 and 31 are skipped and
    // must be zero.
    while (ok_ && offset_ % 4 != 0) {
      if (!need(1) || data_[offset_] != 0) {
        ok_ = false;
        return;
      }
      ++offset_;
    }
  }

 private:
  bool need(size_t n) {
    // offset_ never passes size_, so this subtraction cannot wrap, whereas offset_ + n could.
    if (!ok_ || size_ - offset_ < n) ok_ = false;
    return ok_;
  }

  const unsigned char* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

bool readMenuLevel(Reader& reader, std::vector<MenuItem>& level, int depth) {
  // The top level is depth 0, so nine levels are accepted; the limit bounds the stack that nested
  // data can use.
  if (depth > 8) return false;
  for (;;) {
    MenuItem item;
    item.flags = reader.fixed<WORD>();
    // A popup carries no id; its children follow its text directly.
    if (!(item.flags & MF_POPUP)) item.id = reader.fixed<WORD>();
    item.text = reader.text();
    if (!reader.ok()) return false;
    if ((item.flags & MF_POPUP) && !readMenuLevel(reader, item.items, depth + 1)) return false;
    bool last = (item.flags & MF_END) != 0;
    level.push_back(std::move(item));
    if (last) return true;
  }
}

}  // namespace

std::optional<Dialog> readDialog(const void* data, size_t size) {
  Reader reader(data, size);
  Dialog dialog;
  dialog.header = reader.fixed<DLGTEMPLATE>();
  dialog.menu = reader.nameOrOrdinal();
  dialog.windowClass = reader.nameOrOrdinal();
  dialog.title = reader.text();
  if (dialog.header.style & DS_SETFONT) {
    dialog.pointSize = reader.fixed<WORD>();
    dialog.face = reader.text();
  }
  // Testing ok() ends the loop early when the data is short, whatever count the header claims.
  for (WORD i = 0; i < dialog.header.cdit && reader.ok(); ++i) {
    reader.alignTo4();
    DialogItem item;
    item.header = reader.fixed<DLGITEMTEMPLATE>();
    item.windowClass = reader.nameOrOrdinal();
    item.title = reader.nameOrOrdinal();
    item.creationData = reader.bytes(reader.fixed<WORD>());
    dialog.items.push_back(std::move(item));
  }
  if (!reader.atEnd()) return std::nullopt;
  return dialog;
}

std::optional<std::vector<MenuItem>> readMenu(const void* data, size_t size) {
  Reader reader(data, size);
  auto header = reader.fixed<MENUITEMTEMPLATEHEADER>();
  if (!reader.ok() || header.versionNumber != 0 || header.offset != 0) return std::nullopt;
  std::vector<MenuItem> items;
  if (!readMenuLevel(reader, items, 0) || !reader.atEnd()) return std::nullopt;
  return items;
}

std::optional<std::vector<ACCELTABLEENTRY>> readAccelerators(const void* data, size_t size) {
  Reader reader(data, size);
  std::vector<ACCELTABLEENTRY> entries;
  for (;;) {
    auto entry = reader.fixed<ACCELTABLEENTRY>();
    if (!reader.ok()) return std::nullopt;
    entries.push_back(entry);
    // The flag sits on the last real entry, so a table holds at least one.
    if (entry.fVirt & ACCEL_LAST_ENTRY) break;
  }
  if (!reader.atEnd()) return std::nullopt;
  return entries;
}

}  // namespace qor::platform
