// The plug-in library's exported entry ("VSTPluginMain" and "main"): asks the
// host for its version, builds one KvVst from the library's own document and
// answers its effect record, or null when the host gives no version or the
// effect could not be built (nothing of it stays allocated then).
#include "plugin/kv_vst.h"

namespace {

kv::vst2::VstEffectBase* MakeEffect(kv::vst2::audioMasterCallback host) { return new kv::KvVst(host); }

}  // namespace

KV_VST2_PLUGIN_ENTRY(MakeEffect);
