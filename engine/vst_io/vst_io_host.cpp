/*
 * Finds the effect by cross-casting the master's application to VstIoHostSource; an application
 * lacking that interface yields null.
 */
#include "engine/vst_io/vst_io_host.h"

#include "engine/core/engine_app.h"
#include "engine/core/kv_audio_master.h"

namespace kv {

VstIoHost* FindVstIoHost(const KvAudioMaster* master) {
    if (!master) return nullptr;
    auto* source = dynamic_cast<VstIoHostSource*>(master->App());
    return source ? source->GetVstIoHost() : nullptr;
}

}  // namespace kv
