#pragma once
// Additions to UnitRig for units with several outputs or with plugs the
// document makes (auto-duplicating pins): more recorders, document-made
// plugs, pulse trains, and the unit's listing in the active list.
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/uplug.h"
#include "tests/modules/support/audio_test_support.h"

namespace kv::test {

// A recorder on one of the unit's plugs (the rig's own recorder keeps the
// engine's length in step: Render runs until it has the samples).
template <class T>
Recorder* RecordPlug(UnitRig<T>& rig, int plug) {
    auto* r = rig.engine.template Add<Recorder>();
    ug_base::Connect(rig.unit->GetPlug(plug), r->GetPlug(Recorder::PN_IN));
    return r;
}

// Plugs of an auto-duplicating pin, made as the document makes one per
// copy: after the fixed pins' plugs, from direction and datatype alone.
inline void AddDocumentPlugs(ug_base* unit, int32_t direction, int count) {
    for (int i = 0; i < count; ++i) unit->AddPlug(new UPlug(unit, direction, DT_AUDIO));
    unit->SetupPlugs();
}

// `count` pulses of `high` lasting `width` samples, one every `period`
// samples from `first` on; low (0) elsewhere.
inline std::function<float(uint32_t)> Pulses(uint32_t first, uint32_t period, uint32_t width, uint32_t count,
                                             float high = 0.5f) {
    return [=](uint32_t t) {
        if (t < first) return 0.0f;
        const uint32_t k = (t - first) / period;
        return k < count && (t - first) % period < width ? high : 0.0f;
    };
}

// Drives the same values as static holds: one ST_ONE_OFF entry at every
// time the function changes value, up to `until`.
inline void HoldChanges(SignalSource* source, const std::function<float(uint32_t)>& fn, uint32_t until) {
    float last = fn(0);
    source->Hold(0, last);
    for (uint32_t t = 1; t < until; ++t) {
        const float v = fn(t);
        if (std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(last)) source->Hold(t, v);
        last = v;
    }
}

template <class T>
bool Listed(const UnitRig<T>& rig) {
    return rig.engine.master.IsListed(rig.unit);
}

}  // namespace kv::test
