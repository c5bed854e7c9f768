// The plug-in's table for the shared exports: a send without a file name
// asks the host for one.
#include "plugin_exports.h"
#include "qv_context.h"

namespace {

using quickvan::QuickVanContext;

constexpr hostlink::PluginTable<QuickVanContext> kPlugin{
    "Quick-VAN",
    "QORQV.INI",
    4,
    hostlink::senderOpensFile,
    nullptr,
    [](QuickVanContext& context, bool) { return quickvan::Session(context).download(); },
    [](QuickVanContext& context, bool) { return quickvan::Session(context).upload(); },
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
