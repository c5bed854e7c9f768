// The plug-in's table for the shared exports.  The other side chooses the
// file and the direction: Initialize takes no file, and Upload runs the
// same session as Download.
#include "bp_context.h"
#include "plugin_exports.h"

namespace {

int32_t run(bplus::BplusContext& context, bool autoStarted) {
  return bplus::Session(context).run(autoStarted);
}

constexpr hostlink::PluginTable<bplus::BplusContext> kPlugin{
    "BPlus", "QORBPL.INI", 4, hostlink::noStartFile, nullptr, run, run,
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
