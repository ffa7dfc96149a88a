/*
 * Runs a classic module inside an engine unit: engine calls become dispatcher opcodes, and the
 * module's requests come back through Plugin_HostCallback, which finds the unit by the record's
 * host pointer or, while `main` runs, by a thread-local. ListInterface creates the text
 * conversions that FrameText and UpdatePinText look up later, so it has to come before them.
 * ProcessBlock turns queued events into event frames and sends them before it calls the module's
 * process function. Close takes the texts back, closes the module and ends the answering of its
 * requests.
 */
#include "engine/module_host/ug_plugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/uplug.h"
#include "engine/module_host/module_info_plugin.h"

namespace kv {

namespace {

// The bound units of every engine in this library copy. Two plug-in
// instances may bind at once (one on its GUI thread, another's audio thread
// adding a voice), so the list has a lock; only binding and unit deletion
// take it, never the routing of a request.
std::mutex g_units_mutex;
std::vector<ug_plugin*> g_units;  // guarded by g_units_mutex

// The unit whose module `main` runs on this thread.
thread_local ug_plugin* t_binding_unit = nullptr;

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Storage for one text pin: m_text is the engine plug's string, m_buffer is what the module's
// variable points at, and m_frame_text is the copy whose address travels in an event. All get
// their full size here, with one char more for the terminator in the two arrays, so later copies,
// cut to kMaxChars, need no allocation.
StringConversion::StringConversion(int32_t pin_index)
    : m_pin_index(pin_index), m_buffer(new char[kMaxChars + 1]), m_frame_text(new char[kMaxChars + 1]) {
    m_text.reserve(kMaxChars);
    m_buffer[0] = '\0';
    m_frame_text[0] = '\0';
}

// ---- list of bound units and request routing -----------------------------

void Plugin_Wrapper_List2::AddUnit(ug_plugin* unit) {
    std::lock_guard<std::mutex> lock(g_units_mutex);
    g_units.push_back(unit);
}

// Removes by pointer; a unit that is not listed is ignored.
void Plugin_Wrapper_List2::RemoveUnit(ug_plugin* unit) {
    std::lock_guard<std::mutex> lock(g_units_mutex);
    auto it = std::find(g_units.begin(), g_units.end(), unit);
    if (it != g_units.end()) g_units.erase(it);
}

bool Plugin_Wrapper_List2::Contains(const ug_plugin* unit) {
    std::lock_guard<std::mutex> lock(g_units_mutex);
    return std::find(g_units.begin(), g_units.end(), unit) != g_units.end();
}

size_t Plugin_Wrapper_List2::Count() {
    std::lock_guard<std::mutex> lock(g_units_mutex);
    return g_units.size();
}

// Scopes nest: when a module's `main` makes another unit bind on the same thread, the end of the
// inner scope puts the outer unit back, so the rest of the outer `main` still reaches its own
// unit.
Plugin_Wrapper_List2::BindingScope::BindingScope(ug_plugin* unit) : m_previous(t_binding_unit) {
    t_binding_unit = unit;
}

Plugin_Wrapper_List2::BindingScope::~BindingScope() { t_binding_unit = m_previous; }

intptr_t Plugin_Wrapper_List2::RouteHostCall(module_record* record, int32_t opcode, int32_t index,
                                             intptr_t value, void* pointer, float opt) {
    ug_plugin* unit = nullptr;
    // The host pointer is set only after `main` has returned an accepted record. Until then a
    // request carries a null record or a null host pointer and goes to the thread's binding unit;
    // with no bind in progress on this thread the answer is 0.
    if (record && record->host_ptr)
        unit = static_cast<ug_plugin*>(record->host_ptr);
    else
        unit = t_binding_unit;
    return unit ? unit->OnHostCallback(opcode, index, value, pointer, opt) : 0;
}

intptr_t Plugin_HostCallback(module_record* record, int32_t opcode, int32_t index, intptr_t value,
                             void* pointer, float opt) {
    // The caller is module code behind a plain function pointer, so an exception must not unwind
    // into it; it becomes the answer 0.
    try {
        return Plugin_Wrapper_List2::RouteHostCall(record, opcode, index, value, pointer, opt);
    } catch (...) {
        return 0;
    }
}

// ---- the unit ------------------------------------------------------------

ug_base* ug_plugin::CreateInstance() { return new ug_plugin(); }

ug_plugin::ug_plugin() { UseOwnProcessBlock(); }

ug_plugin::~ug_plugin() {
    m_text_conversions.clear();
    // BindInstance sets m_module_type when it lists a unit and resets it when the bind fails, so a
    // unit that was never bound skips the list and its lock.
    if (m_module_type) Plugin_Wrapper_List2::RemoveUnit(this);
}

int32_t ug_plugin::SendToModule(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
    // Answering 0 here lets Resume, Wake and QueryPinProperties send without a test of their own;
    // for a pin query, 0 also means the end of the list.
    if (!HasModule() || !m_module_record->dispatcher) return 0;
    return m_module_record->dispatcher(m_module_record, opcode, index, value, pointer, opt);
}

bool ug_plugin::QueryPinProperties(int index, pin_description* description) {
    // Fields the module leaves unwritten then read as null or 0 instead of stack contents.
    std::memset(description, 0, sizeof *description);
    return SendToModule(MOD_GET_PIN_PROPERTIES, index, 0, description) != 0;
}

// Each clone gets a module instance of its own from the library's `main`, bound before InitClone
// runs. When that bind fails the clone is deleted and the caller gets null.
ug_base* ug_plugin::Clone() {
    auto* clone = static_cast<ug_plugin*>(Create());
    if (!clone) return nullptr;
    // A unit without a module (type "Plugin") clones into another such unit.
    if (m_module_type && !m_module_type->BindInstance(clone)) {
        delete clone;
        return nullptr;
    }
    InitClone(clone);
    return clone;
}

void ug_plugin::ListInterface(std::vector<InterfaceObject>& pins) {
    if (!m_module_record) {
        // Their engine plugs come from the document's plugs, which keep the
        // names, directions and datatypes.
        for (int i = 0; i < kPlaceholderPins; ++i)
            pins.emplace_back(nullptr, "", DR_CONTAINER_IO, DT_AUDIO, "0", "", IOF_DYNAMIC | IOF_RENAMEABLE, "");
        return;
    }
    // The record is tested before every request: a module may be closed
    // meanwhile. The limit stops a module that never answers 0.
    for (int index = 0; index < kMaxModulePins && HasModule(); ++index) {
        pin_description d;
        if (!QueryPinProperties(index, &d)) break;
        void* variable = d.variable;
        void* buffer_address = nullptr;
        int32_t flags = d.flags;
        switch (d.datatype) {
            case DT_AUDIO:
                // The module's float* receives the buffer address at open; the
                // plug's own variable is the engine's.
                buffer_address = d.variable;
                variable = nullptr;
                if (!(flags & IOF_NO_POLY)) flags |= IOF_AUDIO_INPUT_DEFAULT;
                break;
            case DT_TEXT: {
                StringConversion* conversion = FindConversion(index);
                // Listing the pins again reuses the conversion with the same pin index, so an
                // m_text address given out earlier stays valid and only the module's variable is
                // refreshed.
                if (!conversion) {
                    // Held by pointer, so the m_text address handed to the plug does not move when
                    // the vector grows.
                    m_text_conversions.push_back(std::make_unique<StringConversion>(index));
                    conversion = m_text_conversions.back().get();
                }
                conversion->m_module_variable = static_cast<char**>(d.variable);
                variable = &conversion->m_text;
                break;
            }
            case DT_MIDI:
                // The engine makes the reader or ring (SetupPlugs).
                variable = nullptr;
                break;
            default: break;
        }
        pins.emplace_back(variable, TextOrEmpty(d.name), d.direction, d.datatype, TextOrEmpty(d.default_value),
                          TextOrEmpty(d.type_text), flags, "", buffer_address);
    }
}

void ug_plugin::SetupPlugs() {
    ug_base::SetupPlugs();
    // Emptied first, so setting up again does not enter a reader twice.
    m_midi_inputs.clear();
    // Walks from the last plug to the first, so the input tags count backwards: with MIDI inputs
    // at pins 1 and 4, pin 4 gets tag 0 and pin 1 gets tag 1. ProcessBlock uses the position in
    // m_midi_inputs as the tag.
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
        UPlug* p = *it;
        if (p->m_datatype == DT_AUDIO) continue;
        p->CreateBuffer();
        if (p->m_datatype == DT_MIDI && p->m_direction == DR_IN)
            if (midi_input* reader = p->GetMidiReader()) m_midi_inputs.push_back(reader);
    }
}

void ug_plugin::Open() {
    ug_base::Open();
    if (!HasModule()) return;
    // Sample rate and block size go out before MOD_OPEN, so the module knows both when it opens.
    // The rate travels in the float argument, the block size in value.
    SendToModule(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, SampleRate());
    SendToModule(MOD_SET_BLOCK_SIZE, 0, SubBlockSize());
    SendToModule(MOD_OPEN, 0, 1);
}

void ug_plugin::Close() {
    // The module must not read a text after it is freed.
    for (const auto& conversion : m_text_conversions)
        if (conversion->m_module_variable && HasModule()) *conversion->m_module_variable = nullptr;
    m_text_conversions.clear();
    if (HasModule()) {
        SendToModule(MOD_CLOSE);
        // Set after MOD_CLOSE returns, so requests the module makes while closing are still
        // answered. Text updates among them find no conversion any more and answer 0.
        m_module_closed = true;
    }
    ug_base::Close();
}

void ug_plugin::Resume() {
    ug_base::Resume();
    SendToModule(MOD_RESUME);
}

void ug_plugin::Wake() {
    ug_base::Wake();
    // The base class may leave the unit suspended; the module is then not told to resume.
    if (!m_suspended) SendToModule(MOD_RESUME);
}

// Only the exact answer 1 counts as idle, and a unit without a module never reports it.
bool ug_plugin::NoEventsPending() { return HasModule() && SendToModule(MOD_QUERY_IDLE) == 1; }

void ug_plugin::ProcessBlock(int sample_frames) {
    for (size_t tag = 0; tag < m_midi_inputs.size(); ++tag)
        QueueMidiEvents(m_midi_inputs[tag], -1, static_cast<int32_t>(tag));

    const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
    // Every event goes to the module, which splits the span at them itself;
    // ug_base::HandleEvent never runs for this unit.
    while (ug_event* e = PeekEvent()) {
        // The span's end is exclusive: with m_clock at 1000 and 64 frames, an event at 1063 is
        // sent now and one at 1064 stays queued for the next call.
        if (!ClockBefore(e->m_time, end)) break;
        PopEvent();
        module_event_frame frame{e->m_time, e->m_type, e->m_value1, e->m_value2,
                                 reinterpret_cast<void*>(e->m_word), nullptr};
        if (e->m_type == UET_STAT_CHANGE) {
            auto* connection = e->Pointer<plug_connection>();
            UPlug* input = connection->m_target;
            // The module sees a one-off as a change of its own; the plug
            // reads ST_ONE_OFF even for a stop.
            input->m_state = e->m_value1 < ST_ONE_OFF ? ST_ONE_OFF : static_cast<state_type>(e->m_value1);
            // The index itself is stored in the pointer field, replacing the event's m_word: pin 3
            // arrives as the pointer value 3, not as an address.
            frame.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(input->GetIndex()));
            if (input->m_datatype == DT_TEXT) frame.value2 = FrameText(input->GetIndex(), connection->m_source);
        }
        SendToModule(MOD_ADD_EVENT, 0, 0, &frame);
        DeleteEvent(e);
    }

