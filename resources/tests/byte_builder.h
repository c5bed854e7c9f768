// Little-endian byte strings for layout tests.
#pragma once

#include <string>

namespace qor::resources::testing {

// Little-endian byte builder.
struct Bytes {
  std::string data;
  Bytes& w(unsigned value) {
    data.push_back(static_cast<char>(value & 0xFF));
    data.push_back(static_cast<char>((value >> 8) & 0xFF));
    return *this;
  }
  // Low word first: d(0x00010002) appends 02 00 01 00.
  Bytes& d(unsigned value) { return w(value & 0xFFFF).w(value >> 16); }
  Bytes& s(const std::string& text) {
    data += text;
    data.push_back('\0');
    return *this;
  }
  // Padding counts from the start of data, not from the last field: 5 bytes grow to 8, while 8
  // stay 8.
  Bytes& pad4() {
    while (data.size() % 4 != 0) data.push_back('\0');
    return *this;
  }
};

}  // namespace qor::resources::testing
