/*
 * Gives pins their value storage, wires them together and carries changes from an output to the
 * units it feeds. A wire is listed in both of its plugs, so the sending loops check its source and
 * skip wires that end at the sending plug. TransmitState queues a state change on each receiving
 * unit, while a value set from text is written first, then flagged for resending, then announced
 * by a notification. Storage made by CreateBuffer belongs to its plug; a UParameter keeps its
 * value itself. Wires are detached from both ends before they are deleted.
 */
#include "engine/core/uplug.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "base/leading_number.h"
#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/core/input_array.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

plug_connection::plug_connection(UPlug* source, UPlug* target) : m_source(source), m_target(target) {
    source->m_connections.push_back(this);
    target->m_connections.push_back(this);
}

void plug_connection::Detach() {
    m_source->RemoveConnection(this);
    m_target->RemoveConnection(this);
}

UPlug::UPlug(ug_base* owner, const InterfaceObject& pin, int32_t pin_index)
    : m_buffer_address(static_cast<float**>(pin.m_buffer_address)),
      m_owner(owner),
      m_variable(pin.m_variable),
      m_direction(pin.m_direction),
      m_datatype(pin.m_datatype),
      m_pin_index(pin_index < 0 ? kPinIndexNotGiven : pin_index) {
    if ((pin.m_flags & IOF_NO_POLY) == 0) m_flags |= PF_POLY_INPUT;
    if (pin.m_flags & IOF_MULTI_INPUT) m_flags |= PF_MULTI_INPUT;
}

UPlug::UPlug(ug_base* owner, int32_t direction, int32_t type)
    : m_owner(owner), m_direction(direction), m_datatype(type) {
    // The shared buffer gives a MIDI output something valid to point at before CreateBuffer runs.
    // PF_OWNS_BUFFER stays clear, so the destructor does not delete it.
    if (type == DT_MIDI && direction == DR_OUT) m_variable = &UMidiBuffer::SharedEmpty();
}

// The ownership bit is left out because the clone has no storage yet: with it set, CreateBuffer
// would return at once and leave m_variable null.
UPlug::UPlug(ug_base* owner, const UPlug& copy_from)
    : m_owner(owner),
      m_direction(copy_from.m_direction),
      m_datatype(copy_from.m_datatype),
      m_flags(copy_from.m_flags & ~PF_OWNS_BUFFER),
      m_pin_index(copy_from.m_pin_index) {}

UPlug::~UPlug() {
    // An audio input goes through CreateBuffer with the flag set but no owned storage, since its
    // variable is a slot inside the plug, so both conditions are tested.
    if (!(m_flags & PF_OWNS_BUFFER) || !m_owned_storage) return;
    switch (m_datatype) {
        case DT_TEXT: delete static_cast<std::string*>(m_owned_storage); break;
        case DT_MIDI:
            if (m_direction == DR_IN)
                delete static_cast<midi_input*>(m_owned_storage);
            else
                delete static_cast<UMidiBuffer*>(m_owned_storage);
            break;
        case DT_AUDIO: delete static_cast<USampBlock*>(m_owned_storage); break;
        default: break;
    }
}

void UPlug::CreateBuffer() {
    if (m_flags & PF_OWNS_BUFFER) return;
    m_flags |= PF_OWNS_BUFFER;
    switch (m_datatype) {
        case DT_TEXT: {
            auto* text = new std::string();
            m_owned_storage = text;
            m_variable = text;
            break;
        }
        case DT_MIDI:
            if (m_direction == DR_IN) {
                auto* reader = new midi_input(nullptr);
                m_owned_storage = reader;
                m_variable = reader;
            } else {
                auto* ring = new UMidiBuffer();
                if (m_owner && m_owner->m_master) ring->SetSpanClock(&m_owner->m_master->m_clock);
                m_owned_storage = ring;
                m_variable = ring;
            }
            break;
        case DT_AUDIO:
            if (m_direction == DR_OUT) {
                // Sized by the engine this unit belongs to: engines with other
                // host block sizes keep their own sizes.
                if (!m_owner || !m_owner->m_master)
                    throw std::logic_error("an audio output's block needs its unit's engine master");
                auto* block = new USampBlock(m_owner->m_master->SubBlockSize());
                m_owned_storage = block;
                m_variable = block;
            } else {
                // Points at the slot rather than at a block: the source's block can be stored
                // there later, and GetSampleBlock follows it through one more dereference.
                m_variable = &m_source_block;
            }
            break;
        default: break;
    }
}

