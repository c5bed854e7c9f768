// Binding of the resource library and the one text loader every caller uses.
#include "shell/resource.h"

#include <cstring>

HINSTANCE programInstance = nullptr;
HINSTANCE resourceInstance = nullptr;
XLoadStringProc XLoadString = nullptr;

HINSTANCE ownInstance() { return programInstance != nullptr ? programInstance : QorThisModule(); }

int bindResourceLibrary(HMODULE module) {
  if (module == nullptr) return 0;
  auto proc = reinterpret_cast<XLoadStringProc>(GetProcAddress(module, "XLoadString"));
  if (proc == nullptr) return 0;
  resourceInstance = module;
  XLoadString = proc;
  return 1;
}

void unbindResourceLibrary() {
  resourceInstance = nullptr;
  XLoadString = nullptr;
}

int loadText(UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (XLoadString == nullptr) return loadOwnText(id, buffer, size);
  XLoadString(id, buffer, size);
  // Whatever the library did, the text ends inside the buffer.
  buffer[size - 1] = '\0';
  return static_cast<int>(std::strlen(buffer));
}
