/*
 * Holds the source lists behind multi-input plugs: sample blocks with a state each for audio, ring
 * readers for MIDI. Entries are matched to a connection by what they read, not by the connection
 * itself, so two connections from one source are interchangeable.
 */
#include "engine/core/input_array.h"

#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"

namespace kv {

// ---- audio -------------------------------------------------------------

void* InputArray_Float::GetSource(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return m_entries[static_cast<size_t>(index)].m_block;
}

bool InputArray_Float::IsFedBy(int index, const plug_connection* connection) const {
    return m_entries[static_cast<size_t>(index)].m_source == connection->m_source;
}

void InputArray_Float::AddInput(UPlug* source) {
    m_entries.push_back({source->GetSampleBlock(), 0.0f, source});
    m_states.push_back(ST_STOP);
}

void InputArray_Float::RemoveInput(const plug_connection* connection) {
    // Searching from the back removes one entry per call, so a source connected twice keeps its
    // earlier entry.
    for (int i = Count() - 1; i >= 0; --i) {
        if (!IsFedBy(i, connection)) continue;
        m_entries.erase(m_entries.begin() + i);
        // States are matched to entries by index, so both vectors must lose the same position.
        m_states.erase(m_states.begin() + i);
        return;
    }
}

void InputArray_Float::SetStateOf(const plug_connection* connection, state_type state) {
    for (int i = 0; i < Count(); ++i)
        if (IsFedBy(i, connection)) m_states[static_cast<size_t>(i)] = state;
}

// ---- MIDI --------------------------------------------------------------

void* InputArray_Midi2::GetSource(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    // This address points into the vector, so adding or removing an input can make it stale.
    return &m_readers[static_cast<size_t>(index)];
}

void InputArray_Midi2::AddInput(UPlug* source) { m_readers.emplace_back(source->GetMidiBuffer()); }

void InputArray_Midi2::RemoveInput(const plug_connection* connection) {
    const UMidiBuffer* ring = connection->m_source->GetMidiBuffer();
    for (int i = Count() - 1; i >= 0; --i) {
        // A reader holds no plug, so the ring it reads identifies its source.
        if (m_readers[static_cast<size_t>(i)].GetSource() != ring) continue;
        m_readers.erase(m_readers.begin() + i);
        return;
    }
}

}  // namespace kv