void UPlug::SetFlagShared(int32_t flag) {
    // Release order makes a value written before this call visible to the thread that takes the
    // flag.
    std::atomic_ref<int32_t>(m_flags).fetch_or(flag, std::memory_order_release);
}

bool UPlug::TakeFlagShared(int32_t flag) {
    std::atomic_ref<int32_t> flags(m_flags);
    // A clear flag costs just a load. When it is set, the result of fetch_and decides, so of two
    // takers only one gets true.
    if ((flags.load(std::memory_order_acquire) & flag) == 0) return false;
    return (flags.fetch_and(~flag, std::memory_order_acq_rel) & flag) != 0;
}

void UPlug::TransmitState(uint32_t time, state_type state) {
    // A one-off passes even when the state looks unchanged, since it reports a new value rather
    // than a new state.
    if (state == m_state && state != ST_ONE_OFF) return;
    // Receivers re-read an audio block at a one-off: a second one at the same
    // sample time tells them nothing new.
    if (m_datatype == DT_AUDIO && state == ST_ONE_OFF && m_one_off_sent && time == m_last_one_off_time &&
        m_state < ST_RUN)
        return;
    m_state = state;
    for (plug_connection* c : m_connections)
        if (c->m_source == this) c->m_target->m_owner->QueueStateChange(time, c, state);
    if (state == ST_ONE_OFF) {
        m_last_one_off_time = time;
        m_one_off_sent = true;
        m_state = ST_STOP;
    } else {
        // Forgetting the last one-off lets another through at the same time: one-off, run, one-off
        // at clock 100 are three sends, while two one-offs in a row at 100 are one for an audio
        // plug.
        m_last_one_off_time = 0;
        m_one_off_sent = false;
    }
}

void UPlug::WakeReceivers() {
    for (plug_connection* c : m_connections)
        if (c->m_source == this) c->m_target->m_owner->Resume();
}

USampBlock* UPlug::GetSampleBlock() const {
    if (m_datatype != DT_AUDIO || !m_variable) return nullptr;
    if (m_direction == DR_OUT) return static_cast<USampBlock*>(m_variable);
    if (IsMultiInput()) return nullptr;  // its variable is an input array
    return *static_cast<USampBlock* const*>(m_variable);
}

float* UPlug::GetSamplePtr() const {
    USampBlock* block = GetSampleBlock();
    return block ? block->GetSamples() : nullptr;
}

float UPlug::GetCurrentValue() const {
    USampBlock* block = GetSampleBlock();
    if (!block || !m_owner) return 0.0f;
    // The block holds samples from the owner's block start on: clock 1040 with start 1000 reads
    // sample 40. A position outside the block gives 0.
    const int index = static_cast<int>(m_owner->m_clock - m_owner->GetBlockStart());
    if (index < 0 || index >= block->Size()) return 0.0f;
    return block->GetValue(index);
}

UMidiBuffer* UPlug::GetMidiBuffer() const {
    if (m_datatype != DT_MIDI || m_direction == DR_IN) return nullptr;
    return static_cast<UMidiBuffer*>(m_variable);
}

midi_input* UPlug::GetMidiReader() const {
    if (m_datatype != DT_MIDI || m_direction != DR_IN || IsMultiInput()) return nullptr;
    return static_cast<midi_input*>(m_variable);
}

