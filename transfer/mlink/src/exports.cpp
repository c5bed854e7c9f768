// The plug-in's six exports and its string table.
#include <new>

#include "ml_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "MLink"},
    {IDS_PLUGIN_INI_FILE, "QORMLK.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

mlink::MLinkContext* contextOf(void* context) { return static_cast<mlink::MLinkContext*>(context); }

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

// Sending without a file name asks the host for one; when the user cancels,
// nothing stays allocated.
QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t /*protocolIndex*/,
                            const char* fileName) {
  void* memory = hostlink::allocContext(sizeof(mlink::MLinkContext));
  if (!memory) return nullptr;
  auto* context = new (memory) mlink::MLinkContext{};
  context->head.hostWindow = hostWindow;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 2, 3);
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
  return mlink::download(*contextOf(context));
}

QOR_EXPORT int32_t Upload(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return mlink::upload(*contextOf(context));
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
