/*
 * Ties a pin to the memory that holds its value and passes output states and MIDI messages to the
 * host through the module's CallHost. Without a module, as before Init, both transmit methods do
 * nothing.
 */
#include "plugins/sdk2/kv_pin2.h"

#include "plugins/sdk2/kv_module_base2.h"

namespace kv_sdk2 {

KVPin2::~KVPin2() = default;

void KVPin2::Init(KVModule_base2* module, int index, int datatype, void* variable) {
    m_module = module;
    m_index = index;
    m_datatype = datatype;
    m_state = kv_sdk::ST_STOP;
    m_storage = {};
    if (variable) {
        m_variable = variable;
        return;
    }
    switch (datatype) {
    case kv_sdk::DT_ENUM:
    case kv_sdk::DT_BOOL:
    case kv_sdk::DT_FLOAT:
    case DT_FOUR_BYTE:
        m_variable = &m_storage;
        break;
    case kv_sdk::DT_AUDIO:
        // The variable is the address of this slot, not the buffer itself, so a reader
        // dereferences twice to reach a sample. Without a module the slot holds null.
        m_storage.audio =
            module ? reinterpret_cast<float*>(module->CallHost(HOST_GET_PIN_BUFFER, index)) : nullptr;
        m_variable = &m_storage.audio;
        break;
    default:
        m_variable = nullptr;
        break;
    }
}

void KVPin2::TransmitStatus(uint32_t sampleClock, int state) {
    if (m_module)
        m_module->CallHost(HOST_SET_PIN_STATUS, m_index, state,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)));
}

void KVPin2::TransmitMidi(uint32_t sampleClock, int message) {
    if (m_module)
        m_module->CallHost(HOST_SEND_MIDI, m_index, message,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)));
}

}  // namespace kv_sdk2
