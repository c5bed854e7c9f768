// Serial devices behind COMn names.
#include "handles.h"

namespace qor::platform {

HANDLE openCommPort(const char*, DWORD, DWORD) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

}  // namespace qor::platform
