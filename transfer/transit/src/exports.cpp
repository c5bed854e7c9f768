// The plug-in's six exports and its string table.
#include <new>

#include "ti_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "TransIt"},
    {IDS_PLUGIN_INI_FILE, "QORTRSIT.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

transit::TransitContext* contextOf(void* context) {
  return static_cast<transit::TransitContext*>(context);
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t /*protocolIndex*/,
                            const char* fileName) {
  void* memory = hostlink::allocContext(sizeof(transit::TransitContext));
  if (!memory) return nullptr;
  auto* context = new (memory) transit::TransitContext{};
  context->head.hostWindow = hostWindow;
  context->window = transit::kWindowMax;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 3, 3);
  if (receiving) return context;
  hostlink::resetStatus(&context->status);
  if (fileName) {
    lstrcpyn(context->status.localPath, fileName, sizeof context->status.localPath);
  } else if (!hostlink::requestChooseFile(hostWindow, &context->status, 0)) {
    hostlink::freeContext(context);
    return nullptr;
  }
  return context;
}

QOR_EXPORT int32_t Download(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return transit::Session(*contextOf(context)).download();
}

QOR_EXPORT int32_t Upload(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return transit::Session(*contextOf(context)).upload();
}

QOR_EXPORT void* Cancel(void* context) {
  if (context) contextOf(context)->head.cancelFlag = 1;
  return context;
}

QOR_EXPORT void* GetInfoAddr(void* context, int32_t which) {
  if (!context) return nullptr;
  if (which == 0) return &contextOf(context)->status;
  if (which == 1) return &contextOf(context)->info;
  return nullptr;
}
