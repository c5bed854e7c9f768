// The plug-in's six exports and its string table.
#include <new>

#include "qv_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "Quick-VAN"},
    {IDS_PLUGIN_INI_FILE, "QORQV.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

quickvan::QuickVanContext* contextOf(void* context) {
  return static_cast<quickvan::QuickVanContext*>(context);
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t /*protocolIndex*/,
                            const char* fileName) {
  void* memory = hostlink::allocContext(sizeof(quickvan::QuickVanContext));
  if (!memory) return nullptr;
  auto* context = new (memory) quickvan::QuickVanContext{};
  context->head.hostWindow = hostWindow;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 4, 3);
  if (!receiving) {
    hostlink::resetStatus(&context->status);
    if (fileName) {
      lstrcpyn(context->status.localPath, fileName, sizeof context->status.localPath);
    } else if (!hostlink::requestChooseFile(hostWindow, &context->status, 0)) {
      hostlink::freeContext(memory);
      return nullptr;
    }
  }
  return context;
}

QOR_EXPORT int32_t Download(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return quickvan::Session(*contextOf(context)).download();
}

QOR_EXPORT int32_t Upload(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return quickvan::Session(*contextOf(context)).upload();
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
