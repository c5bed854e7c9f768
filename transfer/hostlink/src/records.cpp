// The plug-in's description record, the status record and the context.
#include <cstring>

#include "hostlink.h"

namespace hostlink {

void fillPluginInfo(PluginInfo* info, HINSTANCE module, uint16_t nameStringId,
                    uint16_t pluginNumber, uint32_t interfaceNumber) {
  // Zeroed first, so that a field not set below reads as 0.
  std::memset(info, 0, sizeof *info);
  info->size = sizeof(PluginInfo);
  LoadString(module, IDS_PLUGIN_PRODUCT, info->productName, sizeof info->productName);
  info->nameStringId = nameStringId;
  info->pluginNumber = pluginNumber;
  info->interfaceNumber = interfaceNumber;
  info->firstRequest = XFER_FIRST;
  info->lastRequest = XFER_LAST;
  LoadString(module, nameStringId, info->protocolName, sizeof info->protocolName);
}

void resetStatus(TransferStatus* status) { std::memset(status, 0, sizeof *status); }

// The block stays locked from here until freeContext, so the plain pointer can stand for it and
// the handle need not be kept. The memory starts zeroed; null comes back when either step fails.
void* allocContext(SIZE_T bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!memory) return nullptr;
  void* context = GlobalLock(memory);
  if (!context) GlobalFree(memory);
  return context;
}

void freeContext(void* context) {
  if (!context) return;
  // The handle is found again from the locked address, which must be the one allocContext
  // returned.
  GlobalUnlock(GlobalHandle(context));
  GlobalFree(GlobalHandle(context));
}

}  // namespace hostlink
