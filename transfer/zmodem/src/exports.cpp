// The plug-in's table for the shared exports.  A sender takes the name
// given, if any; protocol index 5 turns off the exact resume check.
#include "plugin_exports.h"
#include "zm_context.h"

namespace {

using zmodem::ZmodemContext;

constexpr hostlink::PluginTable<ZmodemContext> kPlugin{
    "Zmodem",
    "QORZ.INI",
    4,
    hostlink::senderGivenFile,
    [](ZmodemContext& context, const hostlink::PluginStart& start) {
      context.exactResume = start.protocolIndex != 5 ? 1 : 0;
      context.receiving = start.receiving;
      return true;
    },
    [](ZmodemContext& context, bool) { return zmodem::Session(context).download(); },
    [](ZmodemContext& context, bool autoStarted) {
      return zmodem::Session(context).upload(autoStarted);
    },
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
