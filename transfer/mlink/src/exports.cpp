// The plug-in's table for the shared exports: a send without a file name
// asks the host for one.
#include "ml_context.h"
#include "plugin_exports.h"

namespace {

constexpr hostlink::PluginTable<mlink::MLinkContext> kPlugin{
    "MLink",
    "QORMLK.INI",
    2,
    hostlink::senderOpensFile,
    nullptr,
    [](mlink::MLinkContext& context, bool) { return mlink::download(context); },
    [](mlink::MLinkContext& context, bool) { return mlink::upload(context); },
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
