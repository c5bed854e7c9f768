// The plug-in's table for the shared exports: a send without a file name
// asks the host for one; the sender's window starts at its widest.
#include "plugin_exports.h"
#include "ti_context.h"

namespace {

using transit::TransitContext;

constexpr hostlink::PluginTable<TransitContext> kPlugin{
    "TransIt",
    "QORTRSIT.INI",
    3,
    hostlink::senderOpensFile,
    [](TransitContext& context, const hostlink::PluginStart&) {
      context.window = transit::kWindowMax;
      return true;
    },
    [](TransitContext& context, bool) { return transit::Session(context).download(); },
    [](TransitContext& context, bool) { return transit::Session(context).upload(); },
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
