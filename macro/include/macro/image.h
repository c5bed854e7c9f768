// The memory image a macro runs in: 64 KB addressed by 16-bit offsets.
// Global slots 0-55 lie below the loaded file, slots 56-63 over the file's
// first 1 KB, and an extended-format file declares a local area inside
// itself.  Every access here wraps at 65,536 or stops at the image's end,
// so offsets taken from a file can never leave the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

inline constexpr std::size_t kMacroImageBytes = 0x10000;
// Bytes after the image, zero at allocation: a slot that starts near the
// image's end still has 128 contiguous bytes, and a text read from the
// last byte finds a NUL.
inline constexpr std::size_t kMacroImageGuard = 128;
inline constexpr uint16_t kMacroFileBase = 0x1C00;   // image offset of file offset 0
inline constexpr std::size_t kMacroFileMax = 58367;  // bytes read from a file at most
inline constexpr std::size_t kMacroSlotBytes = 128;  // 127 text bytes and the NUL
inline constexpr std::size_t kMacroSlotTextMax = kMacroSlotBytes - 1;
inline constexpr int kMacroGlobalSlots = 64;
inline constexpr uint8_t kMacroFirstLocalSlot = 0x40;  // slot bytes from here are local
inline constexpr int kMacroOverlaidSlotFirst = 56;     // slots 56-63 lie over the file's first 1 KB
inline constexpr std::size_t kMacroOverlaidBytes = 1024;

class MacroImage {
 public:
  MacroImage();
  MacroImage(const MacroImage&) = delete;
  MacroImage& operator=(const MacroImage&) = delete;

  // The image's 65,536 bytes (the guard follows them).
  uint8_t* bytes() { return bytes_.get(); }
  const uint8_t* bytes() const { return bytes_.get(); }

  uint8_t byte(uint16_t offset) const { return bytes_[offset]; }
  // Little-endian values; the bytes after offset wrap at 65,536.
  uint16_t word(uint16_t offset) const;
  uint32_t dword(uint16_t offset) const;
  void setByte(uint16_t offset, uint8_t value) { bytes_[offset] = value; }
  void setWord(uint16_t offset, uint16_t value);
  void setDword(uint16_t offset, uint32_t value);

  // A NUL-ended text at offset, stopping at the image's end (never in the
  // guard) and after at most limit bytes.
  std::string_view text(uint16_t offset, std::size_t limit = kMacroImageBytes) const;
  // A 128-byte slot at offset: its text (at most 127 bytes) and a store
  // that cuts the text to 127 bytes and ends it with a NUL.
  char* slotAt(uint16_t offset) { return reinterpret_cast<char*>(bytes_.get() + offset); }
  std::string_view slotText(uint16_t offset) const;
  void storeSlot(uint16_t offset, std::string_view text);

  static uint16_t globalSlotOffset(uint8_t slot) { return uint16_t(slot * kMacroSlotBytes); }

  // The local area of an extended-format file: slot i at localBase + i x 128.
  // The loader keeps localCapacity within the image.
  uint16_t localBase = 0;
  uint8_t localCapacity = 0;
  // Offset of local slot index, or none at or beyond localCapacity.
  std::optional<uint16_t> localSlotOffset(unsigned index) const;
  // Offset of a slot operand: a global slot below 0x40, else local slot
  // (byte - 0x40 + firstLocal) of the innermost call frame.
  std::optional<uint16_t> slotOffset(uint8_t slot, unsigned firstLocal) const;

  // Operand fetches at pc, which moves past them with 16-bit wraparound.
  uint8_t fetchByte(uint16_t& pc) const { return byte(pc++); }
  uint16_t fetchWord(uint16_t& pc) const;
  // An inline text: up to its NUL or the image's end; pc moves past the
  // NUL (to 0 when the text reaches the end).
  std::string_view fetchText(uint16_t& pc) const;

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

// Numbers held in slots: the leading ASCII digits only (no sign, no blanks;
// anything else reads as 0), accumulated with 16-bit and with 32-bit
// wraparound.
uint16_t parseNumber16(std::string_view text);
uint32_t parseNumber32(std::string_view text);
