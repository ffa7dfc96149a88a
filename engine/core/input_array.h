#pragma once
// The sources of a multi-input plug (IOF_MULTI_INPUT). Such a plug's
// variable is one of these arrays: every connection made to the plug adds an
// entry (ug_base::Connect), every connection removed takes its entry out
// (UPlug::RemoveConnection). The adders and the voice units read their
// sources through them.
//
// Entries are added while the graph is set up, and on the audio thread when
// a voice is added during play (the one place the engine allocates there).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/midi_buffer.h"

namespace kv {

class UPlug;
class USampBlock;
class plug_connection;

class BaseInputArray {
public:
    BaseInputArray() = default;
    BaseInputArray(const BaseInputArray&) = delete;
    BaseInputArray& operator=(const BaseInputArray&) = delete;

    // The entry's sample block (audio) or the address of its reader (MIDI);
    // null for an index out of range.
    virtual void* GetSource(int index) = 0;
    // Takes out the last entry read from the connection's source; nothing
    // when no entry is.
    virtual void RemoveInput(const plug_connection* connection) = 0;
    // Appends an entry that reads the source plug.
    virtual void AddInput(UPlug* source) = 0;
    virtual ~BaseInputArray() = default;

    // Every entry read from the connection's source takes the state (audio
    // arrays; MIDI arrays keep no states).
    virtual void SetStateOf(const plug_connection* /*connection*/, state_type /*state*/) {}

    virtual int Count() const = 0;

    // State of each source, in entry order (audio arrays only).
    std::vector<state_type> m_states;
};

// One source of an audio input array.
struct adder_input_info {
    USampBlock* m_block = nullptr;  // the source's sample block
    float m_value = 0.0f;           // the source's sample when it last became static
    UPlug* m_source = nullptr;      // the plug the block belongs to
};

class InputArray_Float : public BaseInputArray {
public:
    void* GetSource(int index) override;
    void RemoveInput(const plug_connection* connection) override;
    // Appends {the source's block, value 0} with state ST_STOP.
    void AddInput(UPlug* source) override;
    void SetStateOf(const plug_connection* connection, state_type state) override;
    int Count() const override { return static_cast<int>(m_entries.size()); }

    // True when entry index reads the connection's source.
    bool IsFedBy(int index, const plug_connection* connection) const;

    std::vector<adder_input_info> m_entries;
};

class InputArray_Midi2 : public BaseInputArray {
public:
    void* GetSource(int index) override;
    void RemoveInput(const plug_connection* connection) override;
    // Appends a reader of the source's ring that starts at the ring's
    // current write index: an input added during play does not replay what
    // the source wrote before.
    void AddInput(UPlug* source) override;
    int Count() const override { return static_cast<int>(m_readers.size()); }

    std::vector<midi_input> m_readers;
};

}  // namespace kv
