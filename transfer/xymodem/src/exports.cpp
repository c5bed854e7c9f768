// The plug-in's six exports and its string table.
#include <cstring>
#include <new>

#include "xy_context.h"

namespace {

const StringResource kStrings[] = {
    {IDS_PLUGIN_PRODUCT, "QOR"},
    {IDS_PLUGIN_PROTOCOL, "X/Ymodem"},
    {IDS_PLUGIN_INI_FILE, "QORXY.INI"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE module() { return moduleHandle ? moduleHandle : QorThisModule(); }

xymodem::XymodemContext* contextOf(void* context) {
  return static_cast<xymodem::XymodemContext*>(context);
}

// The burst of a flying receiver from the plug-in's INI file (a bare name:
// the per-user configuration folder).
int32_t flyingBurst() {
  char iniName[40];
  if (LoadString(module(), IDS_PLUGIN_INI_FILE, iniName, sizeof iniName) == 0) {
    return xymodem::kDefaultFlyingBurst;
  }
  return static_cast<int32_t>(
      GetPrivateProfileInt("Option", "Flying", xymodem::kDefaultFlyingBurst, iniName));
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return 1;
}

QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t protocolIndex,
                            const char* fileName) {
  const int32_t mode = xymodem::modeOfType(protocolIndex);
  if (mode < 0) return nullptr;
  void* memory = hostlink::allocContext(sizeof(xymodem::XymodemContext));
  if (!memory) return nullptr;
  auto* context = new (memory) xymodem::XymodemContext{};
  context->head.hostWindow = hostWindow;
  hostlink::fillPluginInfo(&context->info, module(), IDS_PLUGIN_PROTOCOL, 3, 3);
  // Ymodem receivers learn the file from block 0.
  if (!receiving || protocolIndex == 0 || protocolIndex > 9) {
    TransferStatus& status = context->status;
    hostlink::resetStatus(&status);
    if (fileName) {
      lstrcpyn(status.localPath, fileName, sizeof status.localPath);
    } else if (!hostlink::requestChooseFile(hostWindow, &status, receiving ? 1 : 0)) {
      hostlink::freeContext(context);
      return nullptr;
    }
    if (protocolIndex > 9) context->flyingBurst = flyingBurst();
  }
  context->mode = mode;
  return context;
}

QOR_EXPORT int32_t Download(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return xymodem::Session(*contextOf(context)).download();
}

QOR_EXPORT int32_t Upload(void* context, int32_t /*autoStarted*/) {
  if (!context) return 0;
  return xymodem::Session(*contextOf(context)).upload();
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
