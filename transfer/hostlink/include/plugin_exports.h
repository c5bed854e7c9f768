// The six exports and the string table every transfer plug-in has, written
// once.  A plug-in fills in a PluginTable for its context and engine and
// names it in its exports.cpp:
//
//   constexpr hostlink::PluginTable<zmodem::ZmodemContext> kPlugin{...};
//   QOR_TRANSFER_PLUGIN(kPlugin)
//
// The context type must begin with its TransferContextHead and hold a
// TransferStatus `status` and a PluginInfo `info` (GetInfoAddr 0 and 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "hostlink.h"

namespace hostlink {

// The arguments of Initialize.
struct PluginStart {
  HWND hostWindow;
  int32_t receiving;
  int32_t protocolIndex;
  const char* fileName;
};

// The local file a new transfer starts with.
enum class StartFile {
  kNone,   // none: the engine learns the file on the line
  kGiven,  // the name given, if any (the engine asks for files later)
  kOpen,   // the name given, else one chosen in the host's open-file dialog
  kSave,   // the name given, else one chosen in the host's save-file dialog
};

// What the shared exports know of one plug-in.
template <class Context>
struct PluginTable {
  using ContextType = Context;
  const char* protocolName;  // string 257 and PluginInfo.protocolName
  const char* iniFile;       // string 258, a bare name (the configuration folder)
  uint16_t pluginNumber;     // PluginInfo.pluginNumber
  // The file a start with these arguments takes.
  StartFile (*startFile)(const PluginStart& start);
  // The engine's settings on the new, zeroed context (nullptr: none); false
  // refuses the start (Initialize gives no context).  Runs before the file
  // is taken, so a refused start asks the host nothing.
  bool (*setUp)(Context& context, const PluginStart& start);
  int32_t (*download)(Context& context, bool autoStarted);
  int32_t (*upload)(Context& context, bool autoStarted);
};

// Common choices of PluginTable::startFile.
StartFile noStartFile(const PluginStart& start);      // kNone
StartFile senderOpensFile(const PluginStart& start);  // a sender kOpen, a receiver kNone
StartFile senderGivenFile(const PluginStart& start);  // a sender kGiven, a receiver kNone

// Takes the start's file into the status (left zero for kNone); false when
// the host's dialog was cancelled.
bool takeStartFile(TransferStatus* status, StartFile file, const PluginStart& start);

// The bodies of the exports for the table Table; QOR_TRANSFER_PLUGIN binds
// them to the exported names.  The module handle is the one LibMain was
// given (a host that never calls it: the library's own).
template <const auto& Table>
class PluginExports {
 public:
  using Context = typename std::remove_cvref_t<decltype(Table)>::ContextType;
  static_assert(offsetof(Context, head) == 0, "the host reads the head at the context's start");

  static BOOL libMain(HINSTANCE instance, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) module_ = instance;
    return 1;
  }

  static void* initialize(HWND hostWindow, int32_t receiving, int32_t protocolIndex,
                          const char* fileName) {
    const PluginStart start{hostWindow, receiving, protocolIndex, fileName};
    void* memory = allocContext(sizeof(Context));
    if (!memory) return nullptr;
    auto* context = new (memory) Context{};
    context->head.hostWindow = hostWindow;
    fillPluginInfo(&context->info, module_ ? module_ : QorThisModule(), IDS_PLUGIN_PROTOCOL,
                   Table.pluginNumber, 3);
    if ((Table.setUp && !Table.setUp(*context, start)) ||
        !takeStartFile(&context->status, Table.startFile(start), start)) {
      freeContext(context);
      return nullptr;
    }
    return context;
  }

  static int32_t download(void* context, int32_t autoStarted) {
    return context ? Table.download(*static_cast<Context*>(context), autoStarted != 0) : 0;
  }
  static int32_t upload(void* context, int32_t autoStarted) {
    return context ? Table.upload(*static_cast<Context*>(context), autoStarted != 0) : 0;
  }

  static void* cancel(void* context) {
    if (context) static_cast<Context*>(context)->head.cancelFlag = 1;
    return context;
  }

  static void* getInfoAddr(void* context, int32_t which) {
    if (!context) return nullptr;
    if (which == 0) return &static_cast<Context*>(context)->status;
    if (which == 1) return &static_cast<Context*>(context)->info;
    return nullptr;
  }

 private:
  static inline HINSTANCE module_ = nullptr;
};

}  // namespace hostlink

// The plug-in's string table and its six exports, with the signatures the
// transfer window and qorxfer bind (xfer_contract.h).
#define QOR_TRANSFER_PLUGIN(table)                                                       \
  namespace {                                                                            \
  using QorPluginExports = hostlink::PluginExports<table>;                               \
  const StringResource qorPluginStrings[] = {                                            \
      {IDS_PLUGIN_PRODUCT, "QOR"},                                                       \
      {IDS_PLUGIN_PROTOCOL, table.protocolName},                                         \
      {IDS_PLUGIN_INI_FILE, table.iniFile},                                              \
  };                                                                                     \
  }                                                                                      \
  QOR_MODULE_STRINGS(qorPluginStrings)                                                   \
  QOR_EXPORT BOOL LibMain(HINSTANCE instance, DWORD reason, LPVOID) {                    \
    return QorPluginExports::libMain(instance, reason);                                  \
  }                                                                                      \
  QOR_EXPORT void* Initialize(HWND hostWindow, int32_t receiving, int32_t protocolIndex, \
                              const char* fileName) {                                    \
    return QorPluginExports::initialize(hostWindow, receiving, protocolIndex, fileName); \
  }                                                                                      \
  QOR_EXPORT int32_t Download(void* context, int32_t autoStarted) {                      \
    return QorPluginExports::download(context, autoStarted);                             \
  }                                                                                      \
  QOR_EXPORT int32_t Upload(void* context, int32_t autoStarted) {                        \
    return QorPluginExports::upload(context, autoStarted);                               \
  }                                                                                      \
  QOR_EXPORT void* Cancel(void* context) { return QorPluginExports::cancel(context); }   \
  QOR_EXPORT void* GetInfoAddr(void* context, int32_t which) {                           \
    return QorPluginExports::getInfoAddr(context, which);                                \
  }                                                                                      \
  static_assert(std::is_same_v<decltype(&LibMain), XferLibMainProc> &&                   \
                    std::is_same_v<decltype(&Initialize), XferInitializeProc> &&         \
                    std::is_same_v<decltype(&Download), XferRunProc> &&                  \
                    std::is_same_v<decltype(&Upload), XferRunProc> &&                    \
                    std::is_same_v<decltype(&Cancel), XferCancelProc> &&                 \
                    std::is_same_v<decltype(&GetInfoAddr), XferGetInfoAddrProc>,         \
                "the exports' signatures are the contract's")