    if (HasModule() && m_module_record->process) {
        // The span's distance from the start of the block: with the block begun at clock 9600 and
        // the master's clock at 9664, the module gets 64.
        const int buffer_offset = static_cast<int>(m_master->SampleClock() - m_master->m_block_start);
        m_module_record->process(m_module_record, buffer_offset, sample_frames);
    }
    // Advanced last: while the module handles events and processes, m_clock is still the start of
    // the span, so HOST_GET_SAMPLE_CLOCK answers that and status changes are accepted from that
    // time on.
    m_clock = end;
}

// ---- host requests -------------------------------------------------------

UPlug* ug_plugin::PlugAt(int32_t index) const {
    // The index comes from the module, so it is checked here, and the request handlers treat null
    // as "no such pin".
    if (index < 0 || index >= PlugCount()) return nullptr;
    return m_plugs[static_cast<size_t>(index)];
}

StringConversion* ug_plugin::FindConversion(int32_t pin_index) const {
    for (const auto& conversion : m_text_conversions)
        if (conversion->m_pin_index == pin_index) return conversion.get();
    return nullptr;
}

module_record* ug_plugin::RecordOf(ug_base* unit) {
    // The cast gives null for a null unit and for one of another class, so a clone request with no
    // next clone stores a null record, though the request itself still answers 1.
    auto* plugin = dynamic_cast<ug_plugin*>(unit);
    return plugin && plugin->HasModule() ? plugin->m_module_record : nullptr;
}

