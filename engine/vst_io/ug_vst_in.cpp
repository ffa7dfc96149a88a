/*
 * Feeds one host block into the engine in two ways: audio by pointer, MIDI by value. Open builds a
 * channel list from the audio output plugs, and SetHostBuffers then lends each channel a host
 * pointer for the block. ProcessCopyIn consumes those pointers span by span, so they must be set
 * anew before every block. MIDI goes into the ring ahead of processing, while m_clock still stands
 * at the block's start.
 */
#include "engine/vst_io/ug_vst_in.h"

#include <algorithm>
#include <cstring>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/vst_io/vst_io_host.h"

namespace kv {

ug_vst_in::ug_vst_in() {
    m_midi_out.SetSize(kMidiCapacity + 1);
    SET_PROCESS(&ug_vst_in::ProcessCopyIn);
}

ug_vst_in::~ug_vst_in() {
    if (m_registered && m_host) m_host->ClearInputUnit(this);
}

void ug_vst_in::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(nullptr, "Audio", DR_OUT, DT_AUDIO, "", "", IOF_AUTODUPLICATE, "");
}

void ug_vst_in::CollectChannels() {
    m_channels.clear();
    for (UPlug* p : m_plugs)
        if (p->m_datatype == DT_AUDIO && p->m_direction == DR_OUT) m_channels.push_back({p->GetSamplePtr(), nullptr});
}

void ug_vst_in::Open() {
    SET_PROCESS(&ug_vst_in::ProcessCopyIn);
    if (!m_host) m_host = FindVstIoHost(m_master);
    if (m_host) {
        m_host->SetInputUnit(this);
        m_registered = true;
    }
    ug_base::Open();
    CollectChannels();
    for (UPlug* p : m_plugs)
        if (p->m_datatype == DT_AUDIO && p->m_direction == DR_OUT) p->TransmitState(m_clock, ST_RUN);
}

void ug_vst_in::Close() {
    if (m_registered && m_host) m_host->ClearInputUnit(this);
    // Keeps the destructor from unregistering a second time.
    m_registered = false;
    ug_base::Close();
}

void ug_vst_in::SetHostBuffers(const float* const* inputs, int32_t channel_count) {
    const auto count = static_cast<int32_t>(m_channels.size());
    // Walks the unit's channels, not the host's: surplus host channels are ignored, and missing
    // ones are set to null so no pointer of an earlier block survives.
    for (int32_t k = 0; k < count; ++k)
        m_channels[static_cast<size_t>(k)].m_host = inputs && k < channel_count ? inputs[k] : nullptr;
}

bool ug_vst_in::AddHostMidi(int32_t delta_frames, int32_t message, int32_t block_frames) {
    // In a block of 64, a delta of 70 becomes 63 and -3 becomes 0.
    const int32_t offset = std::max(0, std::min(delta_frames, block_frames - 1));
    if (m_midi_out.Add(m_clock + static_cast<uint32_t>(offset), message)) return true;
    m_dropped_midi.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void ug_vst_in::WakeMidiReceivers() { GetPlug(PN_MIDI_OUT)->WakeReceivers(); }

void ug_vst_in::ProcessCopyIn(int buffer_offset, int sample_frames) {
    const auto bytes = static_cast<size_t>(sample_frames) * sizeof(float);
    for (channel& c : m_channels) {
        if (!c.m_block) continue;
        float* to = c.m_block + buffer_offset;
        if (c.m_host) {
            std::memcpy(to, c.m_host, bytes);
            // Only the plug's block is indexed by buffer_offset; the host pointer carries its own
            // progress. After a span of 16, the next one writes at block + 16 and reads from host
            // + 16.
            c.m_host += sample_frames;
        } else {
            std::memset(to, 0, bytes);
        }
    }
}

}  // namespace kv
