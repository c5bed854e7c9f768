// qorxfer's line: bytes in from one descriptor, out to another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfer_host.h"
#include "win.h"

namespace qorxfer {

class Line : public hostlink::HostLine {
 public:
  Line(int inDescriptor, int outDescriptor) : in_(inDescriptor), out_(outDescriptor) {}

  // After a read that found nothing, the wait comes first.
  int read(uint8_t* into, size_t most, DWORD waitMs) override;
  int write(const uint8_t* data, size_t length, DWORD waitMs) override;
  bool ended() const { return ended_; }

 private:
  int in_;
  int out_;
  bool ended_ = false;
  bool lastReadEmpty_ = false;  // the last read found nothing
};

}  // namespace qorxfer
