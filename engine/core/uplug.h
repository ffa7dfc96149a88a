#pragma once
// A pin of a running unit, the connections between pins, and the fixed-value
// source (UParameter) of an input that no wire feeds.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"

namespace kv {

class ug_base;
class UPlug;
class USampBlock;
class UMidiBuffer;
class midi_input;

enum plug_flags : int32_t {
    PF_POLY_INPUT = 0x2,    // polyphony passes through this input
    PF_WALKED = 0x4,        // reached by the downstream polyphony walk
    PF_MULTI_INPUT = 0x10,  // any number of connections; the variable is an input array
    PF_RESEND = 0x20,       // value set from text: send ST_ONE_OFF at the next GUI code 1
    PF_OWNS_BUFFER = 0x40,  // CreateBuffer ran: the plug frees its storage
};

// One wire between a source (output or container) plug and an input plug,
// listed in both. Made with new; deleted by whoever detaches it.
class plug_connection {
public:
    // Appends itself to the connection lists of both plugs.
    plug_connection(UPlug* source, UPlug* target);
    plug_connection(const plug_connection&) = delete;
    plug_connection& operator=(const plug_connection&) = delete;

    // Removes itself from the source's and then the target's list.
    void Detach();

    UPlug* m_source;
    UPlug* m_target;
};

class UPlug {
public:
    // m_pin_index of a plug that no pin descriptor made (document-made pins,
    // fixed-value sources), and of a descriptor's plug whose maker did not
    // say which pin of the list it was.
    static constexpr int32_t kNoPin = -1;
    static constexpr int32_t kPinIndexNotGiven = -2;

    // From a pin descriptor: its variable, buffer-address variable, direction
    // and datatype; PF_POLY_INPUT unless IOF_NO_POLY, PF_MULTI_INPUT with
    // IOF_MULTI_INPUT. pin_index is the descriptor's position in the unit's
    // pin list (ug_base::GetPlugByName finds the plug by it).
    UPlug(ug_base* owner, const InterfaceObject& pin, int32_t pin_index = kPinIndexNotGiven);
    // A plug the document describes itself, and parameters: no variable, no
    // flags. A MIDI output starts on the process-wide empty buffer.
    UPlug(ug_base* owner, int32_t direction, int32_t type);
    // For a voice clone: direction, datatype, flags and pin index; no
    // variable, no connections, ST_STOP.
    UPlug(ug_base* owner, const UPlug& copy_from);
    // Frees owned storage. Connections must have been detached before
    // (ug_base::DeletePlugs does it).
    virtual ~UPlug();
    UPlug(const UPlug&) = delete;
    UPlug& operator=(const UPlug&) = delete;

    // The input a UParameter feeds; null for a plain plug.
    virtual UPlug* GetTarget() { return nullptr; }
    // Set-up: makes the plug's own value storage. DT_TEXT a text; DT_MIDI a
    // reader (inputs) or a ring (other directions); DT_AUDIO a zeroed sample
    // block of the owning engine's sub-block size (outputs) or the slot that
    // the connection fills with the source's block (other directions).
    // Needs the owner's master. Runs once.
    virtual void CreateBuffer();

    // Audio thread: announces a change of this output to every unit it feeds,
    // in connection order. A repeated ST_STOP or ST_RUN is not sent; a second
    // ST_ONE_OFF of an audio plug at the same time is not sent; after
    // ST_ONE_OFF the plug reads ST_STOP.
    void TransmitState(uint32_t time, state_type state);
    // Audio thread: resumes every unit this plug feeds (MIDI does not travel
    // as state changes).
    void WakeReceivers();

    // The output's own block, or for other directions the source's block
    // that the connection stored (null when unconnected).
    USampBlock* GetSampleBlock() const;
    float* GetSamplePtr() const;
    // The sample at the owner's clock.
    float GetCurrentValue() const;
    UMidiBuffer* GetMidiBuffer() const;   // a MIDI output's ring
    midi_input* GetMidiReader() const;    // a MIDI input's reader

