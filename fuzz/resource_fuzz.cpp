// The readers of resource templates: the first input byte chooses the
// reader (dialog, menu, accelerator table) for the rest, which is given in
// an exactly sized heap block so a read past it is reported.
#include <cstdint>
#include <cstring>
#include <memory>

#include "resource_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t n = size - 1;
  auto block = std::make_unique<uint8_t[]>(n);
  if (n > 0) std::memcpy(block.get(), data + 1, n);
  switch (data[0] % 3) {
    case 0:
      qor::platform::readDialog(block.get(), n);
      break;
    case 1:
      qor::platform::readMenu(block.get(), n);
      break;
    default:
      qor::platform::readAccelerators(block.get(), n);
      break;
  }
  return 0;
}