const UPlug* ug_plugin::TextSourceOf(const UPlug* input) {
    // The first connection that ends at this plug decides; further sources in the list are not
    // looked at.
    for (const plug_connection* c : input->m_connections)
        if (c->m_target == input) return c->m_source;
    return nullptr;
}

// The caller must have checked that source is a text plug with a variable, since m_variable is
// cast to a string here without a test. A longer text is cut to kMaxChars bytes, which leaves room
// for the terminator in the buffer. A null text skips the second copy.
void ug_plugin::CopySourceText(const UPlug* source, char* buffer, std::string* text) {
    auto copy = [&] {
        const auto& from = *static_cast<const std::string*>(source->m_variable);
        const size_t n = std::min(from.size(), StringConversion::kMaxChars);
        std::memcpy(buffer, from.data(), n);
        buffer[n] = '\0';
        if (text) text->assign(from, 0, n);
    };
    // Texts are set on the GUI thread under the refresh queue's lock.
    if (m_master && m_master->App())
        m_master->App()->GetRefreshQueue().WithLock(copy);
    else
        copy();
}

intptr_t ug_plugin::FrameText(int32_t pin_index, const UPlug* source) {
    StringConversion* conversion = FindConversion(pin_index);
    if (!conversion || !source || source->m_datatype != DT_TEXT || !source->m_variable) return 0;
    // Uses m_frame_text and not m_buffer, so sending an event does not change the text behind the
    // module's own variable. The next event for the same pin overwrites it.
    CopySourceText(source, conversion->m_frame_text.get(), nullptr);
    return reinterpret_cast<intptr_t>(conversion->m_frame_text.get());
}

