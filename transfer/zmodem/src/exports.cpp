// The plug-in's six exports and its string table.
#include <cstring>
#include <new>

#include "zm_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "Zmodem"},
    {IDS_PLUGIN_INI_FILE, "QORZ.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

zmodem::ZmodemContext* contextOf(void* context) {
  return static_cast<zmodem::ZmodemContext*>(context);
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t protocolIndex,
                            const char* fileName) {
  void* memory = hostlink::allocContext(sizeof(zmodem::ZmodemContext));
  if (!memory) return nullptr;
  auto* context = new (memory) zmodem::ZmodemContext{};
  context->head.hostWindow = hostWindow;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 4, 3);
  char iniName[40];
  LoadString(module(), IDS_PLUGIN_INI_FILE, iniName, sizeof iniName);  // not used
  context->exactResume = protocolIndex != 5 ? 1 : 0;
  if (receiving) {
    context->receiving = receiving;
  } else {
    hostlink::resetStatus(&context->status);
    if (fileName) lstrcpyn(context->status.localPath, fileName, sizeof context->status.localPath);
  }
  return context;
}

QOR_EXPORT int32_t Download(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return zmodem::Session(*contextOf(context)).download();
}

QOR_EXPORT int32_t Upload(void* context, int32_t autoStarted) {
  if (!context) return 0;
  return zmodem::Session(*contextOf(context)).upload(autoStarted != 0);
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
