// The plug-in's six exports and its string table.
#include <new>

#include "bp_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "BPlus"},
    {IDS_PLUGIN_INI_FILE, "QORBPL.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

bplus::BplusContext* contextOf(void* context) { return static_cast<bplus::BplusContext*>(context); }

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

// The other side chooses the file and the direction: the arguments beyond
// the window are not used.
QOR_EXPORT void* Initialize(HWND hostWindow, int32_t, int32_t, const char*) {
  void* memory = hostlink::allocContext(sizeof(bplus::BplusContext));
  if (!memory) return nullptr;
  auto* context = new (memory) bplus::BplusContext{};
  context->head.hostWindow = hostWindow;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 4, 3);
  hostlink::resetStatus(&context->status);
  return context;
}

QOR_EXPORT int32_t Download(void* context, int32_t autoStarted) {
  if (!context) return 0;
  return bplus::Session(*contextOf(context)).run(autoStarted != 0);
}

QOR_EXPORT int32_t Upload(void* context, int32_t autoStarted) {
  return Download(context, autoStarted);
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
