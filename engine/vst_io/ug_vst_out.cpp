/*
 * Moves one block from the audio inputs to the host and then gathers its MIDI. Each channel joins
 * a source pointer, refreshed when an input's state changes, to a host pointer lent per block. The
 * first span after opening picks copying or adding and replaces the process function, so later
 * spans skip the test. CollectMidiForHost relies on running after the engine has processed the
 * block, when m_clock has reached the block's end.
 */
#include "engine/vst_io/ug_vst_out.h"

#include <algorithm>
#include <cstring>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/vst_io/vst_io_host.h"

namespace kv {

ug_vst_out::ug_vst_out() {
    m_flags |= UGF_NO_PROPAGATE;
    SET_PROCESS(&ug_vst_out::ProcessSelect);
}

ug_vst_out::~ug_vst_out() {
    if (m_registered && m_host) m_host->ClearOutputUnit(this);
}

void ug_vst_out::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "");
    pins.emplace_back(nullptr, "Audio", DR_IN, DT_AUDIO, "", "", IOF_AUTODUPLICATE | IOF_DYNAMIC | IOF_NO_POLY, "");
}

void ug_vst_out::CollectChannels() {
    m_channels.clear();
    for (UPlug* p : m_plugs)
        if (p->m_datatype == DT_AUDIO && p->m_direction == DR_IN) m_channels.push_back({p, p->GetSamplePtr(), nullptr});
}

void ug_vst_out::Open() {
    if (!m_host) m_host = FindVstIoHost(m_master);
    if (m_host) {
        m_host->SetOutputUnit(this);
        m_registered = true;
    }
    // The channels exist before the inputs hear of their sources' states.
    CollectChannels();
    ug_base::Open();
    SET_PROCESS(&ug_vst_out::ProcessSelect);
}

void ug_vst_out::Close() {
    if (m_registered && m_host) m_host->ClearOutputUnit(this);
    m_registered = false;
    ug_base::Close();
}

// Time and state are ignored: a notice only causes the sample pointer of the matching plug to be
// read again, since the block behind an input can change with its connection.
void ug_vst_out::InputStateChanged(uint32_t, plug_connection* connection, state_type) {
    for (channel& c : m_channels)
        if (c.m_plug == connection->m_target) c.m_source = c.m_plug->GetSamplePtr();
}

void ug_vst_out::SetHostBuffers(float* const* outputs, int32_t channel_count) {
    const auto count = static_cast<int32_t>(m_channels.size());
    for (int32_t k = 0; k < count; ++k)
        m_channels[static_cast<size_t>(k)].m_host = outputs && k < channel_count ? outputs[k] : nullptr;
}

void ug_vst_out::ProcessSelect(int buffer_offset, int sample_frames) {
    // With no effect to ask, the unit overwrites the host buffer rather than adding to it.
    const bool replacing = !m_host || m_host->IsReplacingMode();
    if (replacing)
        SET_PROCESS(&ug_vst_out::ProcessReplace);
    else
        SET_PROCESS(&ug_vst_out::ProcessAccumulate);
    (this->*GetProcess())(buffer_offset, sample_frames);
}

void ug_vst_out::ProcessReplace(int buffer_offset, int sample_frames) {
    for (channel& c : m_channels) {
        if (!c.m_host) continue;
        if (c.m_source)
            std::memcpy(c.m_host, c.m_source + buffer_offset, static_cast<size_t>(sample_frames) * sizeof(float));
        else
            std::fill(c.m_host, c.m_host + sample_frames, 0.0f);
        c.m_host += sample_frames;
    }
}

void ug_vst_out::ProcessAccumulate(int buffer_offset, int sample_frames) {
    for (channel& c : m_channels) {
        if (!c.m_host) continue;
        if (c.m_source) {
            // The restrict qualifiers promise the compiler that the two buffers do not overlap,
            // which lets it vectorize the loop.
            float* __restrict to = c.m_host;
            const float* __restrict from = c.m_source + buffer_offset;
            for (int i = 0; i < sample_frames; ++i) to[i] += from[i];
        }
        // Advances even without a source, so an input that gains one partway through a block
        // writes at the right place.
        c.m_host += sample_frames;
    }
}

int32_t ug_vst_out::CollectMidiForHost(int32_t block_frames) {
    m_host_midi_count = 0;
    // The clock is already at the block's end. With m_clock 1064 and 64 frames the block starts at
    // 1000: an entry at 1010 gets offset 10, one at 990 gives -10 and is sent at 0, and one at
    // 1064 waits. Unsigned subtraction cast to signed keeps this right when the clock wraps.
    const uint32_t block_start = m_clock - static_cast<uint32_t>(block_frames);
    while (!m_midi_in.IsEmpty() && m_host_midi_count < kHostMidiCapacity) {
        const midi_buffer_entry entry = m_midi_in.Peek();
        const auto offset = static_cast<int32_t>(entry.m_time - block_start);
        // Leaves before Next(), so the entry stays in the ring.
        if (offset >= block_frames) break;
        m_midi_in.Next();
        const auto word = static_cast<uint32_t>(entry.m_message);
        host_midi_message& m = m_host_midi[static_cast<size_t>(m_host_midi_count++)];
        m.m_delta_frames = std::max(offset, 0);
        m.m_data[0] = static_cast<uint8_t>(word & 0xFF);
        m.m_data[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
        const uint8_t kind = m.m_data[0] & 0xF0;
        // The low nibble is the channel, so it is masked off before the test: 0x05C1 becomes C1 05
        // FF 00.
        m.m_data[2] = kind == 0xC0 || kind == 0xD0 ? 0xFF : static_cast<uint8_t>((word >> 16) & 0xFF);
        m.m_data[3] = 0;
    }
    return m_host_midi_count;
}

}  // namespace kv
