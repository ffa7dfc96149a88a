#pragma once
// The effect's side of the VST input and output units, as the plug-in's
// effect keeps it: the units register themselves with it, and each host
// block hands them the host's channels and MIDI before the engine's block.
// The tests' fake effects build on it.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/vst_io/ug_vst_in.h"
#include "engine/vst_io/ug_vst_out.h"
#include "engine/vst_io/vst_io_host.h"

namespace kv::test {

// One MIDI event as the host sends it: its offset in the block, the word.
struct HostMidiEvent {
    int32_t delta_frames;
    int32_t message;
};

class VstIoSlots : public VstIoHost {
public:
    void SetInputUnit(ug_vst_in* unit) override { m_in = unit; }
    void ClearInputUnit(ug_vst_in* unit) override {
        if (m_in == unit) m_in = nullptr;
    }
    void SetOutputUnit(ug_vst_out* unit) override { m_out = unit; }
    void ClearOutputUnit(ug_vst_out* unit) override {
        if (m_out == unit) m_out = nullptr;
    }
    bool IsReplacingMode() const override { return m_replacing; }

    // What comes before the engine's block: the host's channels to both
    // units and the host's MIDI into the input unit. Input is float* or
    // const float*.
    template <class Input>
    void HandToUnits(const std::vector<Input>& inputs, const std::vector<float*>& outputs, int frames,
                     std::span<const HostMidiEvent> events) {
        if (m_out) m_out->SetHostBuffers(outputs.data(), static_cast<int32_t>(outputs.size()));
        if (m_in) m_in->SetHostBuffers(inputs.data(), static_cast<int32_t>(inputs.size()));
        if (m_in && !events.empty()) {
            for (const HostMidiEvent& e : events) m_in->AddHostMidi(e.delta_frames, e.message, frames);
            m_in->WakeMidiReceivers();
        }
    }

    ug_vst_in* m_in = nullptr;
    ug_vst_out* m_out = nullptr;
    bool m_replacing = true;
};

}  // namespace kv::test
