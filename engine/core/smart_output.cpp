#include "engine/core/smart_output.h"

#include <cstring>

#include "engine/core/kv_audio_master.h"
#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

namespace kv {

int smart_output::SubBlockSize() const {
    return m_plug && m_plug->m_owner ? m_plug->m_owner->SubBlockSize() : KvAudioMaster::kDefaultSubBlockSize;
}

void smart_output::SetPlug(UPlug* plug) {
    m_plug = plug;
    m_countdown = SubBlockSize();
}

void smart_output::SetValueRamped(uint32_t time, float value, int32_t samples) {
    // Compared with where the output is heading: a running ramp's end value,
    // not the value it has reached, so a change back to the start of a ramp
    // is not lost.
    const float heading = m_ramp.IsRunning() ? m_ramp.EndValue() : m_value;
    if (value == heading) return;
    if (!m_plug) {
        // Before the unit opened: the value is written from the first span.
        m_value = value;
        return;
    }
    const int32_t shape = samples > 0 ? m_ramp_shape : RAMP_JUMP;
    switch (shape) {
        case RAMP_LINEAR: m_ramp.StartLinear(time, m_plug, &m_value, value, samples); break;
        case RAMP_SMOOTH: m_ramp.StartSmooth(time, m_plug, &m_value, value, samples); break;
        default:
            // A jump replaces a running ramp: the ramp would otherwise write
            // its own end value over the jump.
            m_ramp.Cancel();
            m_value = value;
            m_plug->TransmitState(time, ST_ONE_OFF);
            break;
    }
    m_countdown = SubBlockSize();
}

void smart_output::Process(int buffer_index, int count, bool& idle) {
    USampBlock* block = m_plug ? m_plug->GetSampleBlock() : nullptr;
    if (!block) return;
    if (m_ramp.IsRunning()) {
        idle = false;
        if (!m_ramp.Step(block, buffer_index, count)) m_countdown = SubBlockSize();
        return;
    }
    if (m_countdown > 0) {
        block->Fill(buffer_index, count, m_value);
        m_countdown -= count;
        idle = false;
    }
}

void smart_output::ResetCountdown() {
    if (m_countdown > 0) m_countdown = SubBlockSize();
}

// ---- state names -------------------------------------------------------

const char* GetStatString(int32_t state) {
    switch (state) {
        case ST_STOP: return "ST_STOP";
        case ST_ONE_OFF: return "ST_ONE_OFF";
        case ST_RUN: return "ST_RUN";
        default: return "GetStatString ERROR";
    }
}

// ---- byte order --------------------------------------------------------

void ByteSwap32(void* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    w = __builtin_bswap32(w);
    std::memcpy(p, &w, sizeof w);
}

uint32_t ByteSwapPair32(void* p) {
    auto* bytes = static_cast<unsigned char*>(p);
    ByteSwap32(bytes);
    ByteSwap32(bytes + 4);
    uint32_t first;
    std::memcpy(&first, bytes, sizeof first);
    return first;
}

void ByteSwapPair32NoResult(void* p) { ByteSwapPair32(p); }

}  // namespace kv
