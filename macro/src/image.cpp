/*
 * Gives byte-level access to a macro's image through 16-bit offsets: little-endian words,
 * NUL-ended texts and fixed-size text slots. The wider reads and writes are built from single
 * bytes. The fetch methods also move the caller's pc past what they read, so operands must be
 * fetched in the order they are stored. Local slots depend on localBase and localCapacity, which
 * must be set before one is looked up.
 */
#include "macro/image.h"

#include <algorithm>
#include <cstring>

MacroImage::MacroImage() : bytes_(new uint8_t[kMacroImageBytes + kMacroImageGuard]()) {}

uint16_t MacroImage::word(uint16_t offset) const {
  // The cast wraps the second offset, so a word at 0xFFFF takes its high byte from offset 0.
  return uint16_t(byte(offset) | byte(uint16_t(offset + 1)) << 8);
}

uint32_t MacroImage::dword(uint16_t offset) const {
  return uint32_t(word(offset)) | uint32_t(word(uint16_t(offset + 2))) << 16;
}

void MacroImage::setWord(uint16_t offset, uint16_t value) {
  setByte(offset, uint8_t(value));
  setByte(uint16_t(offset + 1), uint8_t(value >> 8));
}

void MacroImage::setDword(uint16_t offset, uint32_t value) {
  setWord(offset, uint16_t(value));
  setWord(uint16_t(offset + 2), uint16_t(value >> 16));
}

std::string_view MacroImage::text(uint16_t offset, std::size_t limit) const {
  const char* start = reinterpret_cast<const char*>(bytes_.get() + offset);
  // The search stops at the image's end; with no NUL before that or the limit, the whole room is
  // the text.
  std::size_t room = std::min(limit, kMacroImageBytes - offset);
  const void* nul = std::memchr(start, 0, room);
  return {start, nul ? std::size_t(static_cast<const char*>(nul) - start) : room};
}

std::string_view MacroImage::slotText(uint16_t offset) const {
  const char* start = reinterpret_cast<const char*>(bytes_.get() + offset);
  const void* nul = std::memchr(start, 0, kMacroSlotTextMax);
  return {start, nul ? std::size_t(static_cast<const char*>(nul) - start) : kMacroSlotTextMax};
}

void MacroImage::storeSlot(uint16_t offset, std::string_view text) {
  std::size_t length = std::min(text.size(), kMacroSlotTextMax);
  // The text may be a view into this same image, even overlapping the slot, which memcpy would not
  // allow.
  std::memmove(bytes_.get() + offset, text.data(), length);
  bytes_[offset + length] = 0;
}

std::optional<uint16_t> MacroImage::localSlotOffset(unsigned index) const {
  if (index >= localCapacity) return std::nullopt;
  return uint16_t(localBase + index * kMacroSlotBytes);
}

std::optional<uint16_t> MacroImage::slotOffset(uint8_t slot, unsigned firstLocal) const {
  if (slot < kMacroFirstLocalSlot) return globalSlotOffset(slot);
  // With firstLocal 5, the third local slot number (2 past the first) means local slot 7; nullopt
  // once that reaches localCapacity.
  return localSlotOffset(slot - kMacroFirstLocalSlot + firstLocal);
}

uint16_t MacroImage::fetchWord(uint16_t& pc) const {
  uint16_t value = word(pc);
  pc = uint16_t(pc + 2);
  return value;
}

std::string_view MacroImage::fetchText(uint16_t& pc) const {
  std::string_view result = text(pc);
  pc = uint16_t(pc + result.size() + 1);
  return result;
}

uint16_t parseNumber16(std::string_view text) {
  uint16_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Wraps modulo 65536: "65537" gives 1. "12ab" gives 12, and a text without a leading digit
    // gives 0.
    value = uint16_t(value * 10u + unsigned(c - '0'));
  }
  return value;
}

uint32_t parseNumber32(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + uint32_t(c - '0');
  }
  return value;
}
