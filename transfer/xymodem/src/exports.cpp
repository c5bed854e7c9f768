// The plug-in's table for the shared exports.  The protocol index chooses
// the type (xy_modes.cpp); any other index starts nothing.
#include "plugin_exports.h"
#include "xy_context.h"

namespace {

using xymodem::XymodemContext;

constexpr char kIniFile[] = "QORXY.INI";

// A sender opens its file; an Xmodem receiver (types 0 and from 10 up)
// saves to one, a Ymodem receiver learns it from block 0.
hostlink::StartFile startFile(const hostlink::PluginStart& start) {
  if (!start.receiving) return hostlink::StartFile::kOpen;
  if (start.protocolIndex == 0 || start.protocolIndex > 9) return hostlink::StartFile::kSave;
  return hostlink::StartFile::kNone;
}

// The type's mode; the types from 10 up read a flying receiver's burst
// from the INI file.
bool setUp(XymodemContext& context, const hostlink::PluginStart& start) {
  context.mode = xymodem::modeOfType(start.protocolIndex);
  if (context.mode < 0) return false;
  if (start.protocolIndex > 9) {
    context.flyingBurst = static_cast<int32_t>(
        GetPrivateProfileInt("Option", "Flying", xymodem::kDefaultFlyingBurst, kIniFile));
  }
  return true;
}

constexpr hostlink::PluginTable<XymodemContext> kPlugin{
    "X/Ymodem",
    kIniFile,
    3,
    startFile,
    setUp,
    [](XymodemContext& context, bool) { return xymodem::Session(context).download(); },
    [](XymodemContext& context, bool) { return xymodem::Session(context).upload(); },
};

}  // namespace

QOR_TRANSFER_PLUGIN(kPlugin);
