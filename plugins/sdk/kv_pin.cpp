/*
 * Carries pin values and states between the host and a module. Init has to run first, since it
 * sets the module, datatype and variable the other methods work from; until then they send nothing
 * to the host. An incoming change goes through OnStatusUpdate into the variable and then to the
 * module's OnInputStatusChange, while outgoing states and MIDI leave through the module's
 * CallHost.
 */
#include "plugins/sdk/kv_pin.h"

#include <cstring>

#include "plugins/sdk/kv_module_base.h"

namespace kv_sdk {

KVPin::~KVPin() = default;

void KVPin::Init(KVModule_base* module, int index, int datatype, void* variable) {
    m_module = module;
    m_index = index;
    m_datatype = datatype;
    m_state = ST_STOP;
    m_storage = {};
    if (variable) {
        m_variable = variable;
        return;
    }
    switch (datatype) {
    case DT_ENUM:
    case DT_BOOL:
    case DT_FLOAT:
        m_variable = &m_storage;
        break;
    case DT_AUDIO:
        m_storage.audio = module ? reinterpret_cast<float*>(module->CallHost(HOST_GET_PIN_BUFFER, index))
                                 : nullptr;
        m_variable = &m_storage.audio;
        break;
    default:
        m_variable = nullptr;
        break;
    }
}

void KVPin::TransmitStatus(uint32_t sampleClock, int state) {
    if (!m_module)
        return;
    m_module->CallHost(HOST_SET_PIN_STATUS, m_index, state,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)));
}

void KVPin::TransmitMidi(uint32_t sampleClock, int message) {
    if (!m_module)
        return;
    // The signed difference keeps the order right when the 32-bit clock wraps: with the module at
    // 0xFFFFFFFE, a stamp of 5 gives 7 and counts as later.
    if (int32_t(sampleClock - m_module->SampleClock()) < 0) {
        m_module->ReportCheck(KVModule_base::CHECK_MIDI_NOT_PAST, __LINE__);
        sampleClock = m_module->SampleClock();
    }
    m_module->CallHost(HOST_SEND_MIDI, m_index, message,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)));
}

void KVPin::OnStatusUpdate(int state, intptr_t value) {
    m_state = state;
    switch (m_datatype) {
    case DT_ENUM:
        if (m_variable)
            *static_cast<int16_t*>(m_variable) = static_cast<int16_t>(value & 0xFFFF);
        break;
    case DT_TEXT:
        // The engine sets the module's text pointer while answering.
        if (m_module)
            m_module->CallHost(HOST_UPDATE_PIN_TEXT, m_index, value);
        break;
    case DT_BOOL:
        if (m_variable)
            *static_cast<uint8_t*>(m_variable) = value != 0 ? 1 : 0;
        break;
    case DT_FLOAT:
        if (m_variable) {
            // The low 32 bits of value are the float's bit pattern, so they are copied, not
            // converted: 0x3F800000 becomes 1.0.
            const uint32_t bits = static_cast<uint32_t>(value);
            std::memcpy(m_variable, &bits, sizeof bits);
        }
        break;
    default:
        break;
    }
    // The value and state are stored before this call, so the handler already reads the new ones.
    if (m_module)
        m_module->OnInputStatusChange(this);
    if (m_state == ST_ONE_OFF)
        m_state = ST_STOP;
}

bool KVPin::IsConnected() {
    return m_module && m_module->CallHost(HOST_IS_PIN_CONNECTED, m_index) != 0;
}

float KVPin::GetValue() {
    if (!m_module || m_datatype != DT_AUDIO || !m_variable)
        return 0.0f;
    const float* buffer = *static_cast<float* const*>(m_variable);
    if (!buffer)
        return 0.0f;
    const auto block_start = static_cast<uint32_t>(m_module->CallHost(HOST_GET_BLOCK_START_CLOCK));
    // With the block starting at 1024 and the module's clock at 1030, the offset is 6 and
    // buffer[6] is read.
    const int32_t offset = int32_t(m_module->SampleClock() - block_start);
    if (offset < 0 || offset >= m_module->BlockSize())
        return 0.0f;
    return buffer[offset];
}

}  // namespace kv_sdk