// The value a module hands back is not read: the text comes from the source
// plug of the pin's connection, so no address from the module is ever
// dereferenced.
intptr_t ug_plugin::UpdatePinText(int32_t index) {
    UPlug* plug = PlugAt(index);
    if (!plug || plug->m_datatype != DT_TEXT) return 0;
    StringConversion* conversion = FindConversion(index);
    if (!conversion) return 0;
    const UPlug* source = TextSourceOf(plug);
    if (!source || source->m_datatype != DT_TEXT || !source->m_variable) return 0;
    // Fills the module's buffer and the engine plug's string in one locked copy, so both hold the
    // same text.
    CopySourceText(source, conversion->m_buffer.get(), &conversion->m_text);
    if (conversion->m_module_variable) *conversion->m_module_variable = conversion->m_buffer.get();
    return 0;
}

intptr_t ug_plugin::SendMidi(int32_t index, int32_t message, uint32_t time) {
    UPlug* plug = PlugAt(index);
    // Anything but a MIDI output is ignored, and the module cannot tell, since the answer is 0
    // either way.
    if (!plug || plug->m_datatype != DT_MIDI || plug->m_direction != DR_OUT) return 0;
    UMidiBuffer* ring = plug->GetMidiBuffer();
    if (!ring) return 0;
    // Added before the receivers are woken, so the message is already in the ring when they run.
    ring->Add(time, message);
    plug->WakeReceivers();
    return 0;
}

intptr_t ug_plugin::OnHostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer, float /*opt*/) {
    if (m_module_closed) return 0;
    // Times travel in the pointer argument.
    const auto time = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
    // Only the status and MIDI cases use time; the clone cases take the same argument as the
    // address to write a record to.
    switch (opcode) {
        case HOST_SET_PIN_STATUS: {
            UPlug* plug = PlugAt(index);
            // A state out of range or a time already passed is dropped without notice: with
            // m_clock at 1000, a change stamped 999 is ignored and one stamped 1000 is passed on.
            if (plug && value >= ST_STOP && value <= ST_RUN && !ClockBefore(time, m_clock))
                plug->TransmitState(time, static_cast<state_type>(value));
            return 0;
        }
        case HOST_IS_PIN_CONNECTED: {
            UPlug* plug = PlugAt(index);
            return plug && plug->HasRealSource() ? 1 : 0;
        }
        case HOST_UPDATE_PIN_TEXT: return UpdatePinText(index);
        case HOST_GET_SAMPLE_CLOCK: return static_cast<intptr_t>(m_clock);
        case HOST_SEND_MIDI: return SendMidi(index, static_cast<int32_t>(value), time);
        case HOST_GET_INPUT_COUNT: return m_audio_inputs;
        case HOST_GET_OUTPUT_COUNT: return m_audio_outputs;
        case HOST_GET_PIN_BUFFER: {
            UPlug* plug = PlugAt(index);
            return plug ? reinterpret_cast<intptr_t>(plug->GetSamplePtr()) : 0;
        }
        case HOST_GET_BLOCK_START_CLOCK: return static_cast<intptr_t>(GetBlockStart());
        case HOST_GET_TIME_INFO:
            return m_master ? reinterpret_cast<intptr_t>(m_master->GetTimeInfo(static_cast<int32_t>(value))) : 0;
        case HOST_SLEEP:
            // A request made from inside `main` can come before the unit has a master. The answer
            // is 1 in either case, so it does not say whether the unit was suspended.
            if (m_master) SuspendIfIdle();
            return 1;
        case HOST_GET_FIRST_CLONE:
            if (!pointer) return 0;
            *static_cast<module_record**>(pointer) = RecordOf(GetPrimary());
            return 1;
        case HOST_GET_NEXT_CLONE:
            if (!pointer) return 0;
            *static_cast<module_record**>(pointer) = RecordOf(m_next_clone);
            return 1;
        case HOST_GET_PIN_COUNT: return PlugCount();
        // Opcodes outside the list, such as 11, which host_opcode skips, answer 0.
        default: return 0;
    }
}

}  // namespace kv