void UPlug::SetValueFromText(const std::string& text) {
    if (m_datatype == DT_MIDI) return;
    if (m_direction == DR_OUT) {
        if (m_datatype != DT_AUDIO) return;
        // Samples use the 1.0 = 10 V scale, so the text 5 fills the block with 0.5.
        if (USampBlock* block = GetSampleBlock()) block->SetAllShared(ClampToFloat(ReadLeadingDecimal(text)) * 0.1f);
        SetFlagShared(PF_RESEND);
        m_owner->SendUiNotify(1, 0);
        return;
    }
    if (IsConnected()) {
        // Only the first wire is looked at. A non-null GetTarget marks the source as a UParameter,
        // which makes the cast below valid.
        UPlug* source = m_connections.front()->m_source;
        if (!source->GetTarget()) return;  // fed by a module: the text does not apply
        auto* parameter = static_cast<UParameter*>(source);
        // Setting a string can reallocate its characters, so a text value changes under the
        // refresh queue's lock; other datatypes, or a unit without master or app, take the direct
        // path.
        KvAudioMaster* master = parameter->m_owner->m_master;
        if (parameter->m_datatype == DT_TEXT && master && master->App())
            master->App()->GetRefreshQueue().WithLock([&] { parameter->m_value.SetFromText(text); });
        else
            parameter->m_value.SetFromText(text);
        parameter->SetFlagShared(PF_RESEND);
        parameter->m_owner->SendUiNotify(1, 0);
        return;
    }
    // A new fixed-value source changes the graph: never under a running engine.
    KvAudioMaster* master = m_owner->m_master;
    if (master && master->IsRunning()) return;
    ug_base* io = m_owner->GetIoModuleForParameters();
    if (!io) return;
    auto* parameter = new UParameter(io, text, this);
    io->AddPlug(parameter);
    ug_base::Connect(parameter, this);
}

void UPlug::RemoveConnection(plug_connection* connection) {
    auto it = std::find(m_connections.begin(), m_connections.end(), connection);
    if (it != m_connections.end()) m_connections.erase(it);
    // A multi-input plug reads its sources through its input array.
    if (IsMultiInput() && connection->m_target == this && m_variable)
        static_cast<BaseInputArray*>(m_variable)->RemoveInput(connection);
    // Queued state changes carry the connection's address, and callers delete it after Detach; an
    // event left behind would point at freed memory.
    if (m_owner) m_owner->DiscardConnectionEvents(connection);
}

void UPlug::DeleteConnections() {
    // Detach erases the wire from this very list, so the loop takes the front each time instead of
    // iterating.
    while (!m_connections.empty()) {
        plug_connection* c = m_connections.front();
        c->Detach();
        delete c;
    }
}

void UPlug::MoveConnectionsToProxy() {
    if (!m_proxy) return;
    while (!m_connections.empty()) {
        plug_connection* c = m_connections.front();
        // Both ends are kept before the wire is deleted. A wire from A to this plug becomes A to
        // the proxy, and one from this plug to B becomes the proxy to B.
        UPlug* source = c->m_source;
        UPlug* target = c->m_target;
        c->Detach();
        delete c;
        if (target == this)
            ug_base::Connect(source, m_proxy);
        else
            ug_base::Connect(m_proxy, target);
    }
}

bool UPlug::HasRealSource() const {
    if (!IsConnected()) return false;
    if (m_direction != DR_IN) return true;
    return m_connections.front()->m_source->GetTarget() == nullptr;
}

int UPlug::GetIndex() const {
    const auto& plugs = m_owner->m_plugs;
    auto it = std::find(plugs.begin(), plugs.end(), this);
    return it == plugs.end() ? -1 : static_cast<int>(it - plugs.begin());
}

void UPlug::WalkDownstream() {
    m_flags |= PF_WALKED;
    m_owner->MarkDownstream();
}

void UPlug::WalkUpstream() { m_owner->MarkUpstream(); }

UParameter::UParameter(ug_base* owner, const std::string& text, UPlug* target)
    : UPlug(owner, DR_OUT, target->m_datatype), m_target(target) {
    m_value.Allocate(target->m_datatype, owner->SubBlockSize());
    m_value.SetFromText(text);
    m_variable = m_value.m_variable;
}

UParameter::~UParameter() {
    // Cleared first so that the base destructor does not run with a pointer into freed storage.
    m_variable = nullptr;
    m_value.Free();
}

}  // namespace kv