    // GUI or load thread: takes a value text from the document. An audio
    // output fills its block and resends it; an input fed by a UParameter
    // sets the parameter and resends it; an unconnected input gets a new
    // UParameter on its container's IO unit, but only while its engine does
    // not run (the graph is not changed under the audio thread; the
    // document's value applies at the next start). MIDI plugs ignore texts.
    void SetValueFromText(const std::string& text);

    // Removes the connection from this plug's list; the owner drops the
    // connection's queued state changes.
    void RemoveConnection(plug_connection* connection);
    // Detaches and deletes every connection of this plug.
    void DeleteConnections();
    // Re-makes every connection of this plug on its proxy instead.
    void MoveConnectionsToProxy();

    bool IsConnected() const { return !m_connections.empty(); }
    // False for an input fed only by its fixed value (or by nothing).
    bool HasRealSource() const;
    bool IsMultiInput() const { return (m_flags & PF_MULTI_INPUT) != 0; }
    UPlug* GetLinkedPlug() const { return m_linked; }
    // Position in the owner's plug array.
    int GetIndex() const;
    void WalkDownstream();
    void WalkUpstream();

    // The module variable (float**) that receives the address of the plug's
    // samples at ug_base::Open; null when the module has none.
    float** m_buffer_address = nullptr;
    ug_base* m_owner;
    // Where the value lives, by datatype: int16_t*, std::string*, double*,
    // bool*, float*; DT_AUDIO: USampBlock* (outputs) or USampBlock**
    // (others); DT_MIDI: UMidiBuffer* (outputs) or midi_input* (inputs).
    void* m_variable = nullptr;
    int32_t m_direction;
    int32_t m_datatype;
    UPlug* m_linked = nullptr;  // a container's outer plug and its IO twin
    // plug_flags. PF_RESEND crosses threads: use SetFlagShared/TakeFlagShared.
    int32_t m_flags = 0;
    UPlug* m_proxy = nullptr;  // connections made to this plug go there
    // The pin descriptor the plug was made from, as a position in the unit's
    // pin list; kNoPin or kPinIndexNotGiven (see above).
    int32_t m_pin_index = kNoPin;
    // The document plug this plug was made for (ug_base::SetupFromCug); the
    // document finds a plug's engine plug by it. Null for a plug made from
    // its pin alone or by the engine. Never dereferenced by the engine.
    const void* m_document_plug = nullptr;
    std::vector<plug_connection*> m_connections;  // in the order made
    void* m_owned_storage = nullptr;     // made by CreateBuffer
    USampBlock* m_source_block = nullptr;  // an audio input's source block (its variable points here)
    state_type m_state = ST_STOP;
    uint32_t m_last_one_off_time = 0;
    bool m_one_off_sent = false;  // m_last_one_off_time is valid (a one-off at clock 0 counts)

    // Any thread: sets a flag bit atomically.
    void SetFlagShared(int32_t flag);
    // Audio thread: clears a flag bit atomically; true when it was set.
    bool TakeFlagShared(int32_t flag);
};

// The fixed-value source of an input: an output plug of the container's IO
// unit, connected to the input, that holds the value set from text.
class UParameter : public UPlug {
public:
    UParameter(ug_base* owner, const std::string& text, UPlug* target);
    ~UParameter() override;
    UPlug* GetTarget() override { return m_target; }

    sVariable m_value;  // own storage, by the target's datatype
    UPlug* m_target;
};

// The shared reading of a logic input (x in the 1.0 = 10 V scale): low below
// 1/6, high above 1/3, held in between. Returns true when the level changed.
inline bool LogicLevelFromVolts(float x, bool& level) {
    if (level && x < 0.16666667f) {
        level = false;
        return true;
    }
    if (!level && x > 0.33333334f) {
        level = true;
        return true;
    }
    return false;
}

}  // namespace kv
